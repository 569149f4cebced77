// Whole-file reading and the renaming file writer.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "internal.h"
#include "platform/win/files.h"

namespace {

// A new file beside `target`, to be renamed over it, made with `mode` as a new file of
// the program is (the kernel applies the creation mask and the folder's default access
// list); -1 when none can be made.
int CreateFileBeside(const std::string& target, mode_t mode, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t random = 0;
        if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".zelk-%06x", random & 0xffffffu);
        path = target + suffix;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The file a save replaces: a symbolic link is followed to the file it finally names, so
// the link stays and that file gets the new picture (a link to a missing file names the
// file to create). Empty for a loop of links.
std::string FinalTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {};
        target.resize(static_cast<size_t>(n));
        if (target[0] != '/') target = path.substr(0, path.rfind('/') + 1) + target;
        path = target;
    }
    return {};
}

// A replacing file keeps the old one's owner and group where the process may set them,
// and its permission bits. The bits are set after the owner (a change of owner clears
// set-id bits); when the group could not be kept, the group gets no access, so nobody
// gains any.
void TakeOwnerAndMode(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        fchmod(fd, old.st_mode & 07707);
        return;
    }
    fchmod(fd, old.st_mode & 07777);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename in `path`'s folder last through a crash. Some file systems cannot sync a
// folder; the file is in place all the same, so that is no failure of the save.
void SyncFolderOf(const std::string& path) {
    int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The batches of new files that are synced together (SyncNewFilesTogether), and the
// folders their files went to. Writers on several threads commit into the same batch.
struct NewFileBatches {
    std::mutex mutex;
    int open = 0;
    std::set<std::string> folders;
};

NewFileBatches& Batches() {
    static NewFileBatches batches;
    return batches;
}

// Whether a batch takes the sync of a new file in `path`'s folder, which it then records.
bool SyncedWithBatch(const std::string& path) {
    NewFileBatches& batches = Batches();
    std::lock_guard lock(batches.mutex);
    if (batches.open == 0) return false;
    batches.folders.insert(FolderOf(path));
    return true;
}

// Syncs the file system of each folder once; false when a sync failed. A folder that is
// gone took its files with it.
bool SyncFileSystemsOf(const std::set<std::string>& folders) {
    bool synced = true;
    std::vector<dev_t> done;
    for (const std::string& folder : folders) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && std::find(done.begin(), done.end(), st.st_dev) == done.end()) {
            done.push_back(st.st_dev);
            if (syncfs(fd) != 0) synced = false;
        }
        close(fd);
    }
    return synced;
}

// A file without write permission is a read-only file, which Windows does not replace.
bool IsReadOnlyFile(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

}  // namespace

namespace imagelib {

InputFile::~InputFile() {
    if (fd_ >= 0) close(fd_);
}

int InputFile::Open(const char* winPath) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    length_ = 0;
    std::string host;
    if (!winPath || !win::ToHostPath(winPath, host) || host.empty()) return IL_CANNOT_OPEN;
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return IL_CANNOT_OPEN;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return IL_CANNOT_OPEN;
    }
    fd_ = fd;
    length_ = static_cast<uint64_t>(st.st_size);
    return IL_OK;
}

size_t InputFile::ReadAt(uint64_t offset, void* out, size_t n) {
    size_t got = 0;
    while (got < n && fd_ >= 0) {
        ssize_t r = pread(fd_, static_cast<uint8_t*>(out) + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

int ReadFileHead(const char* winPath, size_t limit, FileData& out) {
    out = {};
    InputFile file;
    if (int rc = file.Open(winPath); rc != IL_OK) return rc;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(file.length(), limit));
    // A compressed file never needs to be much larger than the biggest picture it can hold.
    if (size > MaxImageBytes() * 2 + (size_t{64} << 20)) return IL_NO_MEMORY;
    const size_t allocated = size ? size : 1;
    std::unique_ptr<uint8_t[], BufferDeleter> bytes(AllocateBuffer(allocated), BufferDeleter{allocated});
    if (!bytes) return IL_NO_MEMORY;
    out.size = file.ReadAt(0, bytes.get(), size);
    out.bytes = std::move(bytes);
    // A file that shrank while it was read is as long as what was read.
    out.length = out.size < size ? out.size : file.length();
    return IL_OK;
}

int ReadWholeFile(const char* winPath, FileData& out) { return ReadFileHead(winPath, SIZE_MAX, out); }

FileWriter::~FileWriter() { Discard(); }

int FileWriter::Open(const char* winPath) {
    Discard();
    error_ = 0;
    std::string host;
    if (!winPath || !win::ToHostPath(winPath, host) || host.empty()) return IL_CANNOT_CREATE;
    targetPath_ = FinalTarget(host);
    if (targetPath_.empty()) return IL_CANNOT_CREATE;
    struct stat old {};
    const bool replacing = stat(targetPath_.c_str(), &old) == 0;
    if (replacing && (S_ISDIR(old.st_mode) || IsReadOnlyFile(old))) return IL_CANNOT_CREATE;
    replacing_ = replacing;
    // A file that replaces another is made for its owner alone, and gets the old file's
    // owner and mode before anything is written to it.
    std::string pattern;
    int fd = CreateFileBeside(targetPath_, replacing ? 0600 : 0666, pattern);
    if (fd < 0) return IL_CANNOT_CREATE;
    if (replacing) TakeOwnerAndMode(fd, old);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        unlink(pattern.c_str());
        return IL_CANNOT_CREATE;
    }
    tempPath_ = pattern;
    // Few large writes: each system call costs far more than copying into the buffer.
    constexpr size_t kBufferBytes = size_t{1} << 20;
    if (!buffer_) buffer_.reset(new char[kBufferBytes]);
    setvbuf(file_, buffer_.get(), _IOFBF, kBufferBytes);
    return IL_OK;
}

void FileWriter::Write(const void* data, size_t n) {
    if (!file_ || error_ || n == 0) return;
    if (std::fwrite(data, 1, n, file_) != n) error_ = errno ? errno : EIO;
}

void FileWriter::Put16le(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Write(b, 2);
}
void FileWriter::Put32le(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    Write(b, 4);
}
bool FileWriter::failed() const { return error_ != 0 || (file_ && std::ferror(file_)); }

int FileWriter::Commit() {
    if (!file_) return IL_CANNOT_CREATE;
    if (std::fflush(file_) != 0 && !error_) error_ = errno ? errno : EIO;
    if (std::ferror(file_) && !error_) error_ = EIO;
    // The picture reaches the disk before its name does: a crash just after the rename
    // leaves the new file or the old one, never an empty one. A new file of a batch
    // reaches it with the batch's others.
    const bool withBatch = !replacing_ && SyncedWithBatch(targetPath_);
    if (!error_ && !withBatch && fsync(fileno(file_)) != 0) error_ = errno ? errno : EIO;
    if (std::fclose(file_) != 0 && !error_) error_ = errno ? errno : EIO;
    file_ = nullptr;
    if (!error_ && std::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) error_ = errno ? errno : EIO;
    if (error_) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
        return error_ == ENOSPC || error_ == EDQUOT || error_ == EFBIG ? IL_DISK_FULL : IL_CANNOT_CREATE;
    }
    if (!withBatch) SyncFolderOf(targetPath_);
    tempPath_.clear();
    return IL_OK;
}

void FileWriter::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
    tempPath_.clear();
}

}  // namespace imagelib

SyncNewFilesTogether::SyncNewFilesTogether() {
    NewFileBatches& batches = Batches();
    std::lock_guard lock(batches.mutex);
    ++batches.open;
}

SyncNewFilesTogether::~SyncNewFilesTogether() { Finish(); }

bool SyncNewFilesTogether::Finish() {
    if (finished_) return true;
    finished_ = true;
    std::set<std::string> folders;
    {
        NewFileBatches& batches = Batches();
        std::lock_guard lock(batches.mutex);
        if (--batches.open > 0) return true;
        folders.swap(batches.folders);
    }
    return SyncFileSystemsOf(folders);
}
