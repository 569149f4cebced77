// Colour reduction to 8 bits: the fixed rainbow palette with error diffusion, and grey.
//
// The rainbow palette is a 6x6x6 colour cube (levels 0, 51, ..., 255; entry
// 36 r + 6 g + b) followed by 40 greys that lie between the cube's six greys, so that
// neutral tones get a ramp of 46 evenly spaced levels. A uniform cube treats every hue
// alike and lets the nearest entry be found by arithmetic; the extra greys go where
// dithering noise shows most (skies, skin, scanned paper). The nearest entry is the closer
// of the nearest cube colour and the nearest grey, which is exact for the union of both.
// Both are read from small tables, and the grey only looked for near the grey axis, so
// that the error diffusion, which cannot start a pixel before the one before it is done,
// has a short path from pixel to pixel.
#include <algorithm>
#include <array>
#include <memory>
#include <new>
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

// A channel value with diffused error added lies in -255..510; the table that maps it is
// indexed from kWantOffset below zero.
constexpr int kWantOffset = 512;
constexpr size_t kWantRange = 3 * 512;

// The nearest cube colour is at most 25 from a colour in every channel, so a grey nearer
// than it lies within 3 * 25^2 in squared distance; the colour's two channels farthest
// apart are alone at least (max - min)^2 / 2 from any grey. A colour whose channels are
// further apart than this can only take a cube colour.
constexpr int kGreyReach = 61;

// A channel value with diffused error added: clamped, and against its nearest cube level.
// Eight bytes, so that one scaled load reads it.
struct alignas(8) ChannelFit {
    uint8_t value;       // clamped to 0..255
    uint8_t level;       // the nearest cube level, 0..5
    int8_t error;        // the value less the level's value
    int16_t nextShare;   // 7 times the error: its 7/16 for the next pixel, in sixteenths
    // value^2 - error^2: a grey v is nearer than the cube colour when the GreyFit's bias
    // and the three channels' terms add up below zero, since the difference of the squared
    // distances is sum (c - v)^2 - sum error^2 = 3 v^2 - 2 v (r + g + b) + sum (c^2 - error^2).
    uint16_t greyTerm;
};

// By r + g + b of a clamped colour: the grey of the ramp nearest to its mean.
struct GreyFit {
    int32_t bias;  // 3 v^2 - 2 v (r + g + b)
    uint8_t value;
    uint8_t index;
};

struct Rainbow {
    std::array<RGBQUAD, 256> palette{};
    std::array<ChannelFit, kWantRange> channel{};
    std::array<GreyFit, 3 * 255 + 1> grey{};

    Rainbow() {
        for (int r = 0; r < kCubeLevels; ++r)
            for (int g = 0; g < kCubeLevels; ++g)
                for (int b = 0; b < kCubeLevels; ++b)
                    palette[static_cast<size_t>(r * 36 + g * 6 + b)] = {
                        static_cast<uint8_t>(b * kCubeStep), static_cast<uint8_t>(g * kCubeStep),
                        static_cast<uint8_t>(r * kCubeStep), 0};
        for (size_t i = 0; i < kWantRange; ++i) {
            const int v = std::clamp(static_cast<int>(i) - kWantOffset, 0, 255);
            const int level = (v + kCubeStep / 2) / kCubeStep, error = v - level * kCubeStep;
            channel[i] = {static_cast<uint8_t>(v), static_cast<uint8_t>(level), static_cast<int8_t>(error),
                          static_cast<int16_t>(7 * error), static_cast<uint16_t>(v * v - error * error)};
        }
        // The ramp's greys; those on the cube's grey axis are the cube's own entries.
        const int last = kGreyLevels - 1;
        std::array<uint8_t, kGreyLevels> greyValue{}, greyIndex{};
        int extra = kCubeEntries;
        for (int t = 0; t < kGreyLevels; ++t) {
            const uint8_t v = static_cast<uint8_t>((t * 255 + last / 2) / last);
            greyValue[static_cast<size_t>(t)] = v;
            if (t % (kGreysBetween + 1) == 0) {
                const int level = t / (kGreysBetween + 1);
                greyIndex[static_cast<size_t>(t)] = static_cast<uint8_t>(level * 36 + level * 6 + level);
            } else {
                greyIndex[static_cast<size_t>(t)] = static_cast<uint8_t>(extra);
                palette[static_cast<size_t>(extra++)] = {v, v, v, 0};
            }
        }
        for (int sum = 0; sum <= 3 * 255; ++sum) {
            const size_t t = static_cast<size_t>((sum * last + 3 * 255 / 2) / (3 * 255));
            const int v = greyValue[t];
            grey[static_cast<size_t>(sum)] = {3 * v * v - 2 * v * sum, greyValue[t], greyIndex[t]};
        }
    }

    struct Choice {
        uint8_t index;
        int error[3];      // B, G, R: the colour less the entry's colour
        int nextShare[3];  // 7 times each error
    };

    // The palette entry nearest in Euclidean distance to the colour whose channels, with
    // diffused error added, index the channel table.
    Choice Nearest(size_t wantB, size_t wantG, size_t wantR) const {
        const ChannelFit &b = channel[wantB], &g = channel[wantG], &r = channel[wantR];
        if (std::max({b.value, g.value, r.value}) - std::min({b.value, g.value, r.value}) <= kGreyReach)
            return NearestNearGrey(b, g, r);
        return {CubeIndex(b, g, r), {b.error, g.error, r.error}, {b.nextShare, g.nextShare, r.nextShare}};
    }

private:
    static uint8_t CubeIndex(const ChannelFit& b, const ChannelFit& g, const ChannelFit& r) {
        return static_cast<uint8_t>(r.level * 36 + g.level * 6 + b.level);
    }

    // The nearer of the cube colour and the grey, without branches (near the grey axis
    // either may be nearer from pixel to pixel), through a mask of all ones for the grey.
    Choice NearestNearGrey(const ChannelFit& b, const ChannelFit& g, const ChannelFit& r) const {
        const GreyFit near = grey[static_cast<size_t>(b.value + g.value + r.value)];
        const int isGrey = (near.bias + b.greyTerm + g.greyTerm + r.greyTerm) >> 31;
        const auto pick = [isGrey](int cubeValue, int greyValue) { return cubeValue + ((greyValue - cubeValue) & isGrey); };
        const int eb = b.value - near.value, eg = g.value - near.value, er = r.value - near.value;
        return {static_cast<uint8_t>(pick(CubeIndex(b, g, r), near.index)),
                {pick(b.error, eb), pick(g.error, eg), pick(r.error, er)},
                {pick(b.nextShare, 7 * eb), pick(g.nextShare, 7 * eg), pick(r.nextShare, 7 * er)}};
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
// does not drift one way. Errors are kept in sixteenths, per channel. Each pixel passes
// 7/16 of its error to the next pixel, which cannot start before it; that share stays in
// a register. The rest goes to the row below, which starts only when this row is done:
// each pixel's error is kept in a row of errors, and before a stretch of the next row is
// reduced, what every pixel of it receives from the three above it is added to its value
// in one pass that the compiler vectorises. The one pass from pixel to pixel then only
// adds the carried share, shifts and looks up. A picture of one row keeps no errors.
class Diffuser {
public:
    Diffuser(uint32_t width, uint32_t height) : width_(width) {
        if (height > 1) {
            const size_t places = (static_cast<size_t>(width) + 2) * 3;  // a spare pixel at either end
            before_.reset(new int16_t[places]());
            errors_.reset(new int16_t[places]());
        }
    }

    // bgr: the source row; out: the row of palette indexes.
    void Row(const uint8_t* bgr, uint8_t* out, bool leftToRight, const Rainbow& rainbow) {
        int carry[3] = {};
        for (uint32_t done = 0; done < width_;) {
            const uint32_t count = std::min(width_ - done, kStretch);
            const uint32_t first = leftToRight ? done : width_ - done - count;
            if (leftToRight) Stretch<1>(bgr, out, first, count, carry, rainbow);
            else Stretch<-1>(bgr, out, first, count, carry, rainbow);
            done += count;
        }
        before_.swap(errors_);
    }

private:
    static constexpr uint32_t kStretch = 512;
    // The channel table's index in sixteenths: its offset, and a half for rounding.
    static constexpr int kWantBase = kWantOffset * 16 + 8;

    // Pixels first to first + count of the row, taken in direction Dir.
    template <int Dir>
    void Stretch(const uint8_t* bgr, uint8_t* out, uint32_t first, uint32_t count, int carry[3],
                 const Rainbow& rainbow) {
        const size_t begin = static_cast<size_t>(first) * 3, values = static_cast<size_t>(count) * 3;
        if (before_) {
            // The row above went the other way: its pixel behind this one's place gave 3/16
            // of its error, the one above 5/16 and the one ahead 1/16.
            constexpr ptrdiff_t step = Dir * 3;
            const int16_t* above = before_.get() + 3 + begin;
            for (size_t i = 0; i < values; ++i)
                want_[i] = static_cast<int16_t>(bgr[begin + i] * 16 + kWantBase + 3 * above[i - step] + 5 * above[i] +
                                                above[i + step]);
        } else {
            for (size_t i = 0; i < values; ++i) want_[i] = static_cast<int16_t>(bgr[begin + i] * 16 + kWantBase);
        }
        const size_t start = Dir > 0 ? 0 : values - 3;
        const int16_t* want = want_ + start;
        int16_t* error = errors_ ? errors_.get() + 3 + begin + start : nullptr;
        uint8_t* index = out + first + (Dir > 0 ? 0 : count - 1);
        int carryB = carry[0], carryG = carry[1], carryR = carry[2];  // in registers, whatever the rows alias
        for (uint32_t i = 0; i < count; ++i, want += Dir * 3, index += Dir) {
            const Rainbow::Choice got =
                rainbow.Nearest(Index(want[0], carryB), Index(want[1], carryG), Index(want[2], carryR));
            *index = got.index;
            carryB = got.nextShare[0], carryG = got.nextShare[1], carryR = got.nextShare[2];
            if (error) {
                error[0] = static_cast<int16_t>(got.error[0]);
                error[1] = static_cast<int16_t>(got.error[1]);
                error[2] = static_cast<int16_t>(got.error[2]);
                error += Dir * 3;
            }
        }
        carry[0] = carryB, carry[1] = carryG, carry[2] = carryR;
    }

    static size_t Index(int16_t want, int carry) { return static_cast<unsigned>(want + carry) >> 4; }

    uint32_t width_;
    std::unique_ptr<int16_t[]> before_, errors_;  // the errors of the row above and of this row
    int16_t want_[kStretch * 3];                  // a stretch's values with the errors from above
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
    Diffuser diffuser(width, mode == 1 ? height : 1);  // mapping alone keeps no errors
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
            for (uint32_t x = 0; x < width; ++x, bgr += 3)
                out[x] = rainbow.Nearest(bgr[0] + kWantOffset, bgr[1] + kWantOffset, bgr[2] + kWantOffset).index;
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
