// Small pieces that the BMP, PCX and TGA codecs share: the decoded-size check, row
// padding, palettes and channel scaling.
#pragma once
#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstring>

#include "internal.h"

namespace imagelib {

// IL_OK when a picture of this size and delivered depth fits under the allocation limit,
// IL_NO_MEMORY when not; `badCode` when a dimension is not positive.
inline int CheckDecodedSize(int64_t width, int64_t height, int bits, int badCode) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return FailWith(badCode, "invalid picture size %lld x %lld", static_cast<long long>(width),
                        static_cast<long long>(height));
    size_t rowBytes = 0, total = 0;
    if (!RowBytes(static_cast<uint64_t>(width), static_cast<unsigned>(bits), 4, rowBytes) ||
        !CheckedMul(rowBytes, static_cast<size_t>(height), total) || total > MaxImageBytes())
        return FailWith(IL_NO_MEMORY, "%lld x %lld pixels at %d bits are over the memory limit",
                        static_cast<long long>(width), static_cast<long long>(height), bits);
    return IL_OK;
}

// Clears the bits after the last pixel of a packed row and the padding up to buffwidth.
inline void ClearRowTail(uint8_t* row, uint32_t width, int bits, size_t buffwidth) {
    size_t usedBits = static_cast<size_t>(width) * static_cast<size_t>(bits);
    size_t fullBytes = usedBits / 8;
    unsigned spare = static_cast<unsigned>(usedBits % 8);
    if (spare) {
        row[fullBytes] &= static_cast<uint8_t>(0xFF00 >> spare);
        ++fullBytes;
    }
    if (fullBytes < buffwidth) std::memset(row + fullBytes, 0, buffwidth - fullBytes);
}

// Sets every colour-table entry to black before a file's own entries are copied in.
inline void ClearPalette(imgdes* img) {
    if (img->palette && img->colors > 0)
        std::memset(img->palette, 0, static_cast<size_t>(img->colors) * sizeof(RGBQUAD));
}

inline void FillGreyRamp(imgdes* img) {
    for (int i = 0; i < img->colors; ++i) {
        uint8_t v = static_cast<uint8_t>(img->colors > 1 ? i * 255 / (img->colors - 1) : 0);
        img->palette[i] = {v, v, v, 0};
    }
}

// Widens a channel of `bits` bits (1..8) to 8 bits by repeating its bit pattern.
inline uint8_t ScaleTo8(uint32_t value, unsigned bits) {
    if (bits == 0) return 0;
    uint32_t out = 0;
    for (int shift = 8 - static_cast<int>(bits); shift > -static_cast<int>(bits); shift -= static_cast<int>(bits))
        out |= shift >= 0 ? value << shift : value >> -shift;
    return static_cast<uint8_t>(out);
}

// Reads the file at a Windows path and hands its bytes to a codec function.
template <class Target>
int WithFile(const char* path, int (*codec)(const uint8_t*, size_t, Target*), Target* target) {
    FileData file;
    if (int rc = ReadWholeFile(path, file); rc != IL_OK) return rc;
    return codec(file.bytes.get(), file.size, target);
}

// What an information function reads first; more only when its format needs it.
constexpr size_t kInfoHeadBytes = size_t{64} << 10;
// An information reader's answer when the head it was given ends before what it needs.
constexpr int kNeedWholeFile = INT32_MIN;
// A reader's answer when a read of `what` ran past the `size` bytes it was given of a file
// of `length`: the whole file when there is more of it, else the format's bad-file code.
inline int ShortRead(size_t size, uint64_t length, int badCode, const char* what) {
    return size < length ? kNeedWholeFile : FailWith(badCode, "the file ends inside its %s", what);
}

// Reads a file's information from its head: `readInfo` gets the first bytes and the file's
// length, and may ask for the whole file.
template <class Info>
int WithFileHead(const char* path, int (*readInfo)(const uint8_t*, size_t, uint64_t, Info*), Info* info,
                 int badCode) {
    FileData file;
    if (int rc = ReadFileHead(path, kInfoHeadBytes, file); rc != IL_OK) return rc;
    int rc = readInfo(file.bytes.get(), file.size, file.length, info);
    if (rc != kNeedWholeFile) return rc;
    if ((rc = ReadWholeFile(path, file)) != IL_OK) return rc;
    rc = readInfo(file.bytes.get(), file.size, file.length, info);
    return rc == kNeedWholeFile ? badCode : rc;
}

}  // namespace imagelib
