// Colour reduction to 8 bits: the fixed rainbow palette with error diffusion, and grey.
//
// The rainbow palette is a 6x6x6 colour cube (levels 0, 51, ..., 255; entry
// 36 r + 6 g + b) followed by 40 greys that lie between the cube's six greys, so that
// neutral tones get a ramp of 46 evenly spaced levels. A uniform cube treats every hue
// alike and lets the nearest entry be found by arithmetic; the extra greys go where
// dithering noise shows most (skies, skin, scanned paper). The nearest entry is the closer
// of the nearest cube colour and the nearest grey, which is exact for the union of both.
// Both are read from small tables, and the work for a pixel is done on its three channels
// at once, side by side in one machine word, so that the error diffusion, which cannot
// start a pixel before the one before it is done, has a short path from pixel to pixel.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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

// Lanes: a pixel's B, G and R side by side in one 64-bit word, 16 bits each from bit 0,
// and a fourth lane above them. Every lane holds a value of 0 to 65535, so words add and
// subtract lane by lane as long as each lane's result stays in that range; rows of
// lanes in memory are rows of int16_t B, G, R, read and written through the word.
static_assert(std::endian::native == std::endian::little, "lanes are read from memory in little-endian order");
constexpr uint64_t Lanes(uint64_t b, uint64_t g, uint64_t r, uint64_t fourth = 0) {
    return b | g << 16 | r << 32 | fourth << 48;
}
constexpr uint64_t EachLane(uint64_t v) { return Lanes(v, v, v); }

// A channel value with diffused error added lies in -255..510 (its error and the ones it
// receives are each at most 255 away from zero, and add up to at most one whole error);
// the table that maps it is indexed from kWantOffset below zero, in sixteenths.
constexpr int kWantOffset = 512;
constexpr size_t kWantRange = 3 * 512;

// Errors are kept with this added, so that no lane goes below zero.
constexpr int kErrorBias = 256;

// A channel value with diffused error added, clamped, and against its nearest cube level:
// what the nearest entry is found from. Sixteen bytes, so that a lane of sixteenths is
// the byte offset of its entry.
struct ChannelFit {
    // Three fields that add up over the three channels without overflowing into each other:
    //  bits 0-9: the clamped value, to find the nearest grey by r + g + b;
    //  bits 10-17: the cube level times the channel's weight in the cube index;
    //  bits 45-63: value^2 - error^2 (the error: the value less the level's value). A grey v
    //  is nearer than the cube colour when the grey's bias and this field's sum add up
    //  below zero, since the difference of the squared distances is
    //  sum (c - v)^2 - sum error^2 = 3 v^2 - 2 v (r + g + b) + sum (c^2 - error^2).
    //  That sum lies between -3 * 26^2 and 3 * 255^2, so that with the bias added in the
    //  same bits, the word's sign bit tells.
    uint64_t key;
    uint64_t value;  // the clamped value in the channel's lane
};
constexpr int kIndexShift = 10, kGreyTermShift = 45;
constexpr uint64_t kSumMask = (1u << kIndexShift) - 1;

// A palette entry as lanes: kErrorBias less its colour, and its index in the fourth lane.
// Added to a colour's value lanes, it gives the error of taking the entry and the index.
constexpr uint64_t EntryLanes(int index, int b, int g, int r) {
    return EachLane(kErrorBias) - Lanes(static_cast<uint64_t>(b), static_cast<uint64_t>(g), static_cast<uint64_t>(r)) +
           Lanes(0, 0, 0, static_cast<uint64_t>(index));
}

struct Rainbow {
    std::array<RGBQUAD, 256> palette{};
    std::array<std::array<ChannelFit, kWantRange>, 3> channel{};  // B, G, R
    std::array<uint64_t, kCubeEntries> cube{};                    // EntryLanes by cube index
    // By r + g + b of a clamped colour, the grey of the ramp nearest to its mean: its bias
    // 3 v^2 - 2 v (r + g + b) in the bits of the key's last field, and its EntryLanes.
    std::array<uint64_t, 3 * 255 + 1> greyBias{};
    std::array<uint64_t, 3 * 255 + 1> grey{};

    Rainbow() {
        for (int r = 0; r < kCubeLevels; ++r)
            for (int g = 0; g < kCubeLevels; ++g)
                for (int b = 0; b < kCubeLevels; ++b) {
                    const int index = r * 36 + g * 6 + b;
                    palette[static_cast<size_t>(index)] = {static_cast<uint8_t>(b * kCubeStep), static_cast<uint8_t>(g * kCubeStep),
                                                           static_cast<uint8_t>(r * kCubeStep), 0};
                    cube[static_cast<size_t>(index)] = EntryLanes(index, b * kCubeStep, g * kCubeStep, r * kCubeStep);
                }
        constexpr int weight[3] = {1, kCubeLevels, kCubeLevels * kCubeLevels};
        for (size_t c = 0; c < 3; ++c)
            for (size_t i = 0; i < kWantRange; ++i) {
                const int v = std::clamp(static_cast<int>(i) - kWantOffset, 0, 255);
                const int level = (v + kCubeStep / 2) / kCubeStep, error = v - level * kCubeStep;
                channel[c][i] = {static_cast<uint64_t>(v) | static_cast<uint64_t>(level * weight[c]) << kIndexShift |
                                     static_cast<uint64_t>(v * v - error * error) << kGreyTermShift,
                                 static_cast<uint64_t>(v) << (16 * c)};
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
            greyBias[static_cast<size_t>(sum)] = static_cast<uint64_t>(static_cast<int64_t>(3 * v * v - 2 * v * sum))
                                                 << kGreyTermShift;
            grey[static_cast<size_t>(sum)] = EntryLanes(greyIndex[t], v, v, v);
        }
    }

    // The palette entry nearest in Euclidean distance to the colour whose lanes, with
    // diffused error added, index the channel tables in sixteenths (the fourth lane is
    // ignored): the colour less the entry's colour plus kErrorBias, and the entry's
    // index in the fourth lane. The nearer of the cube colour and the grey is chosen by a
    // mask: near the grey axis either may be nearer from pixel to pixel, so that a branch
    // on it would often be mispredicted, and away from it the grey is never nearer.
    uint64_t Nearest(uint64_t want) const {
        const ChannelFit& b = channel[0][want >> 4 & 0xFFF];
        const ChannelFit& g = channel[1][want >> 20 & 0xFFF];
        const ChannelFit& r = channel[2][want >> 36 & 0xFFF];
        const uint64_t key = b.key + g.key + r.key, value = b.value + g.value + r.value;
        const size_t sum = key & kSumMask;
        const uint64_t isGrey = static_cast<uint64_t>(static_cast<int64_t>(key + greyBias[sum]) >> 63);
        const uint64_t nearestCube = cube[static_cast<uint8_t>(key >> kIndexShift)];
        return value + (nearestCube ^ ((nearestCube ^ grey[sum]) & isGrey));
    }

    static uint8_t IndexOf(uint64_t nearest) { return static_cast<uint8_t>(nearest >> 48); }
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
// does not drift one way. What a pixel receives is kept in sixteenths, per channel. Each
// pixel passes 7/16 of its error to the next pixel, which cannot start before it; that
// share stays in a register. The rest goes to the row below, which starts only when this
// row is done: each pixel's error is kept in a row of errors, and before a stretch of the
// next row is reduced, what every pixel of it receives from the three above it is added
// to its value in one pass that the compiler vectorises. The one pass from pixel to pixel
// then only adds the carried share and looks up.
//
// That pass is still a chain, each pixel waiting for the one before it. So a tall picture
// is reduced in bands of rows, each band as a picture of its own, and the bands side by
// side: a row of every band at a time, a pixel of every band in one step, so that the
// processor overlaps the bands' chains. A band that started cold at its top row would
// show a line there: a row that takes no error from above is off in tone, which at the
// top of a picture goes unseen but not inside it. So each band but the first starts a
// few rows higher, on rows of the band above that it reduces only to settle its errors
// (see Diffuse). The bands are fixed by the picture's height alone, so the result does
// not depend on the machine.
constexpr int kBands = 4;
constexpr uint32_t kLeastBandRows = 32;  // a shorter picture is one band: few seams in few rows
constexpr uint32_t kLeadRows = 8;        // rows a band reduces above its own

int BandsFor(uint32_t height) { return height >= kBands * kLeastBandRows ? kBands : 1; }

// A band's rows at one step: the source row (B, G, R) and the row of palette indexes.
struct BandRow {
    const uint8_t* bgr;
    uint8_t* out;
};

class Diffuser {
public:
    // keepErrors: whether a band has a row below its rows to pass errors to.
    Diffuser(uint32_t width, int bands, bool keepErrors) : width_(width), bands_(static_cast<size_t>(bands)) {
        if (!keepErrors) return;
        const size_t places = (static_cast<size_t>(width) + 2) * 3;  // a spare pixel at either end
        for (Band& band : bands_) {
            band.before.reset(new int16_t[places]);
            band.errors.reset(new int16_t[places]);
            std::fill_n(band.before.get(), places, kErrorBias);  // no error
            std::fill_n(band.errors.get(), places, kErrorBias);
        }
    }

    // Reduces the next row of each of the first `count` bands, all in one direction.
    void Rows(int count, const BandRow* rows, bool leftToRight, const Rainbow& rainbow) {
        if (count == kBands) {
            Lockstep<kBands>(0, rows, leftToRight, rainbow);
        } else {
            for (int band = 0; band < count; ++band) Lockstep<1>(band, rows + band, leftToRight, rainbow);
        }
    }

private:
    static constexpr uint32_t kStretch = 512;
    // The channel tables' index in sixteenths: its offset and a half for rounding, less the
    // biases of the carried error (7 times) and of the three errors from above (3 + 5 + 1).
    static constexpr int kWantBase = kWantOffset * 16 + 8 - 16 * kErrorBias;
    static constexpr uint64_t kNoCarry = EachLane(7 * kErrorBias);

    struct Band {
        std::unique_ptr<int16_t[]> before, errors;  // the errors of the row above and of this row
        uint64_t carry = kNoCarry;                  // 7 times the last error, for the next pixel
    };

    // The rows of bands first to first + N, stretch by stretch.
    template <int N>
    void Lockstep(int first, const BandRow* rows, bool leftToRight, const Rainbow& rainbow) {
        for (int b = 0; b < N; ++b) bands_[static_cast<size_t>(first + b)].carry = kNoCarry;
        for (uint32_t done = 0; done < width_;) {
            const uint32_t count = std::min(width_ - done, kStretch);
            const uint32_t from = leftToRight ? done : width_ - done - count;
            if (leftToRight) Stretch<N, 1>(first, rows, from, count, rainbow);
            else Stretch<N, -1>(first, rows, from, count, rainbow);
            done += count;
        }
        const size_t last = (static_cast<size_t>(width_) + 1) * 3;  // the spare pixel at the end
        for (int b = 0; b < N; ++b) {
            Band& band = bands_[static_cast<size_t>(first + b)];
            if (!band.errors) continue;
            std::fill_n(band.errors.get(), 3, kErrorBias);
            std::fill_n(band.errors.get() + last, 3, kErrorBias);
            band.before.swap(band.errors);
        }
    }

    // Pixels from to from + count of each band's row, taken in direction Dir.
    template <int N, int Dir>
    void Stretch(int first, const BandRow* rows, uint32_t from, uint32_t count, const Rainbow& rainbow) {
        const size_t begin = static_cast<size_t>(from) * 3, values = static_cast<size_t>(count) * 3;
        Band* band[N];
        uint64_t carry[N];  // in registers, whatever the rows alias
        int16_t* errors[N];
        uint8_t* out[N];
        for (int b = 0; b < N; ++b) {
            band[b] = &bands_[static_cast<size_t>(first + b)];
            carry[b] = band[b]->carry;
            AddErrorsFromAbove(rows[b].bgr + begin, band[b]->before.get(), begin, values, Dir * 3, want_[b]);
            errors[b] = band[b]->errors ? band[b]->errors.get() + 3 + begin : unkept_ + 1;
            out[b] = rows[b].out + from;
        }
        size_t at = Dir > 0 ? 0 : count - 1;
        for (uint32_t i = 0; i < count; ++i, at += Dir) {
#pragma GCC unroll 4
            for (int b = 0; b < N; ++b) {
                uint64_t want;
                std::memcpy(&want, want_[b] + at * 3, sizeof want);
                const uint64_t got = rainbow.Nearest(want + carry[b]);
                out[b][at] = Rainbow::IndexOf(got);
                StoreError<Dir>(errors[b] + at * 3, got);
                carry[b] = 7 * got;  // the fourth lane is ignored
            }
        }
        for (int b = 0; b < N; ++b) band[b]->carry = carry[b];
    }

    // want: the stretch's values in sixteenths with what the row above (errors of the
    // picture's width, or none) passes down. That row went the other way: its pixel behind
    // this one's place gave 3/16 of its error, the one above 5/16 and the one ahead 1/16.
    // step: 3 when this row goes left to right, -3 when it goes the other way.
    ON_WIDEST_VECTORS static void AddErrorsFromAbove(const uint8_t* bgr, const int16_t* before, size_t begin, size_t values,
                                                     ptrdiff_t step, int16_t* want) {
        if (before) {
            const int16_t* above = before + 3 + begin;
            for (size_t i = 0; i < values; ++i)
                want[i] = static_cast<int16_t>(bgr[i] * 16 + kWantBase + 3 * above[i - step] + 5 * above[i] + above[i + step]);
        } else {
            for (size_t i = 0; i < values; ++i) want[i] = static_cast<int16_t>(bgr[i] * 16 + kWantBase + 9 * kErrorBias);
        }
    }

    // Writes a pixel's three error lanes as one word: the fourth lane falls on the place
    // of the next pixel in direction Dir, which is written after it, or on the spare pixel
    // at the row's end, which Lockstep sets back.
    template <int Dir>
    static void StoreError(int16_t* at, uint64_t error) {
        if (Dir > 0) std::memcpy(at, &error, sizeof error);
        else {
            const uint64_t shifted = error << 16;
            std::memcpy(at - 1, &shifted, sizeof shifted);
        }
    }

    uint32_t width_;
    std::vector<Band> bands_;
    // A stretch of each band's values with the errors from above, and a spare place at the
    // end, which a pixel's word reads.
    int16_t want_[kBands][kStretch * 3 + 1]{};
    // The errors of a row that has no row below, with a spare place either side.
    int16_t unkept_[kStretch * 3 + 2]{};
};

void SetRainbowPalette(imgdes* img) {
    std::copy(TheRainbow().palette.begin(), TheRainbow().palette.end(), img->palette);
}

void SetGreyPalette(imgdes* img) {
    for (int i = 0; i < 256; ++i) img->palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
}

// A source row as B, G, R: a true-colour row itself, any other expanded into `expanded`.
const uint8_t* BgrRow(const imgdes* src, uint32_t y, uint8_t* expanded) {
    if (ImageBits(src) == 24) return ImageRow(src, y);
    ExpandRowToBgr(src, y, expanded);
    return expanded;
}

// Error diffusion over the picture's bands. Each band but the first starts kLeadRows
// above its own rows, on the last rows of the band above, and keeps none of what it makes
// of them: its first own row then takes errors from above as any row does, and only their
// pattern, not their tone, differs from the band above's. Every band takes the same
// number of steps, the first ones a step more where the rows do not divide. Every source
// row of a step is read before any target row is written, and a band reads the rows it
// leads in with before the band above writes them, so a palette source may be its own
// target.
void Diffuse(const imgdes* src, imgdes* dst, const Rainbow& rainbow) {
    const uint32_t width = static_cast<uint32_t>(ImageWidth(src)), height = static_cast<uint32_t>(ImageHeight(src));
    const int bands = BandsFor(height);
    const uint32_t lead = bands > 1 ? kLeadRows : 0, rows = height + (static_cast<uint32_t>(bands) - 1) * lead;
    const uint32_t steps = rows / static_cast<uint32_t>(bands), longer = rows % static_cast<uint32_t>(bands);
    uint32_t start[kBands], own[kBands];  // the first row that a band reduces, and that it keeps
    uint32_t next = 0;
    for (int band = 0; band < bands; ++band) {
        own[band] = next;
        start[band] = band == 0 ? 0 : next - lead;
        next = start[band] + steps + (static_cast<uint32_t>(band) < longer ? 1 : 0);
    }
    std::vector<uint8_t> expanded(ImageBits(src) == 24 ? 0 : static_cast<size_t>(width) * 3 * static_cast<size_t>(bands));
    std::vector<uint8_t> discarded(lead > 0 ? width : 0);
    Diffuser diffuser(width, bands, height > 1);
    for (uint32_t r = 0; r < steps + (longer ? 1 : 0); ++r) {
        const int count = r < steps ? bands : static_cast<int>(longer);
        BandRow step[kBands];
        for (int band = 0; band < count; ++band) {
            const uint32_t y = start[band] + r;
            step[band] = {BgrRow(src, y, expanded.data() + static_cast<size_t>(band) * width * 3),
                          y < own[band] ? discarded.data() : ImageRow(dst, y)};
        }
        diffuser.Rows(count, step, r % 2 == 0, rainbow);
    }
}

// Mode 0 maps each pixel to its nearest entry; mode 1 diffuses the error (Floyd-Steinberg).
int Scatter(const imgdes* src, imgdes* dst, int mode) {
    if (int rc = CheckReduction(src, dst); rc != IL_OK) return rc;
    if (mode != 0 && mode != 1) return IL_BAD_DATA;
    const Rainbow& rainbow = TheRainbow();
    if (mode == 1) {
        Diffuse(src, dst, rainbow);
    } else {
        const uint32_t width = static_cast<uint32_t>(ImageWidth(src)), height = static_cast<uint32_t>(ImageHeight(src));
        std::vector<uint8_t> expanded(ImageBits(src) == 24 ? 0 : static_cast<size_t>(width) * 3);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* bgr = BgrRow(src, y, expanded.data());
            uint8_t* out = ImageRow(dst, y);
            for (uint32_t x = 0; x < width; ++x, bgr += 3)
                out[x] = Rainbow::IndexOf(rainbow.Nearest(Lanes(bgr[0] + kWantOffset, bgr[1] + kWantOffset, bgr[2] + kWantOffset) * 16));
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
