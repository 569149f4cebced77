// Expanding one row of a picture of any depth to B, G, R bytes, for the writers and the
// colour reductions that work on true colour.
#pragma once
#include <cstdint>
#include <cstring>

#include "imagelib.h"

namespace imagelib {

// The colour-table index of pixel x of a 1-, 4- or 8-bit row.
inline unsigned PixelIndex(const uint8_t* row, uint32_t x, int bits) {
    if (bits == 8) return row[x];
    if (bits == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Writes ImageWidth(img) pixels of row y as B, G, R triples into out (3 bytes a pixel).
// 1-, 4- and 8-bit pixels go through the colour table; an index past its end is black.
inline void ExpandRowToBgr(const imgdes* img, uint32_t y, uint8_t* out) {
    const uint8_t* row = ImageRow(img, y);
    const uint32_t width = static_cast<uint32_t>(ImageWidth(img));
    const int bits = ImageBits(img);
    if (bits == 24) {
        std::memcpy(out, row, static_cast<size_t>(width) * 3);
        return;
    }
    const uint32_t entries = static_cast<uint32_t>(img->colors > 0 ? img->colors : 0);
    for (uint32_t x = 0; x < width; ++x) {
        const unsigned index = PixelIndex(row, x, bits);
        RGBQUAD c = index < entries ? img->palette[index] : RGBQUAD{0, 0, 0, 0};
        out[0] = c.rgbBlue;
        out[1] = c.rgbGreen;
        out[2] = c.rgbRed;
        out += 3;
    }
}

}  // namespace imagelib
