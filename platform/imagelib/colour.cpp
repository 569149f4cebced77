// Colour reduction to 8 bits: the fixed rainbow palette with error diffusion, and grey.
//
// The rainbow palette is a 6x6x6 colour cube (levels 0, 51, ..., 255; entry
// 36 r + 6 g + b) followed by 40 greys that lie between the cube's six greys, so that
// neutral tones get a ramp of 46 evenly spaced levels. A uniform cube treats every hue
// alike and lets the nearest entry be found by arithmetic; the extra greys go where
// dithering noise shows most (skies, skin, scanned paper). The nearest entry is the closer
// of the nearest cube colour and the nearest grey, which is exact for the union of both.
#include <algorithm>
#include <array>
#include <vector>

#include "internal.h"
#include "rowexpand.h"

namespace imagelib {
namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;                // 255 / (kCubeLevels - 1)
constexpr int kCubeEntries = kCubeLevels * kCubeLevels * kCubeLevels;
constexpr int kGreysBetween = 8;             // extra greys between two cube greys
constexpr int kGreyLevels = (kCubeLevels - 1) * (kGreysBetween + 1) + 1;  // 46

struct Rainbow {
    std::array<RGBQUAD, 256> palette{};
    std::array<uint8_t, 256> cubeLevel{};    // channel value -> nearest cube level
    std::array<uint8_t, 3 * 255 + 1> greyStep{};  // r + g + b -> nearest grey step
    std::array<uint8_t, kGreyLevels> greyValue{};
    std::array<uint8_t, kGreyLevels> greyIndex{};

    Rainbow() {
        for (int r = 0; r < kCubeLevels; ++r)
            for (int g = 0; g < kCubeLevels; ++g)
                for (int b = 0; b < kCubeLevels; ++b)
                    palette[static_cast<size_t>(r * 36 + g * 6 + b)] = {
                        static_cast<uint8_t>(b * kCubeStep), static_cast<uint8_t>(g * kCubeStep),
                        static_cast<uint8_t>(r * kCubeStep), 0};
        for (int v = 0; v < 256; ++v) cubeLevel[static_cast<size_t>(v)] = static_cast<uint8_t>((v + kCubeStep / 2) / kCubeStep);
        const int last = kGreyLevels - 1;
        for (int sum = 0; sum <= 3 * 255; ++sum)
            greyStep[static_cast<size_t>(sum)] = static_cast<uint8_t>((sum * last + 3 * 255 / 2) / (3 * 255));
        int extra = kCubeEntries;
        for (int t = 0; t < kGreyLevels; ++t) {
            uint8_t v = static_cast<uint8_t>((t * 255 + last / 2) / last);
            greyValue[static_cast<size_t>(t)] = v;
            if (t % (kGreysBetween + 1) == 0) {
                int level = t / (kGreysBetween + 1);
                greyIndex[static_cast<size_t>(t)] = static_cast<uint8_t>(level * 36 + level * 6 + level);
            } else {
                greyIndex[static_cast<size_t>(t)] = static_cast<uint8_t>(extra);
                palette[static_cast<size_t>(extra++)] = {v, v, v, 0};
            }
        }
    }

    // The palette entry nearest to (r, g, b) in Euclidean distance.
    uint8_t Nearest(int r, int g, int b) const {
        const int qr = cubeLevel[static_cast<size_t>(r)], qg = cubeLevel[static_cast<size_t>(g)],
                  qb = cubeLevel[static_cast<size_t>(b)];
        const int dr = r - qr * kCubeStep, dg = g - qg * kCubeStep, db = b - qb * kCubeStep;
        const int cubeDistance = dr * dr + dg * dg + db * db;
        const int t = greyStep[static_cast<size_t>(r + g + b)];
        const int v = greyValue[static_cast<size_t>(t)];
        const int greyDistance = (r - v) * (r - v) + (g - v) * (g - v) + (b - v) * (b - v);
        return greyDistance < cubeDistance ? greyIndex[static_cast<size_t>(t)]
                                           : static_cast<uint8_t>(qr * 36 + qg * 6 + qb);
    }
};

const Rainbow& TheRainbow() {
    static const Rainbow rainbow;
    return rainbow;
}

// Source and target of a reduction: both allocated, the same size, the target 8-bit.
int CheckReduction(const imgdes* src, const imgdes* dst) {
    if (CheckImage(src) != IL_OK || CheckImage(dst) != IL_OK) return IL_BAD_DATA;
    if (ImageBits(dst) != 8) return IL_BAD_BPP;
    if (ImageWidth(src) != ImageWidth(dst) || ImageHeight(src) != ImageHeight(dst)) return IL_BAD_DATA;
    return IL_OK;
}

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Floyd-Steinberg error diffusion, serpentine: rows alternate direction so the error
// does not drift one way. Errors are kept in sixteenths, per channel, for this row and
// the next; each buffer has one spare pixel at either end.
class Diffuser {
public:
    explicit Diffuser(uint32_t width) : width_(width), current_((width + 2) * 3), next_((width + 2) * 3) {}

    // bgr: the source row; out: the row of palette indexes.
    void Row(const uint8_t* bgr, uint8_t* out, bool leftToRight, const Rainbow& rainbow) {
        std::fill(next_.begin(), next_.end(), 0);
        const int dir = leftToRight ? 1 : -1;
        int x = leftToRight ? 0 : static_cast<int>(width_) - 1;
        for (uint32_t i = 0; i < width_; ++i, x += dir) {
            const size_t here = static_cast<size_t>(x + 1) * 3;
            int want[3];
            for (int c = 0; c < 3; ++c) want[c] = Clamp255(bgr[x * 3 + c] + ((current_[here + c] + 8) >> 4));
            const uint8_t index = rainbow.Nearest(want[2], want[1], want[0]);
            out[x] = index;
            const RGBQUAD& got = rainbow.palette[index];
            const int error[3] = {want[0] - got.rgbBlue, want[1] - got.rgbGreen, want[2] - got.rgbRed};
            const size_t ahead = here + static_cast<size_t>(dir * 3), behind = here - static_cast<size_t>(dir * 3);
            for (int c = 0; c < 3; ++c) {
                current_[ahead + c] += error[c] * 7;
                next_[behind + c] += error[c] * 3;
                next_[here + c] += error[c] * 5;
                next_[ahead + c] += error[c];
            }
        }
        current_.swap(next_);
    }

private:
    uint32_t width_;
    std::vector<int32_t> current_, next_;
};

void SetRainbowPalette(imgdes* img) {
    std::copy(TheRainbow().palette.begin(), TheRainbow().palette.end(), img->palette);
}

void SetGreyPalette(imgdes* img) {
    for (int i = 0; i < 256; ++i) img->palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
}

// Rec. 601 luma, rounded: 0.299 R + 0.587 G + 0.114 B.
inline uint8_t Luma(int r, int g, int b) { return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000); }

}  // namespace
}  // namespace imagelib

// Mode 0 maps each pixel to its nearest entry; mode 1 diffuses the error (Floyd-Steinberg).
int colorscatter(const imgdes* src, imgdes* dst, int mode) {
    using namespace imagelib;
    if (int rc = CheckReduction(src, dst); rc != IL_OK) return rc;
    if (mode != 0 && mode != 1) return IL_BAD_DATA;
    const Rainbow& rainbow = TheRainbow();
    const uint32_t width = static_cast<uint32_t>(ImageWidth(src)), height = static_cast<uint32_t>(ImageHeight(src));
    // Palette sources (possibly dst itself) are expanded a row at a time before it is written.
    std::vector<uint8_t> expanded(ImageBits(src) == 24 ? 0 : static_cast<size_t>(width) * 3);
    Diffuser diffuser(width);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* bgr = ImageRow(src, y);
        if (!expanded.empty()) {
            ExpandRowToBgr(src, y, expanded.data());
            bgr = expanded.data();
        }
        uint8_t* out = ImageRow(dst, y);
        if (mode == 1) {
            diffuser.Row(bgr, out, y % 2 == 0, rainbow);
        } else {
            for (uint32_t x = 0; x < width; ++x, bgr += 3) out[x] = rainbow.Nearest(bgr[2], bgr[1], bgr[0]);
        }
    }
    SetRainbowPalette(dst);
    return IL_OK;
}

int rainbowpalette(imgdes* dst) {
    using namespace imagelib;
    if (int rc = CheckImage(dst); rc != IL_OK) return rc;
    if (ImageBits(dst) != 8) return IL_BAD_BPP;
    SetRainbowPalette(dst);
    return IL_OK;
}

int colortogray(const imgdes* src, imgdes* dst) {
    using namespace imagelib;
    if (int rc = CheckReduction(src, dst); rc != IL_OK) return rc;
    const uint32_t width = static_cast<uint32_t>(ImageWidth(src)), height = static_cast<uint32_t>(ImageHeight(src));
    if (ImageBits(src) == 24) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* in = ImageRow(src, y);
            uint8_t* out = ImageRow(dst, y);
            for (uint32_t x = 0; x < width; ++x, in += 3) out[x] = Luma(in[2], in[1], in[0]);
        }
    } else {
        // Through the grey value of each colour-table entry, which also works in place.
        std::array<uint8_t, 256> grey{};
        for (int i = 0; i < src->colors && i < 256; ++i)
            grey[static_cast<size_t>(i)] = Luma(src->palette[i].rgbRed, src->palette[i].rgbGreen, src->palette[i].rgbBlue);
        const int bits = ImageBits(src);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* in = ImageRow(src, y);
            uint8_t* out = ImageRow(dst, y);
            for (uint32_t x = 0; x < width; ++x) out[x] = grey[PixelIndex(in, x, bits)];
        }
    }
    SetGreyPalette(dst);
    return IL_OK;
}
