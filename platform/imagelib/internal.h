// Helpers shared by the codecs: checked size arithmetic, a bounded byte reader, whole-file
// reading and a file writer that commits by renaming.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "imagelib.h"

// A loop that the compiler vectorises runs on twice the lanes where the processor has them
// (AVX2 on x86-64): the version is chosen when the program starts.
#if defined(__x86_64__) && defined(__GNUC__)
#define ON_WIDEST_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define ON_WIDEST_VECTORS
#endif

namespace imagelib {

// a * b (and + c) without overflow; false when the result does not fit in size_t.
inline bool CheckedMul(size_t a, size_t b, size_t& out) {
    return !__builtin_mul_overflow(a, b, &out);
}
inline bool CheckedMulAdd(size_t a, size_t b, size_t c, size_t& out) {
    return CheckedMul(a, b, out) && !__builtin_add_overflow(out, c, &out);
}
// Bytes of one row of `width` pixels at `bits` per pixel, padded to `align` bytes.
inline bool RowBytes(uint64_t width, unsigned bits, unsigned align, size_t& out) {
    size_t bitsTotal;
    if (!CheckedMul(width, bits, bitsTotal) || bitsTotal > std::numeric_limits<size_t>::max() - 64)
        return false;
    size_t bytes = (bitsTotal + 7) / 8;
    out = (bytes + align - 1) / align * align;
    return true;
}

// Reads little- and big-endian values from a byte range; every read past the end fails
// and leaves the reader failed, so a truncated file never decodes silently.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t size() const { return size_; }
    size_t pos() const { return pos_; }
    size_t left() const { return size_ - pos_; }
    bool ok() const { return ok_; }
    const uint8_t* data() const { return data_; }
    const uint8_t* here() const { return data_ + pos_; }

    bool seek(size_t pos) {
        if (pos > size_) return fail();
        pos_ = pos;
        return true;
    }
    bool skip(size_t n) {
        if (n > left()) return fail();
        pos_ += n;
        return true;
    }
    bool bytes(void* out, size_t n) {
        if (n > left()) return fail();
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    uint8_t u8() {
        if (left() < 1) return fail(), 0;
        return data_[pos_++];
    }
    uint16_t u16le() {
        if (left() < 2) return fail(), 0;
        uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    uint32_t u32le() {
        if (left() < 4) return fail(), 0;
        uint32_t v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
                     static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return v;
    }
    uint16_t u16be() {
        if (left() < 2) return fail(), 0;
        uint16_t v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t u32be() {
        if (left() < 4) return fail(), 0;
        uint32_t v = static_cast<uint32_t>(data_[pos_]) << 24 | static_cast<uint32_t>(data_[pos_ + 1]) << 16 |
                     static_cast<uint32_t>(data_[pos_ + 2]) << 8 | static_cast<uint32_t>(data_[pos_ + 3]);
        pos_ += 4;
        return v;
    }

private:
    bool fail() {
        ok_ = false;
        return false;
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// A zero-filled buffer; large ones are mapped aligned for huge pages. FreeBuffer takes
// the size it was allocated with.
uint8_t* AllocateBuffer(size_t bytes);
void FreeBuffer(uint8_t* buffer, size_t bytes);
// The mapped kind itself (a whole number of 2 MB pages, aligned to one), which the
// sanitizer build does not use for pictures; nullptr when the mapping fails.
uint8_t* AllocateMapped(size_t bytes);
void FreeMapped(uint8_t* buffer, size_t bytes);

struct BufferDeleter {
    size_t bytes = 0;
    void operator()(uint8_t* buffer) const { FreeBuffer(buffer, bytes); }
};

// A file opened for reading; its length comes from the file system, not from reading it.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int Open(const char* winPath);  // IL_OK or IL_CANNOT_OPEN (missing, unreadable, a folder)
    uint64_t length() const { return length_; }
    // Reads up to n bytes from offset; returns how many were read (fewer at the end of the
    // file, or when it shrank since it was opened).
    size_t ReadAt(uint64_t offset, void* out, size_t n);

private:
    int fd_ = -1;
    uint64_t length_ = 0;
};

// The first `size` bytes of a file (all of it, or the part a reader asked for), and the
// file's whole length.
struct FileData {
    std::unique_ptr<uint8_t[], BufferDeleter> bytes;
    size_t size = 0;
    uint64_t length = 0;
};
// IL_OK, IL_CANNOT_OPEN (missing, unreadable, a folder) or IL_NO_MEMORY (over the limit).
int ReadWholeFile(const char* winPath, FileData& out);
// At most the first `limit` bytes; codes as ReadWholeFile.
int ReadFileHead(const char* winPath, size_t limit, FileData& out);

// The library's exception boundary. A public function runs its work through this, so no
// C++ exception leaves the library, whether thrown by our code or by a callback that
// libjpeg or libtiff called: running out of memory gives IL_NO_MEMORY, anything else
// `otherCode` (the format's bad-file code for readers).
template <class Work>
int Guarded(int otherCode, Work&& work) noexcept {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return IL_NO_MEMORY;
    } catch (const std::length_error&) {  // a container asked for more than it can hold
        return IL_NO_MEMORY;
    } catch (...) {
        return otherCode;
    }
}

// Writes a new file under a temporary name in the target's folder; Commit syncs it (or
// leaves a new file to its batch, see SyncNewFilesTogether) and renames it over the
// target. A read-only target is not replaced. Destroying an
// uncommitted writer removes the temporary file.
class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    int Open(const char* winPath);               // IL_OK or IL_CANNOT_CREATE
    void Write(const void* data, size_t n);      // errors are kept for Commit
    void Put8(uint8_t v) { Write(&v, 1); }
    void Put16le(uint16_t v);
    void Put32le(uint32_t v);
    std::FILE* file() { return file_; }          // for libraries that write to a FILE*
    bool failed() const;
    int Commit();                                // IL_OK, IL_DISK_FULL or IL_CANNOT_CREATE

private:
    void Discard();
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // glibc ignores setvbuf's size without a buffer of ours
    std::string tempPath_;
    std::string targetPath_;
    bool replacing_ = false;  // the target was there when the writer opened
    int error_ = 0;           // errno of the first failure
};

// Rec. 601 luma, rounded: 0.299 R + 0.587 G + 0.114 B.
inline uint8_t Luma(int r, int g, int b) { return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000); }

// `code`, recording why a codec call failed for CodecFailureReason: a short lowercase text,
// formatted as printf does, kept for this thread until its next call through the codec
// table.
[[gnu::format(printf, 2, 3)]] int FailWith(int code, const char* format, ...);
// `code` with a message of libjpeg or libtiff as its reason, begun in lower case unless it
// begins with an abbreviation ("Not a TIFF file" becomes "not a TIFF file").
int FailWithLibraryMessage(int code, const char* message);

// Whether each format can hold a picture of this size and depth (Codec::fits).
int BmpFits(int width, int height, int bits);
int JpgFits(int width, int height, int bits);
int PcxFits(int width, int height, int bits);
int TgaFits(int width, int height, int bits);
int TifFits(int width, int height, int bits);

// Checks that img is allocated at one of the given depths; IL_BAD_DATA or IL_BAD_BPP.
int CheckImage(const imgdes* img);
// Checks that img matches a file's width, height and delivered depth (for loaders).
int CheckTarget(const imgdes* img, int width, int height, int bits);

}  // namespace imagelib
