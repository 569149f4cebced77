// Whole-file reading and the renaming file writer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "internal.h"
#include "platform/win/files.h"

namespace imagelib {

int ReadWholeFile(const char* winPath, FileData& out) {
    out = {};
    std::string host;
    if (!winPath || !win::ToHostPath(winPath, host) || host.empty()) return IL_CANNOT_OPEN;
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return IL_CANNOT_OPEN;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return IL_CANNOT_OPEN;
    }
    // A compressed file never needs to be much larger than the biggest picture it can hold.
    size_t size = static_cast<size_t>(st.st_size);
    if (static_cast<uint64_t>(st.st_size) > MaxImageBytes() * 2 + (size_t{64} << 20)) {
        close(fd);
        return IL_NO_MEMORY;
    }
    size_t allocated = size ? size : 1;
    std::unique_ptr<uint8_t[], BufferDeleter> bytes(AllocateBuffer(allocated), BufferDeleter {allocated});
    if (!bytes) {
        close(fd);
        return IL_NO_MEMORY;
    }
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, bytes.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file shrank: decode what is there
        got += static_cast<size_t>(n);
    }
    close(fd);
    out.bytes = std::move(bytes);
    out.size = got;
    return IL_OK;
}

FileWriter::~FileWriter() { Discard(); }

int FileWriter::Open(const char* winPath) {
    Discard();
    error_ = 0;
    if (!winPath || !win::ToHostPath(winPath, targetPath_) || targetPath_.empty()) return IL_CANNOT_CREATE;
    struct stat st {};
    if (stat(targetPath_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return IL_CANNOT_CREATE;
    std::string pattern = targetPath_ + ".zelk-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) return IL_CANNOT_CREATE;
    // mkstemp creates the file for its owner alone; give it the mode a new file gets.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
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
    if (std::fclose(file_) != 0 && !error_) error_ = errno ? errno : EIO;
    file_ = nullptr;
    if (!error_ && std::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) error_ = errno ? errno : EIO;
    if (error_) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
        return error_ == ENOSPC || error_ == EDQUOT || error_ == EFBIG ? IL_DISK_FULL : IL_CANNOT_CREATE;
    }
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
