/*
 * Keeps parsed LUT files in a map from path to shared contents and a registration count. A caller
 * adds a path, fetches its contents by the same path, and queues them on a table it owns. The lock
 * covers the map alone, so threads sharing a table must synchronise it themselves.
 */
#include "pixmorph/IppLutManager.h"

#include <cstring>

#include "pixmorph/detail/LutFiles.h"
#include "platform/Text.h"

namespace {

// The caller's buffers must have room for the text and its terminator, since no length is passed.
bool CopyFormatInfo(int index, const char* formatName, const char* formatExtension, char* name,
                    char* extension) {
    if (index != 0 || name == nullptr || extension == nullptr) return false;
    std::strcpy(name, formatName);
    std::strcpy(extension, formatExtension);
    return true;
}

}  // namespace

CIppLutManager& CIppLutManager::GetInstance() {
    static CIppLutManager instance;
    return instance;
}

// Paths are compared as text, so two spellings of one file become two entries. A failed read or
// parse leaves the map untouched.
bool CIppLutManager::AddLutFileU(const wchar_t* path) {
    if (path == nullptr || *path == L'\0') return false;
    {
        std::lock_guard guard(lock_);
        if (auto found = files_.find(path); found != files_.end()) {
            ++found->second.registrations;
            return true;
        }
    }
    // Read outside the lock: files may be large.
    const auto text = pixmorph::detail::ReadLutFile(platform::WideToUtf8(path));
    if (!text) return false;
    auto parsed = pixmorph::detail::ParseLutFile(*text);
    if (!parsed) return false;
    std::lock_guard guard(lock_);
    Entry& entry = files_[path];
    // Another thread may have registered the path during the read; its contents are then kept and
    // this parse is dropped, so all owners share one object.
    if (!entry.info) entry.info = std::make_shared<const pixmorph::LutFileInfo>(std::move(*parsed));
    ++entry.registrations;
    return true;
}

void CIppLutManager::ReleaseLutInfoU(const wchar_t* path) {
    if (path == nullptr) return;
    std::lock_guard guard(lock_);
    auto found = files_.find(path);
    // Contents handed out earlier outlive the erase through their shared pointer. An unregistered
    // path is ignored.
    if (found != files_.end() && --found->second.registrations <= 0) files_.erase(found);
}

pixmorph::LutFileInfoPtr CIppLutManager::ReadLutInfoU(const wchar_t* path) const {
    if (path == nullptr) return nullptr;
    std::lock_guard guard(lock_);
    auto found = files_.find(path);
    return found == files_.end() ? nullptr : found->second.info;
}

bool CIppLutManager::Apply1DLut(const pixmorph::LutFileInfoPtr& info,
                                pixmorph::Lut1DTable& table) const {
    if (!info || info->is3D) return false;
    // Files queue up in call order, and a repeated call queues the same file again.
    table.pending.push_back(info);
    return true;
}

bool CIppLutManager::Apply3DLut(const pixmorph::LutFileInfoPtr& info,
                                pixmorph::Lut3DTable& table) const {
    if (!info) return false;
    table.pending.push_back(info);
    return true;
}

bool CIppLutManager::Get1DFileFormatInfo(int index, char* name, char* extension) const {
    return CopyFormatInfo(index, "1D LUT text file", "lut", name, extension);
}

bool CIppLutManager::Get3DFileFormatInfo(int index, char* name, char* extension) const {
    return CopyFormatInfo(index, "Cube 3D LUT file", "cube", name, extension);
}
