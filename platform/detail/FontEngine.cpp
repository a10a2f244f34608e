/*
 * Turns a LOGFONTW into a shared FontInstance and renders its characters into coverage bytes on
 * demand. Font::Create takes the engine's lock, resolves name and weight to an open FreeType face,
 * converts the requested height to a character height and fetches or builds the instance for that
 * face, size and style. Measuring and drawing then run through ForEachGlyph, which takes the same
 * lock and gets each glyph from the instance's cache or from FreeType. Instances of one face share
 * its FT_Face, whose pixel size is one mutable setting, so the size is selected again before a
 * glyph is loaded.
 */
#include "platform/detail/FontEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "platform/Text.h"

namespace platform::detail {

struct FaceRecord {
    FT_Face face = nullptr;
    // Zero matches no instance, since Font::Create clamps heights to at least 1, so the first use
    // of a face sets its size.
    std::int32_t selectedHeight = 0;  // the pixel size FT_Set_Pixel_Sizes last set
};

namespace {

// The stand-in when fontconfig finds nothing loadable (fonts-dejavu-core).
constexpr const char* kFallbackRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFallbackBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The cell height of a request with height 0.
constexpr std::int32_t kDefaultCellHeight = 16;
// Bounds on what the engine keeps: rendered glyph bytes per instance, and instances.
constexpr std::size_t kGlyphCacheBytes = std::size_t{4} << 20;
constexpr std::size_t kMaxInstances = 32;

// A null `face` means that not even a fallback file opened; `embolden` asks for synthetic bold on
// top of the face.
struct Resolved {
    FaceRecord* face = nullptr;
    bool embolden = false;
};

using InstanceKey = std::tuple<FaceRecord*, std::int32_t, bool, bool>;

// Everything the engine keeps for the life of the process. Faces are never closed while it
// lives, so instances may point at them.
class Engine {
  public:
    static Engine& Get() {
        static Engine engine;
        return engine;
    }
    ~Engine() {
        // Faces go before the library: FT_Done_FreeType discards the faces still open, and closing
        // one after that would touch freed memory.
        for (auto& [key, record] : faces_)
            FT_Done_Face(record->face);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }

    // Font::Create holds it across Resolve and Instance, ForEachGlyph across a whole text. The
    // engine's methods do not take it themselves, and it is not recursive: a visitor that measures
    // text from inside ForEachGlyph would deadlock.
    std::mutex lock;

    // Tries fontconfig's match, then the fallback of the asked weight, then the regular one. The
    // outcome is remembered even when no face opened, so a failed name is not searched for again.
    Resolved Resolve(const std::wstring& name, bool bold) {
        const auto key = std::make_pair(name, bold);
        if (const auto found = resolved_.find(key); found != resolved_.end()) return found->second;
        Resolved result = Match(name, bold);
        if (result.face == nullptr) result.face = Open(bold ? kFallbackBold : kFallbackRegular, 0);
        if (result.face == nullptr) result.face = Open(kFallbackRegular, 0);
        resolved_[key] = result;
        return result;
    }

    std::shared_ptr<const FontInstance> Instance(const InstanceKey& key) {
        if (const auto found = instances_.find(key); found != instances_.end()) {
            return found->second;
        }
        // A full table is emptied in one go. An instance still held by a Font lives on through its
        // shared_ptr, but the next request for its key builds a second one with a glyph cache of
        // its own.
        if (instances_.size() >= kMaxInstances) instances_.clear();  // holders keep theirs
        auto instance = std::make_shared<const FontInstance>(std::get<0>(key), std::get<1>(key),
                                                             std::get<2>(key), std::get<3>(key));
        instances_.emplace(key, instance);
        return instance;
    }

  private:
    Engine() {
        // With a null library Open returns null for every file, so text gets blank glyphs without
        // advance.
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }

    // fontconfig's best match for the family and weight, or nothing when it has none that
    // FreeType opens.
    Resolved Match(const std::wstring& name, bool bold) {
        FcPattern* pattern = FcPatternCreate();
        if (pattern == nullptr) return {};
        const std::string family = WideToUtf8(name);
        // Without a name the pattern carries only weight and scalability, and the substitutions
        // below supply the family.
        if (!family.empty()) {
            FcPatternAddString(pattern, FC_FAMILY,
                               reinterpret_cast<const FcChar8*>(family.c_str()));
        }
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // fontconfig expects both substitutions before FcFontMatch: the first applies the
        // configured rules and aliases, the second fills in properties still unset.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        Resolved resolved;
        FcChar8* file = nullptr;
        int index = 0;
        FcBool embolden = FcFalse;
        if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
            // `file` points into `match`. Open copies it into a std::string, and the pattern is
            // destroyed only afterwards. `index` picks the face inside a collection file and stays
            // 0 when the pattern has none.
            resolved.face = Open(reinterpret_cast<const char*>(file), index);
            resolved.embolden = embolden == FcTrue;
        }
        if (match != nullptr) FcPatternDestroy(match);
        return resolved;
    }

    // One record per file and index, so names that resolve to the same file share a face. The map
    // holds unique_ptrs, which keeps a record's address fixed for the instances and keys that
    // point at it.
    FaceRecord* Open(const std::string& file, int index) {
        if (library_ == nullptr) return nullptr;
        const auto key = std::make_pair(file, index);
        if (const auto found = faces_.find(key); found != faces_.end()) return found->second.get();
        FT_Face face = nullptr;
        if (FT_New_Face(library_, file.c_str(), index, &face) != 0) return nullptr;
        auto record = std::make_unique<FaceRecord>();
        record->face = face;
        return faces_.emplace(key, std::move(record)).first->second.get();
    }

    FT_Library library_ = nullptr;
    std::map<std::pair<std::string, int>, std::unique_ptr<FaceRecord>> faces_;
    std::map<std::pair<std::wstring, bool>, Resolved> resolved_;
    std::map<InstanceKey, std::shared_ptr<const FontInstance>> instances_;
};

// FreeType's 26.6 values count 64ths of a pixel: 833 gives (833 + 63) >> 6 = 14, while 832,
// exactly 13 pixels, stays 13.
std::int32_t RoundUpPixels(FT_Pos value26_6) {
    return static_cast<std::int32_t>((value26_6 + 63) >> 6);
}

// The character height (em size) in pixels that a request's height asks of `face`.
std::int64_t PixelHeightFor(std::int32_t requested, const FaceRecord* face) {
    // A negative height asks for the character height itself, a positive one for the whole cell,
    // ascent plus descent. The 64-bit type lets the lowest 32-bit value be negated without
    // overflow.
    const std::int64_t cell = requested == 0 ? kDefaultCellHeight : requested;
    if (cell < 0) return -cell;
    if (face == nullptr || !FT_IS_SCALABLE(face->face)) return cell;
    // The descender is negative below the baseline, so subtracting it adds. With 2048 units per
    // em, ascender 1900 and descender -500, a cell of 16 gives 16 * 2048 / 2400 = 13.
    const std::int64_t fontUnitsCell =
        std::int64_t{face->face->ascender} - std::int64_t{face->face->descender};
    if (fontUnitsCell <= 0) return cell;
    return cell * face->face->units_per_EM / fontUnitsCell;
}

bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

// Copies the rendered bitmap of `slot` into `glyph` as coverage bytes.
void CopyBitmap(const FT_GlyphSlot slot, Glyph& glyph) {
    const FT_Bitmap& bitmap = slot->bitmap;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    // Other pixel formats and bitmaps without a buffer, such as a space, leave the glyph without
    // pixels; its advance is already set.
    if ((!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) || bitmap.buffer == nullptr) return;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<std::int32_t>(bitmap.width);
    glyph.rows = static_cast<std::int32_t>(bitmap.rows);
    glyph.coverage.assign(static_cast<std::size_t>(glyph.width) * glyph.rows, 0);
    // Rows can be padded, so the step between them is the pitch in bytes and not the width.
    const std::size_t pitch = static_cast<std::size_t>(std::abs(bitmap.pitch));
    for (std::int32_t r = 0; r < glyph.rows; ++r) {
        // A negative pitch stores the rows from the bottom up.
        const std::size_t memoryRow = bitmap.pitch >= 0 ? r : glyph.rows - 1 - r;
        const std::uint8_t* in = bitmap.buffer + memoryRow * pitch;
        std::uint8_t* out = glyph.coverage.data() + static_cast<std::size_t>(r) * glyph.width;
        for (std::int32_t x = 0; x < glyph.width; ++x) {
            // One-bit rows hold the leftmost pixel in the highest bit: x = 10 reads byte 1, bit 5.
            out[x] = mono ? ((in[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0) : in[x];
        }
    }
}

}  // namespace

// Lets the ForEachGlyph template in the header take the lock without knowing Engine.
std::mutex& FontInstance::EngineLock() {
    return Engine::Get().lock;
}

FontInstance::FontInstance(FaceRecord* face, std::int32_t pixelHeight, bool monochrome,
                           bool embolden)
    : face_(face), pixelHeight_(pixelHeight), monochrome_(monochrome), embolden_(embolden) {
    // Made under the engine's lock (Font::Create).
    ascent_ = pixelHeight;
    // Without a face or a usable size the metrics stay at ascent = pixelHeight and descent 0, so
    // lines keep their height though nothing is drawn.
    if (!SelectSizeLocked()) return;
    const FT_Face f = face_->face;
    ascent_ = RoundUpPixels(f->size->metrics.ascender);
    // Negated before rounding, so that a part row below the baseline counts as a full one: -230
    // gives 4 rows.
    descent_ = RoundUpPixels(-f->size->metrics.descender);
    if (FT_IS_SCALABLE(f) && f->units_per_EM > 0) {
        const double scale = static_cast<double>(pixelHeight) / f->units_per_EM;
        underlineThickness_ =
            std::max(1, static_cast<int>(std::lround(f->underline_thickness * scale)));
        // FreeType gives the centre of the underline, negative below the baseline. At height 32
        // with 2048 units per em, position -200 and thickness 150 give centre 3 and thickness 2,
        // so the top is row 2.
        const long centre = std::lround(-f->underline_position * scale);
        underlineTop_ = static_cast<std::int32_t>(std::max(0L, centre - underlineThickness_ / 2));
    }
    // Pulls the underline up into the descent, where the cell ends: descent 3 and thickness 2
    // allow a top of at most 1.
    underlineTop_ = std::min(underlineTop_, std::max(0, descent_ - underlineThickness_));
}

// Another instance may have set a different size on the shared face since the last call. The new
// height is recorded only on success, so a refused one is tried again.
bool FontInstance::SelectSizeLocked() const {
    if (face_ == nullptr) return false;
    if (face_->selectedHeight == pixelHeight_) return true;
    if (FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(pixelHeight_)) != 0) return false;
    face_->selectedHeight = pixelHeight_;
    return true;
}

// The reference holds until the next call, which may empty the cache; ForEachGlyph is done with
// each glyph before it asks for another. Control characters and failed loads are cached too, as
// blank glyphs with advance 0.
const Glyph& FontInstance::GlyphLocked(char32_t c) const {
    if (const auto found = glyphs_.find(c); found != glyphs_.end()) return found->second;
    // Checked before the new glyph goes in, so the one returned is never cleared; the cache can
    // pass its bound by one glyph.
    if (glyphBytes_ > kGlyphCacheBytes) {
        glyphs_.clear();
        glyphBytes_ = 0;
    }
    Glyph glyph;
    if (!IsControl(c) && SelectSizeLocked()) {
        const FT_Face f = face_->face;
        const FT_Int32 target = monochrome_ ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
        if (FT_Load_Char(f, c, FT_LOAD_DEFAULT | target) == 0) {
            // Emboldening widens the advance too, so it comes before the advance is read.
            if (embolden_) FT_GlyphSlot_Embolden(f->glyph);
            // Rounds to the nearest pixel: 607 gives 9, 608 gives 10.
            glyph.advance = static_cast<std::int32_t>((f->glyph->advance.x + 32) >> 6);
            const FT_Render_Mode mode = monochrome_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
            // A strike embedded in the font arrives as a finished bitmap. If rendering fails, the
            // advance is kept and the characters behind it stay in place.
            if (f->glyph->format == FT_GLYPH_FORMAT_BITMAP ||
                FT_Render_Glyph(f->glyph, mode) == 0) {
                CopyBitmap(f->glyph, glyph);
            }
        }
    }
    glyphBytes_ += sizeof(Glyph) + glyph.coverage.size();
    return glyphs_.emplace(c, std::move(glyph)).first->second;
}

// Takes the engine's lock through ForEachGlyph and renders glyphs not yet cached, so later drawing
// finds them ready.
std::int64_t FontInstance::TextWidth(std::wstring_view text) const {
    std::int64_t width = 0;
    ForEachGlyph(text, [&width](const Glyph& glyph, std::int64_t) { width += glyph.advance; });
    return width;
}

}  // namespace platform::detail

namespace platform {

const detail::FontInstance& Font::Instance() const {
    // A Font without an instance uses one shared default, made on first need. The static Font
    // holds its own reference, so the returned reference outlives a clearing of the engine's
    // table.
    if (instance_ != nullptr) return *instance_;
    static const Font kDefault = Create(LOGFONTW{0, FW_NORMAL, ANTIALIASED_QUALITY, {}});
    return *kDefault.instance_;
}

Font Font::Create(const LOGFONTW& log) {
    const wchar_t* name = log.lfFaceName;
    // The name ends at the first NUL or, when it fills the array, at the array's end.
    const std::wstring face(name, std::find(name, name + std::size(log.lfFaceName), L'\0'));
    const bool bold = log.lfWeight >= FW_BOLD;
    detail::Engine& engine = detail::Engine::Get();
    std::lock_guard guard(engine.lock);
    const detail::Resolved resolved = engine.Resolve(face, bold);
    // Small cells can come out as 0 after the division; the lower bound makes them 1, and the
    // upper one keeps the value within the cast below.
    const std::int64_t height = std::clamp<std::int64_t>(
        detail::PixelHeightFor(log.lfHeight, resolved.face), 1, kMaxPixelHeight);
    return Font(engine.Instance({resolved.face, static_cast<std::int32_t>(height),
                                 log.lfQuality == NONANTIALIASED_QUALITY, resolved.embolden}));
}

}  // namespace platform
