/*
 * Pins down the exact output of the shell's text helpers, its stop watch and its message boxes.
 * Text outputs start as "old" where a call must replace what was there. The tick count and the
 * user's answers are set by the tests themselves, so results depend neither on real time nor on a
 * person.
 */
#include <gtest/gtest.h>

#include "platform/win/files.h"
#include "platform/win/windows.h"
#include "shell/common.h"
#include "support.h"

TEST(SprintfDollar, GroupsThreeDigitsWithCommas) {
    // 1001 must keep the zeros of its last group, and the two values above 2147483647 need the
    // full 64 bits.
    struct Case {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1000000, "1,000,000"}, {1000000000, "1,000,000,000"},
        {1234567, "1,234,567"}, {2147483647, "2,147,483,647"}, {-1234, "-1,-234"}, {-5, "-5"},
        {1001, "1,001"}, {5000000000LL, "5,000,000,000"}, {1099511627776LL, "1,099,511,627,776"},
    };
    for (const Case& c : cases) {
        std::string out = "old";
        SprintfDollar(out, c.value);
        EXPECT_EQ(out, c.text) << c.value;
    }
}

TEST(TextLists, EndAtTheFirstEmptyText) {
    std::string out = "old";
    MakeString(out, {"a", "", "b", ""});
    EXPECT_EQ(out, "a");
    MakeString(out, {"", "b", ""});
    EXPECT_EQ(out, "a") << "an empty list leaves the output as it was";
    MakeString(out, {"12", " files: ", "1,234,567", " bytes", ""});
    EXPECT_EQ(out, "12 files: 1,234,567 bytes");
    AddStrings(out, {"!", "?", "", "x"});
    EXPECT_EQ(out, "12 files: 1,234,567 bytes!?");
}

TEST(TextFunctions, ExtensionNameJoinCompare) {
    // The last dot of the whole text counts: archive.tar.gz gives GZ, and my.pics\readme gives
    // PICS\README since no dot follows the folder's. Only ASCII letters are raised, so byte E9
    // stays as it is.
    struct {
        const char* path;
        const char* extension;
        const char* name;
    } cases[] = {
        {"C:\\PICS\\beach.jpg", "JPG", "beach.jpg"}, {"photo.JpG", "JPG", "photo.JpG"},
        {"archive.tar.gz", "GZ", "archive.tar.gz"},   {"readme", "", "readme"},
        {"name.", "", "name."},                       {"C:\\my.pics\\readme", "PICS\\README", "readme"},
        {"C:photo.bmp", "BMP", "C:photo.bmp"},        {"C:\\PICS\\", "", ""},
        {"image.tiff", "TIFF", "image.tiff"},         {"\xE4.b\xE9p", "B\xE9P", "\xE4.b\xE9p"},
    };
    for (const auto& c : cases) {
        std::string ext = "old", name = "old";
        GetFileExtension(c.path, ext);
        StripPath(c.path, name);
        EXPECT_EQ(ext, c.extension) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
    std::string full;
    MakeFullPath("C:\\", "beach.jpg", full);
    EXPECT_EQ(full, "C:\\beach.jpg");
    MakeFullPath("C:\\PICS", "beach.jpg", full);
    EXPECT_EQ(full, "C:\\PICS\\beach.jpg");
    MakeFullPath("", "a.bmp", full);
    EXPECT_EQ(full, "a.bmp");

    EXPECT_EQ(StrCompare("AVI", "AVI"), 0);
    EXPECT_NE(StrCompare("avi", "AVI"), 0);
    EXPECT_NE(StrCompare("AV", "AVI"), 0);
    int a = 1, b = 2;
    SwapInt(a, b);
    EXPECT_EQ(a * 10 + b, 21);
}

namespace {
uint32_t g_ticks = 0;
uint32_t FakeTicks() { return g_ticks; }
}  // namespace

TEST(StopWatch, MeasuresSecondsAcrossTheTickWrap) {
    win::SetTickSource(FakeTicks);
    g_ticks = 1000;
    // StopWatch(0) sets the start and returns -1; StopWatch(1) reads the seconds since then.
    EXPECT_EQ(StopWatch(0), -1.0);
    g_ticks = 2500;
    EXPECT_DOUBLE_EQ(StopWatch(1), 1.5);
    g_ticks = 4000;
    EXPECT_DOUBLE_EQ(StopWatch(1), 3.0) << "a second read measures from the same start";
    // The difference has to be taken modulo 2^32: 0x100 - 0xFFFFFF00 gives 0x200, or 512 ms, so
    // 0.512 seconds.
    g_ticks = 0xFFFFFF00u;
    StopWatch(0);
    g_ticks = 0x100;
    EXPECT_DOUBLE_EQ(StopWatch(1), 0.512);
    win::SetTickSource(nullptr);
}

TEST(MessageBoxes, CarryTheTitleIconAndButtons) {
    MessageBoxScript script;
    script.Expect(IDOK).Expect(IDOK).Expect(IDNO).Expect(IDYES);
    InfoMessage("info");
    ErrorMessage("error");
    // 7 is IDNO and 6 is IDYES, the answers scripted third and fourth.
    EXPECT_EQ(AskYesNo("first?"), 7);
    EXPECT_EQ(AskYesNo("second?"), 6);
    ASSERT_EQ(script.boxes().size(), 4u);
    for (const auto& box : script.boxes()) EXPECT_EQ(box.title, "Zelk For Windows 3.01");
    // In Win32 terms 64 is the information icon, 48 the exclamation icon and 4 the Yes and No
    // buttons.
    EXPECT_EQ(script.boxes()[0].flags, 64u);
    EXPECT_EQ(script.boxes()[1].flags, 48u);
    EXPECT_EQ(script.boxes()[2].flags, 4u);
}
