#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/win/files.h"
#include "support.h"

TEST(DriveTable, MapsWindowsPathsBothWays) {
    TempFolder pics;
    DriveTable drives("C=/;D=" + pics.path() + ";e=/nowhere/at/all");
    ASSERT_EQ(win::Drives().size(), 3u);
    EXPECT_EQ(win::Drives()[2].letter, 'E');

    struct {
        const char* win;
        std::string host;
    } cases[] = {
        {"C:\\", "/"},
        {"C:\\PICS\\beach.jpg", "/PICS/beach.jpg"},
        {"D:\\", pics.path() + "/"},
        {"D:\\a\\b.bmp", pics.path() + "/a/b.bmp"},
        {"beach.BMP", "beach.BMP"},
        {"sub\\x.tif", "sub/x.tif"},
    };
    for (const auto& c : cases) {
        std::string host;
        ASSERT_TRUE(win::ToHostPath(c.win, host)) << c.win;
        EXPECT_EQ(host, c.host) << c.win;
    }
    std::string host;
    EXPECT_FALSE(win::ToHostPath("Q:\\x", host));

    std::string winPath;
    ASSERT_TRUE(win::ToWindowsPath(pics.path() + "/a/b.bmp", winPath));
    EXPECT_EQ(winPath, "D:\\a\\b.bmp") << "the longest root holds the path";
    ASSERT_TRUE(win::ToWindowsPath(pics.path(), winPath));
    EXPECT_EQ(winPath, "D:\\");
    ASSERT_TRUE(win::ToWindowsPath("/usr/share", winPath));
    EXPECT_EQ(winPath, "C:\\usr\\share");
    EXPECT_FALSE(win::ToWindowsPath("/tmp/back\\slash", winPath));
}

TEST(Files, OpenLengthDeleteByWindowsPath) {
    TempFolder dir;
    DriveTable drives("C=/;D=" + dir.path());
    WriteBytes(dir.File("a.bmp"), std::vector<unsigned char>(1000, 7));
    int64_t length = 0;
    ASSERT_TRUE(win::FileLength("D:\\a.bmp", length));
    EXPECT_EQ(length, 1000);
    std::FILE* f = win::OpenFile("D:\\a.bmp", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(win::OpenFile("D:\\", "rb"), nullptr) << "a folder is not a file";
    ASSERT_TRUE(win::RenameFile("D:\\a.bmp", "D:\\b.bmp"));
    EXPECT_FALSE(win::FileExists("D:\\a.bmp"));
    ASSERT_TRUE(win::DeleteFile("D:\\b.bmp"));
    EXPECT_FALSE(win::FileExists("D:\\b.bmp"));

    WriteBytes(dir.File("back\\slash.bmp"), {1});
    WriteBytes(dir.File("x.jpg"), {1});
    std::vector<std::string> files, folders;
    ASSERT_TRUE(win::ListFolder("D:\\", files, folders));
    EXPECT_EQ(files, std::vector<std::string> {"x.jpg"}) << "names with a backslash are not listed";
}
