// The shape of every fuzz target: read the file information from the bytes, and when
// that succeeds, allocate a picture of the size and depth it gives and decode into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/imagelib/codecs.h"

namespace fuzz {

struct Dimensions {
    int width, height, bits;
};
inline Dimensions Of(const BmpInfo& i) { return {i.biWidth, i.biHeight, i.biBitCount}; }
inline Dimensions Of(const JpgInfo& i) { return {i.width, i.height, i.bitsPerPixel}; }
inline Dimensions Of(const PcxInfo& i) { return {i.width, i.height, i.bitsPerPixel}; }
inline Dimensions Of(const TgaInfo& i) { return {i.width, i.height, i.bitsPerPixel}; }
inline Dimensions Of(const TifInfo& i) { return {i.width, i.height, i.bitsPerPixel}; }

template <class Info>
int DecodeOnce(const uint8_t* data, size_t size, int (*readInfo)(const uint8_t*, size_t, Info*),
               int (*decode)(const uint8_t*, size_t, imgdes*)) {
    // Keep pictures small enough for the fuzzer's memory limit (read once, on first use).
    static const bool limited = setenv("ZELK_MAX_IMAGE_MB", "64", 0) == 0;
    (void)limited;
    Info info{};
    if (int rc = readInfo(data, size, &info); rc != IL_OK) return rc;
    Dimensions d = Of(info);
    imgdes img{};
    if (int rc = allocimage(&img, d.width, d.height, d.bits); rc != IL_OK) return rc;
    int rc = decode(data, size, &img);
    freeimage(&img);
    return rc;
}

}  // namespace fuzz
