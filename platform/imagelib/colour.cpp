// Colour reduction to 8 bits: the fixed rainbow palette with error diffusion, and grey.
//
// The rainbow palette is a 6x6x6 colour cube (levels 0, 51, ..., 255; entry
// 36 r + 6 g + b) followed by 40 greys that lie between the cube's six greys, so that
// neutral tones get a ramp of 46 evenly spaced levels. A uniform cube treats every hue
// alike and lets the nearest entry be found by arithmetic; the extra greys go where
// dithering noise shows most (skies, skin, scanned paper). The nearest entry is the closer
// of the nearest cube colour and the nearest grey, which is exact for the union of both;
// the grey is only looked for near the grey axis, so most pixels take three small table
// lookups and a little arithmetic.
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

// A channel value with diffused error added lies in -255..510; the tables that map it are
// indexed from kWantOffset below zero.
constexpr int kWantOffset = 512;
constexpr size_t kWantRange = 3 * 512;

struct Rainbow {
    std::array<RGBQUAD, 256> palette{};
    std::array<uint8_t, kWantRange> clamped{};    // value clamped to 0..255
    std::array<uint8_t, kWantRange> cubeLevel{};  // nearest cube level of the clamped value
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
        for (size_t i = 0; i < kWantRange; ++i) {
            const int v = std::clamp(static_cast<int>(i) - kWantOffset, 0, 255);
            clamped[i] = static_cast<uint8_t>(v);
            cubeLevel[i] = static_cast<uint8_t>((v + kCubeStep / 2) / kCubeStep);
        }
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

    struct Choice {
        uint8_t index;
        int r, g, b;  // the entry's colour
    };

    // The palette entry nearest to (r, g, b) in Euclidean distance; each channel is given
    // unclamped (with kWantOffset added) and the entry is the one nearest to the clamped
    // colour, which it returns too.
    Choice Nearest(size_t wr, size_t wg, size_t wb, int& r, int& g, int& b) const {
        r = clamped[wr], g = clamped[wg], b = clamped[wb];
        const int qr = cubeLevel[wr], qg = cubeLevel[wg], qb = cubeLevel[wb];
        const int cr = qr * kCubeStep, cg = qg * kCubeStep, cb = qb * kCubeStep;
        const int cubeDistance = (r - cr) * (r - cr) + (g - cg) * (g - cg) + (b - cb) * (b - cb);
        // No grey is nearer than the colour's distance from the grey axis; three times its
        // square is 3 (r^2 + g^2 + b^2) - (r + g + b)^2.
        const int sum = r + g + b;
        if (3 * (r * r + g * g + b * b) - sum * sum < 3 * cubeDistance) {
            const int t = greyStep[static_cast<size_t>(sum)];
            const int v = greyValue[static_cast<size_t>(t)];
            const int greyDistance = (r - v) * (r - v) + (g - v) * (g - v) + (b - v) * (b - v);
            if (greyDistance < cubeDistance) return {greyIndex[static_cast<size_t>(t)], v, v, v};
        }
        return {static_cast<uint8_t>(qr * 36 + qg * 6 + qb), cr, cg, cb};
    }
    Choice Nearest(int r, int g, int b) const {
        return Nearest(static_cast<size_t>(r + kWantOffset), static_cast<size_t>(g + kWantOffset),
                       static_cast<size_t>(b + kWantOffset), r, g, b);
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

// Floyd-Steinberg error diffusion, serpentine: rows alternate direction so the error
// does not drift one way. Errors are kept in sixteenths, per channel: the share for the
// next pixel in a register (it is on the critical path from pixel to pixel), the shares
// for the row below in a buffer with one spare pixel at either end.
class Diffuser {
public:
    explicit Diffuser(uint32_t width) : width_(width), current_((width + 2) * 3), next_((width + 2) * 3) {}

    // bgr: the source row; out: the row of palette indexes.
    void Row(const uint8_t* bgr, uint8_t* out, bool leftToRight, const Rainbow& rainbow) {
        std::fill(next_.begin(), next_.end(), 0);
        if (leftToRight)
            Pass<1>(bgr, out, rainbow);
        else
            Pass<-1>(bgr + (width_ - 1) * 3, out + width_ - 1, rainbow);
        current_.swap(next_);
    }

private:
    // One row in direction Dir from the pixel at bgr/out; the direction is fixed at compile
    // time so that the loop walks plain pointers.
    template <int Dir>
    void Pass(const uint8_t* bgr, uint8_t* out, const Rainbow& rainbow) {
        constexpr ptrdiff_t step = Dir * 3;
        const ptrdiff_t start = Dir > 0 ? 3 : static_cast<ptrdiff_t>(width_) * 3;
        const int32_t* above = current_.data() + start;
        int32_t* below = next_.data() + start;
        int carryB = 0, carryG = 0, carryR = 0;
        for (uint32_t i = 0; i < width_; ++i, bgr += step, out += Dir, above += step, below += step) {
            int r, g, b;
            const Rainbow::Choice got = rainbow.Nearest(Want(bgr[2], above[2], carryR), Want(bgr[1], above[1], carryG),
                                                        Want(bgr[0], above[0], carryB), r, g, b);
            *out = got.index;
            carryB = Spread<step>(below, b - got.b);
            carryG = Spread<step>(below + 1, g - got.g);
            carryR = Spread<step>(below + 2, r - got.r);
        }
    }

    // A source value with the error diffused to it, as an index of the channel tables.
    static size_t Want(uint8_t value, int32_t fromAbove, int carry) {
        return static_cast<size_t>(value + ((fromAbove + carry + 8) >> 4) + kWantOffset);
    }

    // 3/16, 5/16 and 1/16 of the error to the row below; returns the 7/16 for the next pixel.
    template <ptrdiff_t Step>
    static int Spread(int32_t* below, int error) {
        below[-Step] += error * 3;
        below[0] += error * 5;
        below[Step] += error;
        return error * 7;
    }

    uint32_t width_;
    std::vector<int32_t> current_, next_;
};

void SetRainbowPalette(imgdes* img) {
    std::copy(TheRainbow().palette.begin(), TheRainbow().palette.end(), img->palette);
}

void SetGreyPalette(imgdes* img) {
    for (int i = 0; i < 256; ++i) img->palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
}

// Mode 0 maps each pixel to its nearest entry; mode 1 diffuses the error (Floyd-Steinberg).
int Scatter(const imgdes* src, imgdes* dst, int mode) {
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
            for (uint32_t x = 0; x < width; ++x, bgr += 3) out[x] = rainbow.Nearest(bgr[2], bgr[1], bgr[0]).index;
        }
    }
    SetRainbowPalette(dst);
    return IL_OK;
}

}  // namespace
}  // namespace imagelib

// The row buffers of the scattering are the only allocations of the colour functions;
// running out of memory for them gives IL_NO_MEMORY.
int colorscatter(const imgdes* src, imgdes* dst, int mode) {
    return imagelib::Guarded(IL_BAD_DATA, [&] { return imagelib::Scatter(src, dst, mode); });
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
