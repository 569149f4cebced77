// Reading and replacing files: the information functions read only the head of a file,
// and a replacing file keeps what the user had (mode, owner and group, the symbolic link
// that names it), reaches the disk before it takes the old one's name, and never takes
// the name of a read-only file.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "picture_compare.h"

namespace {

struct Stat {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    bool link = false;
};
Stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    Stat out{st.st_mode & 07777, st.st_uid, st.st_gid, S_ISLNK(st.st_mode)};
    return out;
}

// A small picture saved through the codec table at a host path.
int SavePicture(int type, const std::string& host, int width) {
    imgdes img{};
    EXPECT_EQ(allocimage(&img, width, 5, 24), IL_OK);
    FillPattern(img, 3);
    int rc = CodecOfType(type).save(WinPath(host).c_str(), &img, 90);
    freeimage(&img);
    return rc;
}

int WidthOf(int type, const std::string& host) {
    PictureSize size{};
    InfoRecord record{};
    if (CodecOfType(type).info(WinPath(host).c_str(), &record) != IL_OK) return -1;
    size = CodecOfType(type).size(&record);
    return size.width;
}

TEST(FileReplacement, KeepsModeOwnerAndLinks) {
    TempFolder dir;
    for (int type = 0; type < IL_TYPE_COUNT; ++type) {
        SCOPED_TRACE(CodecOfType(type).extension);
        const std::string ext = std::string(".") + CodecOfType(type).extension;

        // Permission bits, private or shared, survive being saved over.
        for (mode_t mode : {0600, 0640, 0604}) {
            const std::string file = dir.File("mode" + std::to_string(mode) + ext);
            ASSERT_EQ(SavePicture(type, file, 7), IL_OK);
            ASSERT_EQ(chmod(file.c_str(), mode), 0);
            ASSERT_EQ(SavePicture(type, file, 9), IL_OK);
            EXPECT_EQ(StatOf(file).mode, mode);
            EXPECT_EQ(WidthOf(type, file), 9);
        }

        // A link is kept and the file it names is replaced, also through a missing one.
        ASSERT_EQ(mkdir(dir.File("real" + ext).c_str(), 0700), 0);
        const std::string real = dir.File("real" + ext + "/picture" + ext), link = dir.File("link" + ext);
        ASSERT_EQ(SavePicture(type, real, 7), IL_OK);
        ASSERT_EQ(chmod(real.c_str(), 0600), 0);
        ASSERT_EQ(symlink(("real" + ext + "/picture" + ext).c_str(), link.c_str()), 0);
        ASSERT_EQ(SavePicture(type, link, 11), IL_OK);
        EXPECT_TRUE(StatOf(link).link);
        EXPECT_EQ(StatOf(real).mode, 0600u);
        EXPECT_EQ(WidthOf(type, real), 11);

        const std::string dangling = dir.File("dangling" + ext), named = dir.File("named" + ext);
        ASSERT_EQ(symlink(named.c_str(), dangling.c_str()), 0);
        ASSERT_EQ(SavePicture(type, dangling, 13), IL_OK);
        EXPECT_TRUE(StatOf(dangling).link);
        EXPECT_EQ(WidthOf(type, named), 13);

        const std::string loop = dir.File("loop" + ext);
        ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
        EXPECT_EQ(SavePicture(type, loop, 7), IL_CANNOT_CREATE);
        EXPECT_TRUE(StatOf(loop).link);

        // Owner and group, where the process may set them.
        if (geteuid() == 0) {
            const std::string owned = dir.File("owned" + ext);
            ASSERT_EQ(SavePicture(type, owned, 7), IL_OK);
            ASSERT_EQ(chown(owned.c_str(), 4321, 8765), 0);
            ASSERT_EQ(SavePicture(type, owned, 9), IL_OK);
            EXPECT_EQ(StatOf(owned).uid, 4321u);
            EXPECT_EQ(StatOf(owned).gid, 8765u);
        }
    }
}

TEST(FileReplacement, AReadOnlyFileIsNotReplaced) {
    TempFolder dir;
    for (int type = 0; type < IL_TYPE_COUNT; ++type) {
        SCOPED_TRACE(CodecOfType(type).extension);
        const std::string ext = std::string(".") + CodecOfType(type).extension;
        const std::string file = dir.File("ro" + ext), link = dir.File("link" + ext);
        ASSERT_EQ(SavePicture(type, file, 7), IL_OK);
        ASSERT_EQ(chmod(file.c_str(), 0444), 0);
        ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
        const std::vector<unsigned char> before = ReadBytes(file);
        EXPECT_EQ(SavePicture(type, file, 9), IL_CANNOT_CREATE);
        EXPECT_EQ(SavePicture(type, link, 9), IL_CANNOT_CREATE);
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(StatOf(file).mode, 0444u);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".zelk-"), std::string::npos) << "left behind: " << entry.path();
}

// Every fsync the process makes while a log is open: what was synced, and which file the
// watched name held at that moment.
struct SyncEntry {
    bool folder;
    ino_t synced, named;  // named: 0 while the watched name holds no file
};
struct SyncLog {
    explicit SyncLog(std::string watched) : watched(std::move(watched)) { open = this; }
    ~SyncLog() { open = nullptr; }
    std::string watched;
    std::vector<SyncEntry> entries;
    static inline SyncLog* open = nullptr;
};

}  // namespace

// Stands in for the C library's fsync in this test program, to log the calls.
extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    if (SyncLog* log = SyncLog::open) {
        struct stat synced {}, named {};
        fstat(fd, &synced);
        if (stat(log->watched.c_str(), &named) != 0) named.st_ino = 0;
        log->entries.push_back({S_ISDIR(synced.st_mode), synced.st_ino, named.st_ino});
    }
    return real(fd);
}

namespace {

// The new file is synced while the old one still holds the name, and the folder after the
// rename, so a crash right after an agreed overwrite leaves one of the two complete files.
TEST(FileReplacement, SyncsTheNewFileBeforeTheRenameAndTheFolderAfter) {
    TempFolder dir;
    for (int type = 0; type < IL_TYPE_COUNT; ++type) {
        SCOPED_TRACE(CodecOfType(type).extension);
        const std::string file = dir.File(std::string("synced.") + CodecOfType(type).extension);
        ASSERT_EQ(SavePicture(type, file, 7), IL_OK);
        struct stat old {};
        ASSERT_EQ(stat(file.c_str(), &old), 0);
        SyncLog log(file);
        ASSERT_EQ(SavePicture(type, file, 9), IL_OK);
        struct stat now {};
        ASSERT_EQ(stat(file.c_str(), &now), 0);
        const auto fileSync = std::find_if(log.entries.begin(), log.entries.end(),
                                           [&](const SyncEntry& e) { return !e.folder && e.synced == now.st_ino; });
        ASSERT_NE(fileSync, log.entries.end()) << "the new file was never synced";
        EXPECT_EQ(fileSync->named, old.st_ino) << "synced only after it took the name";
        const auto folderSync = std::find_if(fileSync, log.entries.end(), [](const SyncEntry& e) { return e.folder; });
        ASSERT_NE(folderSync, log.entries.end()) << "the folder was not synced after the new file";
        EXPECT_EQ(folderSync->named, now.st_ino) << "the folder was synced before the rename";
    }
}

// Inside a batch a new file waits for the batch's end to reach the disk, a replacing
// file does not; once the last batch has ended, a new file is synced by itself again.
TEST(FileReplacement, ANewFileOfABatchIsSyncedWithItsEndAndAReplacingFileAtOnce) {
    TempFolder dir;
    const std::string replaced = dir.File("old.bmp"), after = dir.File("after.bmp");
    ASSERT_EQ(SavePicture(IL_TYPE_BMP, replaced, 7), IL_OK);
    const auto fileSynced = [](const SyncLog& log, const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && std::any_of(log.entries.begin(), log.entries.end(), [&](const SyncEntry& e) {
                   return !e.folder && e.synced == st.st_ino;
               });
    };
    SyncLog log(replaced);
    {
        SyncNewFilesTogether outer;
        {
            SyncNewFilesTogether inner;
            for (int type = 0; type < IL_TYPE_COUNT; ++type)
                ASSERT_EQ(SavePicture(type, dir.File(std::string("new.") + CodecOfType(type).extension), 9), IL_OK);
            EXPECT_TRUE(inner.Finish());
        }
        EXPECT_TRUE(log.entries.empty()) << "a new file of the batch was synced by itself";
        ASSERT_EQ(SavePicture(IL_TYPE_BMP, replaced, 9), IL_OK);
        EXPECT_TRUE(fileSynced(log, replaced)) << "the replacing file waited for the batch";
        EXPECT_TRUE(outer.Finish());
    }
    for (int type = 0; type < IL_TYPE_COUNT; ++type)
        EXPECT_EQ(WidthOf(type, dir.File(std::string("new.") + CodecOfType(type).extension)), 9);
    ASSERT_EQ(SavePicture(IL_TYPE_BMP, after, 5), IL_OK);
    EXPECT_TRUE(fileSynced(log, after)) << "a new file after the batch was not synced";
}

// The mode of a picture newly saved in the folder under the creation mask given.
mode_t ModeOfNewPicture(const TempFolder& dir, mode_t mask) {
    const mode_t old = umask(mask);
    const std::string file = dir.File("new.bmp");
    EXPECT_EQ(SavePicture(IL_TYPE_BMP, file, 7), IL_OK);
    umask(old);
    return StatOf(file).mode;
}

TEST(FileReplacement, ANewFileGetsTheModeOfTheUmask) {
    TempFolder dir;
    EXPECT_EQ(ModeOfNewPicture(dir, 027), 0640u);
}

// In a folder with a default access list, a new file gets the list's mode, as the files
// of other programs do, and not the umask's.
TEST(FileReplacement, ANewFileTakesTheFolderDefaultAccessList) {
    TempFolder dir;
    // The kernel's form of an access list: a version, then tag, permissions and id of each
    // entry. Owner read and write, group read, others nothing.
    const uint32_t list[] = {2, 0x0001 | 6u << 16, ~0u, 0x0004 | 4u << 16, ~0u, 0x0020 | 0u << 16, ~0u};
    if (setxattr(dir.path().c_str(), "system.posix_acl_default", list, sizeof list, 0) != 0)
        GTEST_SKIP() << "no access lists on this file system";
    EXPECT_EQ(ModeOfNewPicture(dir, 077), 0640u);
}

// Files written on several threads at once each get the umask's mode, and the umask stays.
TEST(FileReplacement, WritersOnSeveralThreadsKeepTheUmask) {
    TempFolder dir;
    constexpr int kThreads = 16, kFilesEach = 100;
    std::vector<std::string> hosts, names;
    for (int i = 0; i < kThreads * kFilesEach; ++i) {
        hosts.push_back(dir.File("f" + std::to_string(i) + ".bmp"));
        names.push_back(WinPath(hosts.back()));
    }
    imgdes img{};
    ASSERT_EQ(allocimage(&img, 4, 4, 8), IL_OK);
    const mode_t old = umask(027);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = static_cast<size_t>(t); i < names.size(); i += kThreads)
                if (CodecOfType(IL_TYPE_BMP).save(names[i].c_str(), &img, 0) != IL_OK) ++failed;
        });
    for (std::thread& thread : threads) thread.join();
    const mode_t after = umask(old);
    freeimage(&img);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(after, 027u);
    const auto otherMode = [](const std::string& host) { return StatOf(host).mode != 0640u; };
    EXPECT_EQ(std::count_if(hosts.begin(), hosts.end(), otherMode), 0) << "files without the umask's mode";
}

// Bytes this process has read from files so far.
uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

TEST(FileReading, InformationReadsTheHeadAndLoadingTheFileOnce) {
    if (BytesRead() == 0) GTEST_SKIP() << "/proc/self/io is not available";
    TempFolder dir;
    imgdes picture{};
    ASSERT_EQ(allocimage(&picture, 1500, 1000, 24), IL_OK);
    FillPattern(picture, 5);
    for (int type : {IL_TYPE_BMP, IL_TYPE_JPG, IL_TYPE_PCX, IL_TYPE_TGA}) {
        const Codec& codec = CodecOfType(type);
        SCOPED_TRACE(codec.extension);
        const std::string file = dir.File(std::string("big.") + codec.extension);
        ASSERT_EQ(codec.save(WinPath(file).c_str(), &picture, 97), IL_OK);
        const uint64_t size = ReadBytes(file).size();
        ASSERT_GT(size, 1u << 20);

        const uint64_t before = BytesRead();
        InfoRecord record{};
        ASSERT_EQ(codec.info(WinPath(file).c_str(), &record), IL_OK);
        const uint64_t afterInfo = BytesRead();
        EXPECT_LT(afterInfo - before, 128u << 10);
        imgdes img{};
        PictureSize d = codec.size(&record);
        ASSERT_EQ(allocimage(&img, d.width, d.height, d.bits), IL_OK);
        ASSERT_EQ(codec.load(WinPath(file).c_str(), &img), IL_OK);
        EXPECT_LT(BytesRead() - afterInfo, size + (64u << 10));
        freeimage(&img);
    }
    freeimage(&picture);
}

// A file far larger than any picture it could hold is refused for loading, but its
// information still reads from its head.
TEST(FileReading, InformationOfAFileTooLargeToLoadReadsItsHead) {
    TempFolder dir;
    const std::string file = dir.File("long.bmp");
    ASSERT_EQ(SavePicture(IL_TYPE_BMP, file, 7), IL_OK);
    ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(MaxImageBytes() * 2 + (size_t{128} << 20))), 0);  // sparse
    BmpInfo info{};
    ASSERT_EQ(bmpinfo(WinPath(file).c_str(), &info), IL_OK);
    EXPECT_EQ(info.biWidth, 7);
    imgdes img{};
    ASSERT_EQ(allocimage(&img, 7, 5, 24), IL_OK);
    EXPECT_EQ(loadbmp(WinPath(file).c_str(), &img), IL_NO_MEMORY);
    freeimage(&img);
}

}  // namespace
