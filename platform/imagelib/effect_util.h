// Helpers shared by the geometry, effect and pixel functions.
#pragma once
#include <cstdint>
#include <memory>
#include <new>

#include "internal.h"
#include "rowexpand.h"

namespace imagelib {

// A zero-filled array from the ordinary allocator; nullptr when memory is short, never a throw.
template <class T>
std::unique_ptr<T[]> TryArray(size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

// A channel value clamped to 0..255.
inline uint8_t Clamp255(long v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Source and target allocated with one width, height and depth: IL_OK, IL_BAD_DATA or IL_BAD_BPP.
int CheckSameShape(const imgdes* src, const imgdes* dst);

// An 8-bit picture whose colour table is the grey ramp 0..255, so its pixels are grey levels.
bool IsGrey(const imgdes* img);

// Bytes of one pixel for the effects that work on channel values: 3 for 24-bit, 1 for
// grey, 0 for a palette picture.
int ChannelBytes(const imgdes* img);

// Copies the colour table into another picture of the same depth.
void CopyPalette(const imgdes* src, imgdes* dst);

// Bytes of a row that hold pixels (without the padding to 4 bytes).
inline size_t UsedRowBytes(const imgdes* img) {
    return (static_cast<size_t>(ImageWidth(img)) * static_cast<size_t>(ImageBits(img)) + 7) / 8;
}

// Sets pixel x of a 1-, 4- or 8-bit row to a colour-table index.
inline void SetPixelIndex(uint8_t* row, uint32_t x, int bits, unsigned index) {
    if (bits == 8) {
        row[x] = static_cast<uint8_t>(index);
    } else if (bits == 4) {
        const unsigned shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0x0F << shift)) | (index & 0x0F) << shift);
    } else {
        const unsigned shift = 7 - (x & 7);
        row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1u << shift)) | (index & 1) << shift);
    }
}

}  // namespace imagelib
