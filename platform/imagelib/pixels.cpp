// Single pixels as 0x00BBGGRR colours, and the colour filters built on them.
#include <array>
#include <cstring>

#include "effect_util.h"

namespace imagelib {
namespace {

constexpr int32_t Pack(int r, int g, int b) { return r | g << 8 | b << 16; }

bool Inside(const imgdes* img, int x, int y) {
    return x >= 0 && y >= 0 && x < ImageWidth(img) && y < ImageHeight(img);
}

int32_t EntryColour(const imgdes* img, unsigned index) {
    if (index >= static_cast<unsigned>(img->colors)) return 0;
    const RGBQUAD& c = img->palette[index];
    return Pack(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

// The colour-table entry nearest to a colour (Euclidean distance; the first of equals).
unsigned NearestEntry(const imgdes* img, int32_t colour) {
    const int r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
    unsigned best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < img->colors; ++i) {
        const RGBQUAD& c = img->palette[i];
        const int dr = c.rgbRed - r, dg = c.rgbGreen - g, db = c.rgbBlue - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) best = static_cast<unsigned>(i), bestDistance = distance;
    }
    return best;
}

}  // namespace
}  // namespace imagelib

using namespace imagelib;

// The colour at (x, y) as 0x00BBGGRR; a negative code outside the picture.
int32_t getpixelcolor(const imgdes* img, int x, int y) {
    if (int rc = CheckImage(img); rc != IL_OK) return rc;
    if (!Inside(img, x, y)) return IL_BAD_DATA;
    const uint8_t* row = ImageRow(img, static_cast<uint32_t>(y));
    if (ImageBits(img) == 24) {
        const uint8_t* p = row + 3 * static_cast<size_t>(x);
        return Pack(p[2], p[1], p[0]);
    }
    return EntryColour(img, PixelIndex(row, static_cast<uint32_t>(x), ImageBits(img)));
}

// Writes a 0x00BBGGRR colour at (x, y); a palette picture takes its nearest entry.
int setpixelcolor(imgdes* img, int x, int y, int32_t colour) {
    if (int rc = CheckImage(img); rc != IL_OK) return rc;
    if (!Inside(img, x, y)) return IL_BAD_DATA;
    uint8_t* row = ImageRow(img, static_cast<uint32_t>(y));
    if (ImageBits(img) == 24) {
        uint8_t* p = row + 3 * static_cast<size_t>(x);
        p[0] = static_cast<uint8_t>(colour >> 16), p[1] = static_cast<uint8_t>(colour >> 8), p[2] = static_cast<uint8_t>(colour);
        return IL_OK;
    }
    SetPixelIndex(row, static_cast<uint32_t>(x), ImageBits(img), NearestEntry(img, colour));
    return IL_OK;
}

// Every pixel whose channel is not 0 gets that channel ANDed with amount (0..255), as
// setpixelcolor writes it; on a palette picture that is worked out once per entry.
int filtercolor(int channel, int amount, const imgdes* src, imgdes* dst) {
    if (int rc = CheckSameShape(src, dst); rc != IL_OK) return rc;
    if (channel < IL_RED || channel > IL_BLUE || amount < 0 || amount > 255) return IL_BAD_DATA;
    const int shift = 8 * channel;
    const int32_t mask = ~(0xFF << shift) | amount << shift;
    const uint32_t width = static_cast<uint32_t>(ImageWidth(src)), height = static_cast<uint32_t>(ImageHeight(src));
    if (ImageBits(src) == 24) {
        // A channel of 0 stays 0 under the AND, so every pixel can take it: the row is
        // ANDed with a mask that repeats every 3 bytes, 48 bytes (16 pixels) at a time.
        constexpr size_t kBlock = 48;
        uint8_t pattern[kBlock];
        for (size_t i = 0; i < kBlock; ++i)
            pattern[i] = i % 3 == 2 - static_cast<size_t>(channel) ? static_cast<uint8_t>(amount) : 0xFF;
        const size_t bytes = static_cast<size_t>(width) * 3;
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* in = ImageRow(src, y);
            uint8_t* out = ImageRow(dst, y);
            size_t i = 0;
            for (; i + kBlock <= bytes; i += kBlock)
                for (size_t j = 0; j < kBlock; ++j) out[i + j] = in[i + j] & pattern[j];
            for (; i < bytes; ++i) out[i] = in[i] & pattern[i % kBlock];
        }
        return IL_OK;
    }
    std::array<uint8_t, 256> becomes{};
    for (int i = 0; i < 256; ++i) {
        const int32_t colour = EntryColour(src, static_cast<unsigned>(i));
        becomes[static_cast<size_t>(i)] =
            static_cast<uint8_t>(colour >> shift & 0xFF ? NearestEntry(src, colour & mask) : static_cast<unsigned>(i));
    }
    const int bits = ImageBits(src);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = ImageRow(src, y);
        uint8_t* out = ImageRow(dst, y);
        for (uint32_t x = 0; x < width; ++x) SetPixelIndex(out, x, bits, becomes[PixelIndex(in, x, bits)]);
    }
    CopyPalette(src, dst);
    return IL_OK;
}
