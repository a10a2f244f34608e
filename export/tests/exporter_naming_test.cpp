/*
 * Checks how the exporter names its files, which state errors it reports and how it behaves after
 * failures. Tests work in a temporary folder: they begin an export, pass images to it and compare
 * the returned name and the files on disk with what is expected. A numbered export and a path
 * export exclude each other, and a refused call must leave the running export and its counter as
 * they were. The last tests cover the facade class and images arriving from several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "export/ImageExporter.h"
#include "export/tests/export_test_support.h"
#include "platform/Text.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

using export_test::MakeImage;
namespace fs = std::filesystem;

class ExporterTest : public testing::Test {
  protected:
    std::wstring Path(const std::wstring& name) const { return dir_.File(name); }
    // The exporter returns full paths; cutting off the temporary folder lets tests compare against
    // fixed names.
    std::wstring Relative(const wchar_t* name) const {
        return fs::path(name).lexically_relative(dir_.Path()).wstring();
    }

    // Comes before the exporters that the tests make, since an exporter reads its settings on
    // construction.
    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    export_test::ImagePtr mono_ = MakeImage(4, 3, 8, 8, kFormatMono);
};

enum class Format { Bmp, Png, JpegXr };

struct NamingCase {
    const char* name;
    Format format;
    // Relative to the temporary folder, with or without an extension.
    const wchar_t* target;
    // The least number of digits, filled with zeros; longer numbers are not cut, so 99 with two
    // digits goes on to 100. With 0 there is no separator or counter, and a second image takes the
    // same name again.
    int digits;
    std::int32_t first;
    // The format's extension is searched for case-sensitively in the file-name part and the name
    // is cut where it is first found, before counter and extension are added: one.png.png becomes
    // one, then one-3.png, and x.bmpx becomes x.bmp. Without a match the name stays whole, so
    // IMG.BMP becomes IMG.BMP.bmp. A minus sign counts towards the digits: -2 with three digits is
    // -02.
    std::vector<std::wstring> names;  // of consecutive images, relative to the folder
};

// GoogleTest finds this overload by argument lookup and uses it to show the parameter in its
// messages.
void PrintTo(const NamingCase& c, std::ostream* out) {
    *out << fs::path(c.target).string() << " digits " << c.digits << " from " << c.first;
}

class NamingTest : public ExporterTest, public testing::WithParamInterface<NamingCase> {};

TEST_P(NamingTest, NamesFollowBaseSeparatorAndCounter) {
    const NamingCase& c = GetParam();
    CQuorinImageExporter exporter;
    const std::wstring target = Path(c.target);
    // Stays false for a format the switch does not handle, so such a case fails at the assertion.
    bool begun = false;
    switch (c.format) {
        case Format::Bmp:
            begun = exporter.BeginBmpExport(target.c_str(), c.digits, c.first);
            break;
        case Format::Png:
            begun = exporter.BeginPngExport(target.c_str(), c.digits, c.first);
            break;
        case Format::JpegXr:
            begun = exporter.BeginJpegXrExport(target.c_str(), 75, c.digits, c.first);
            break;
    }
    ASSERT_TRUE(begun) << exporter.GetLastErrorCode();
    for (const std::wstring& expected : c.names) {
        // The earlier content shows up in the comparison if a successful export does not write the
        // name.
        wchar_t name[kExportNameCapacity] = L"stale";
        ASSERT_TRUE(exporter.ExportImage(mono_.get(), name)) << exporter.GetLastErrorCode();
        EXPECT_EQ(Relative(name), expected);
        EXPECT_TRUE(fs::is_regular_file(Path(expected))) << fs::path(expected);
    }
    // Ending comes before the folder is searched, so the search sees what a finished export leaves
    // behind.
    EXPECT_TRUE(exporter.EndExport());
    // The probe file never stays behind.
    for (const auto& entry : fs::recursive_directory_iterator(dir_.Path()))
        EXPECT_EQ(entry.path().wstring().find(L"TESSALDUMMY"), std::wstring::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamingTest,
    testing::Values(
        NamingCase{"CounterInAFolder",
                   Format::Bmp,
                   L"out/shot.bmp",
                   4,
                   7,
                   {L"out/shot-0007.bmp", L"out/shot-0008.bmp"}},
        NamingCase{"NoDigits", Format::Bmp, L"shot.bmp", 0, 1, {L"shot.bmp", L"shot.bmp"}},
        NamingCase{
            "ExtensionAdded", Format::Png, L"base", 2, 99, {L"base-99.png", L"base-100.png"}},
        NamingCase{"CaseOfTheExtensionCounts", Format::Bmp, L"IMG.BMP", 0, 1, {L"IMG.BMP.bmp"}},
        NamingCase{"OneLetter", Format::Bmp, L"a", 0, 1, {L"a.bmp"}},
        NamingCase{"OtherExtensionKept", Format::Bmp, L"a.jpeg", 0, 1, {L"a.jpeg.bmp"}},
        NamingCase{"LongerExtensionReplaced", Format::Bmp, L"x.bmpx", 0, 1, {L"x.bmp"}},
        // The extension is looked for in the file-name part only: the folder stays.
        NamingCase{"FolderWithAnExtension", Format::Bmp, L"a.bmp/b.bmp", 0, 1, {L"a.bmp/b.bmp"}},
        NamingCase{"DoubledExtension", Format::Png, L"one.png.png", 1, 3, {L"one-3.png"}},
        NamingCase{"JpegXr", Format::JpegXr, L"clip.wdp", 3, 1, {L"clip-001.wdp", L"clip-002.wdp"}},
        NamingCase{"TwelveDigits", Format::Png, L"n.png", 12, 5, {L"n-000000000005.png"}},
        NamingCase{"NegativeCounter",
                   Format::Png,
                   L"neg",
                   3,
                   -2,
                   {L"neg--02.png", L"neg--01.png", L"neg-000.png"}}),
    testing_support::CaseName());

TEST_F(ExporterTest, SeparatorRefusesPathCharacters) {
    CQuorinImageExporter exporter;
    for (const wchar_t refused : std::wstring(L"/\\:*?<>"))
        EXPECT_FALSE(exporter.SetNameSeparator(refused));
    // The quote and the bar are accepted although Windows forbids them in file names.
    EXPECT_TRUE(exporter.SetNameSeparator(L'"'));
    EXPECT_TRUE(exporter.SetNameSeparator(L'|'));
    // A refused separator leaves the last accepted one in use, as the file name below confirms.
    EXPECT_FALSE(exporter.SetNameSeparator(L'?'));  // '|' stays
    ASSERT_TRUE(exporter.BeginPngExport(Path(L"s.png").c_str(), 2, 5));
    wchar_t name[kExportNameCapacity];
    ASSERT_TRUE(exporter.ExportImage(mono_.get(), name));
    EXPECT_EQ(Relative(name), L"s|05.png");
}

TEST_F(ExporterTest, DigitCountOutsideZeroToTwelveLeavesTheExporterIdle) {
    CQuorinImageExporter exporter;
    // The nearest values on either side of the range from 0 to 12.
    for (const int digits : {13, -1}) {
        EXPECT_FALSE(exporter.BeginPngExport(Path(L"d.png").c_str(), digits, 1));
        EXPECT_EQ(exporter.GetLastErrorCode(), kErrInvalidDigitCount);
        EXPECT_FALSE(exporter.IsExportRunning());
    }
    // The same range holds when the count is set without beginning an export.
    EXPECT_FALSE(exporter.SetDigitCount(13));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrInvalidDigitCount);
    EXPECT_TRUE(exporter.SetDigitCount(12));
}

TEST_F(ExporterTest, ProbeFailureGives61AndStaysIdle) {
    // The temporary stream is closed at the end of the statement, so a plain file named `file`
    // blocks the folder path used next.
    std::ofstream(dir_.Path() / "file") << "x";  // a file where a folder is needed
    CQuorinImageExporter exporter;
    EXPECT_FALSE(exporter.BeginBmpExport(Path(L"file/sub/x.bmp").c_str(), 0, 1));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrCannotOpenFile);
    EXPECT_FALSE(exporter.IsExportRunning());
    // 250 letters and an extension fit the usual limit of 255 bytes for a file name, but not with
    // the 11 characters the probe adds.
    const std::wstring tooLong = Path(std::wstring(250, L'n'));
    EXPECT_FALSE(exporter.BeginBmpExport(tooLong.c_str(), 0, 1));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrCannotOpenFile);
    // The probe makes the missing folders.
    EXPECT_TRUE(CQuorinImageExporter::ProbeWritable(Path(L"new/deeper/x.bmp")));
    EXPECT_TRUE(fs::is_directory(dir_.Path() / "new" / "deeper"));
    EXPECT_FALSE(fs::exists(dir_.Path() / "new" / "deeper" / "x.bmpTESSALDUMMY"));
}

TEST_F(ExporterTest, StateErrorsOfBeginExportAndEnd) {
    CQuorinImageExporter exporter;
    EXPECT_FALSE(exporter.ExportImage(mono_.get(), nullptr));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrExportNotBegun);
    EXPECT_FALSE(exporter.ExportImageToPath(mono_.get(), Path(L"p.png").c_str()));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrExportNotBegun);
    // Ending an export that was not begun counts as success and leaves nothing to undo.
    EXPECT_TRUE(exporter.EndExport());
    EXPECT_TRUE(exporter.EndPathExport());

    // Numbered export running.
    ASSERT_TRUE(exporter.BeginPngExport(Path(L"n.png").c_str(), 1, 1));
    // One exporter runs one export at a time, whichever kind is asked for next.
    EXPECT_FALSE(exporter.BeginBmpExportToPaths());
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrExportAlreadyBegun);
    EXPECT_FALSE(exporter.BeginPngExport(Path(L"m.png").c_str(), 1, 1));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrExportAlreadyBegun);
    // A running numbered export does not serve the path call, so to that call no export has begun.
    EXPECT_FALSE(exporter.ExportImageToPath(mono_.get(), Path(L"p.png").c_str()));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrExportNotBegun);
    EXPECT_TRUE(exporter.EndPathExport());  // no effect on a numbered export
    wchar_t name[kExportNameCapacity];
    ASSERT_TRUE(exporter.ExportImage(mono_.get(), name));
    // The base name n and the number 1 are unchanged by the refused calls in between.
    EXPECT_EQ(Relative(name), L"n-1.png");  // the running export was left untouched
    EXPECT_TRUE(exporter.EndExport());
    EXPECT_FALSE(exporter.IsExportRunning());

    // Path export running.
    ASSERT_TRUE(exporter.BeginPngExportToPaths());
    EXPECT_FALSE(exporter.BeginPngExport(Path(L"m.png").c_str(), 1, 1));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrExportAlreadyBegun);
    EXPECT_FALSE(exporter.ExportImage(mono_.get(), nullptr));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrExportNotBegun);
    EXPECT_TRUE(exporter.EndExport());  // no effect on a path export
    // The missing folder is created by the write itself, as a path export has no target to probe
    // when it begins.
    ASSERT_TRUE(exporter.ExportImageToPath(mono_.get(), Path(L"made/here.png").c_str()));
    EXPECT_TRUE(fs::is_regular_file(dir_.Path() / "made" / "here.png"));
    EXPECT_TRUE(exporter.EndPathExport());
    EXPECT_FALSE(exporter.IsExportRunning());
}

TEST_F(ExporterTest, FailedWriteKeepsTheNumberAndWritesNoStalePixels) {
    CQuorinImageExporter exporter;
    // Colour comes first so that the work image may hold valid pixels of the same size when the
    // failing images arrive.
    auto colour = MakeImage(4, 3, 24, 8, kFormatBgr);
    auto unconvertible = MakeImage(4, 3, 16, 8, kFormatGrtDualImage);
    ASSERT_TRUE(exporter.BeginPngExport(Path(L"f.png").c_str(), 1, 1));
    wchar_t name[kExportNameCapacity];
    ASSERT_TRUE(exporter.ExportImage(colour.get(), name));
    EXPECT_EQ(Relative(name), L"f-1.png");
    // The work image still holds the first image's pixels: the failed conversion must not
    // write them under the next name.
    EXPECT_FALSE(exporter.ExportImage(unconvertible.get(), name));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrWriteError);
    EXPECT_FALSE(fs::exists(dir_.Path() / "f-2.png"));
    CQuorinImage empty;  // no pixel data
    // The recorded size is right for 4 x 3 pixels of 3 bytes, so the missing pixels are what has
    // to be noticed.
    empty.SetImageInfo(4, 3, 24, 8, 36, kFormatBgr);
    EXPECT_FALSE(exporter.ExportImage(&empty, name));
    EXPECT_EQ(exporter.GetLastErrorCode(), kErrWriteError);
    EXPECT_FALSE(exporter.ExportImage(nullptr, name));
    auto truncated = MakeImage(4, 3, 24, 8, kFormatBgr);  // claims fewer bytes than it shows
    // 20 bytes are claimed where 36 are needed; going by the dimensions alone would read past the
    // claimed size.
    truncated->SetImageInfo(4, 3, 24, 8, 20, kFormatBgr);
    EXPECT_FALSE(exporter.ExportImage(truncated.get(), name));
    EXPECT_FALSE(fs::exists(dir_.Path() / "f-2.png"));
    ASSERT_TRUE(exporter.ExportImage(colour.get(), name));
    // Four failed calls have not used up a number, so the sequence on disk has no gap.
    EXPECT_EQ(Relative(name), L"f-2.png");
}

TEST_F(ExporterTest, FacadeForwardsAndEndsOnDestruction) {
    {
        YImageExporter exporter;
        YImage image(mono_.get());
        ASSERT_TRUE(exporter.BeginBmpExport(Path(L"view.bmp").c_str(), 0, 1));
        wchar_t name[kExportNameCapacity];
        ASSERT_TRUE(exporter.ExportImage(image, name));
        EXPECT_EQ(Relative(name), L"view.bmp");
        // Shows that the facade passes on a refusal and its error code as well as successes.
        EXPECT_FALSE(exporter.BeginTiffExport(Path(L"t.tif").c_str(), true, 0, 1, 0));
        EXPECT_EQ(exporter.GetLastErrorCode(), kErrExportAlreadyBegun);
        YImage none;
        // A facade image with nothing behind it is reported as a write error, like a null image.
        EXPECT_FALSE(exporter.ExportImage(none, nullptr));
        EXPECT_EQ(exporter.GetLastErrorCode(), kErrWriteError);
    }  // destroyed while the export runs
    // The destructor has ended the export by now, and the written file must still be there.
    EXPECT_TRUE(fs::is_regular_file(dir_.Path() / "view.bmp"));
}

TEST_F(ExporterTest, ImagesFromSeveralThreadsAreNumberedOneAfterAnother) {
    CQuorinImageExporter exporter;
    // Three digits keep the names at equal length for the 20 images.
    ASSERT_TRUE(exporter.BeginPngExport(Path(L"t.png").c_str(), 3, 1));
    constexpr int kThreads = 4;
    constexpr int kImagesEach = 5;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kImagesEach; ++i)
                EXPECT_TRUE(exporter.ExportImage(mono_.get(), nullptr));
        });
    // Joining first makes sure that the writes are over before the files are looked for.
    for (std::thread& thread : threads)
        thread.join();
    // If two threads were given the same number, one file would replace the other and a number up
    // to 20 would be missing; a skipped number would push the last image to 021 or beyond.
    for (int n = 1; n <= kThreads * kImagesEach; ++n)
        EXPECT_TRUE(fs::is_regular_file(Path(platform::FormatBounded(16, L"t-%03d.png", n)))) << n;
    EXPECT_FALSE(fs::exists(Path(L"t-021.png")));
}

}  // namespace
