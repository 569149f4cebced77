#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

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

// Files are written on several threads at once: the table, read on first use, is read
// right when that use comes from all of them together.
TEST(DriveTable, FirstUsedFromSeveralThreadsAtOnce) {
    TempFolder pics;
    DriveTable drives("C=/;D=" + pics.path());
    constexpr int kThreads = 8, kRounds = 200;
    std::atomic<int> wrong{0};
    for (int round = 0; round < kRounds; ++round) {
        win::ReloadDrives();
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                std::string host;
                if (!win::ToHostPath("D:\\a.bmp", host) || host != pics.path() + "/a.bmp") ++wrong;
            });
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_EQ(wrong, 0);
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

// The byte count of a folder's listed files: regular files and links to them count, a
// sub-folder, a missing name and a folder that cannot be opened add nothing.
TEST(Files, TotalFileLengthAddsTheRegularFilesOfOneFolder) {
    TempFolder dir;
    DriveTable drives("C=/;D=" + dir.path());
    ASSERT_EQ(mkdir(dir.File("Pics").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.File("Pics/sub").c_str(), 0700), 0);
    WriteBytes(dir.File("Pics/a.bmp"), std::vector<unsigned char>(1000, 7));
    WriteBytes(dir.File("Pics/b.jpg"), std::vector<unsigned char>(24, 1));
    WriteBytes(dir.File("top.tif"), std::vector<unsigned char>(5, 1));
    ASSERT_EQ(symlink("a.bmp", dir.File("Pics/link.bmp").c_str()), 0);

    struct {
        const char* folder;
        std::vector<std::string> names;
        int64_t total;
    } cases[] = {
        {"D:\\Pics", {"a.bmp", "b.jpg"}, 1024},
        {"D:\\PICS", {"a.bmp", "link.bmp", "sub", "gone.bmp"}, 2000},  // the folder found whatever its case
        {"D:\\", {"top.tif", "Pics"}, 5},
        {"D:\\missing", {"a.bmp"}, 0},
        {"Q:\\Pics", {"a.bmp"}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(win::TotalFileLength(c.folder, c.names), c.total) << c.folder;
}

TEST(Files, ANameThatIsNotThereAsGivenFindsTheOneThatDiffersOnlyInCase) {
    TempFolder dir;
    DriveTable drives("C=/;D=" + dir.path());
    ASSERT_EQ(mkdir(dir.File("Pics").c_str(), 0700), 0);
    WriteBytes(dir.File("Pics/photo.bmp"), {1, 2, 3});
    WriteBytes(dir.File("Pics/photo.jpg"), {1});
    WriteBytes(dir.File("Pics/Photo.JPG"), {1});

    struct {
        const char* win;
        std::string host;
        const char* onDisk;  // the Windows path as the names are spelled on disk
    } cases[] = {
        {"D:\\PICS\\PHOTO.BMP", dir.File("Pics/photo.bmp"), "D:\\Pics\\photo.bmp"},
        {"D:\\Pics\\photo.jpg", dir.File("Pics/photo.jpg"), "D:\\Pics\\photo.jpg"},  // an exact name stays
        // of two matches, the first in byte order
        {"D:\\pics\\PHOTO.jpg", dir.File("Pics/Photo.JPG"), "D:\\Pics\\Photo.JPG"},
        {"D:\\PICS\\new.BMP", dir.File("Pics/new.BMP"), "D:\\Pics\\new.BMP"},  // a new file keeps its name
        {"D:\\none\\Photo.bmp", dir.File("none/Photo.bmp"), "D:\\none\\Photo.bmp"},
        {"D:\\PICS\\", dir.File("Pics/"), "D:\\Pics\\"},
        {"D:photo.bmp", dir.File("photo.bmp"), "D:\\photo.bmp"},
    };
    for (const auto& c : cases) {
        std::string host, onDisk;
        ASSERT_TRUE(win::ToHostPath(c.win, host)) << c.win;
        EXPECT_EQ(host, c.host) << c.win;
        ASSERT_TRUE(win::NameOnDisk(c.win, onDisk)) << c.win;
        EXPECT_EQ(onDisk, c.onDisk) << c.win;
    }
    std::string onDisk = "kept";
    EXPECT_FALSE(win::NameOnDisk("Q:\\photo.bmp", onDisk)) << "a drive not in the table";
    EXPECT_EQ(onDisk, "kept");

    // Every call by Windows path reaches the same files.
    int64_t length = 0;
    ASSERT_TRUE(win::FileLength("D:\\pics\\PHOTO.bmp", length));
    EXPECT_EQ(length, 3);
    std::vector<std::string> files, folders;
    ASSERT_TRUE(win::ListFolder("D:\\PICS", files, folders));
    EXPECT_EQ(files.size(), 3u);
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::FILE* f = win::OpenFile("pics\\Photo.Bmp", "rb");
    EXPECT_NE(f, nullptr) << "a path relative to the current folder resolves too";
    if (f) std::fclose(f);
    EXPECT_EQ(chdir(cwd), 0);
    std::free(cwd);
    ASSERT_TRUE(win::DeleteFile("D:\\Pics\\PHOTO.BMP"));
    EXPECT_FALSE(win::FileExists("D:\\Pics\\photo.bmp"));
}

// The folder's names are kept between calls: names another process adds or removes, and
// names added by a process forked after the folder was read, are still found.
TEST(Files, NamesDifferingInCaseAreFoundAfterTheFolderChanges) {
    TempFolder dir;
    DriveTable drives("C=/;D=" + dir.path());
    for (int i = 0; i < 300; ++i) WriteBytes(dir.File("f" + std::to_string(i) + ".bmp"), {1});
    const auto host = [](const char* win) {
        std::string path;
        EXPECT_TRUE(win::ToHostPath(win, path)) << win;
        return path;
    };
    EXPECT_EQ(host("D:\\NEW.TGA"), dir.File("NEW.TGA")) << "nothing of that name yet";

    WriteBytes(dir.File("New.tga"), {1});
    EXPECT_EQ(host("D:\\NEW.TGA"), dir.File("New.tga")) << "a name added since";
    ASSERT_EQ(rename(dir.File("New.tga").c_str(), dir.File("moved.tga").c_str()), 0);
    EXPECT_EQ(host("D:\\NEW.TGA"), dir.File("NEW.TGA")) << "a name renamed away";
    EXPECT_EQ(host("D:\\MOVED.TGA"), dir.File("moved.tga")) << "the name it was renamed to";
    ASSERT_EQ(unlink(dir.File("moved.tga").c_str()), 0);
    EXPECT_EQ(host("D:\\MOVED.TGA"), dir.File("MOVED.TGA")) << "a name removed";

    // A process forked after the folder was read shares nothing of the reading with this
    // one: it adds a name and looks up another, and this one still finds the name added.
    const pid_t child = fork();
    if (child == 0) {
        std::FILE* f = std::fopen((dir.path() + "/Forked.tga").c_str(), "wb");
        std::string path;
        const bool found = f && win::ToHostPath("D:\\ABSENT.TGA", path) && path == dir.path() + "/ABSENT.TGA";
        if (f) std::fclose(f);
        _exit(found ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    WriteBytes(dir.File("other.tga"), {1});  // a change this process is told of, after the child's
    EXPECT_EQ(host("D:\\FORKED.TGA"), dir.File("Forked.tga")) << "this process found the name the child added";
}
