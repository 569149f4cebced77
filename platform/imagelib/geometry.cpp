// Geometry: flipping, mirroring, quarter turns and scaling, at every depth. The colour
// table goes with the pixels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "effect_util.h"

namespace imagelib {
namespace {

// Reverses the order of the pixels of a row of the given depth, in place.
void ReverseRow(uint8_t* row, uint32_t width, int bits) {
    if (bits == 24) {
        for (uint8_t *l = row, *r = row + 3 * static_cast<size_t>(width - 1); l < r; l += 3, r -= 3) {
            const uint8_t b = l[0], g = l[1], red = l[2];
            l[0] = r[0], l[1] = r[1], l[2] = r[2];
            r[0] = b, r[1] = g, r[2] = red;
        }
    } else if (bits == 8) {
        std::reverse(row, row + width);
    } else {
        for (uint32_t l = 0, r = width - 1; l < r; ++l, --r) {
            const unsigned a = PixelIndex(row, l, bits), b = PixelIndex(row, r, bits);
            SetPixelIndex(row, l, bits, b);
            SetPixelIndex(row, r, bits, a);
        }
    }
}

// Pixel (x, y) of the source goes to place(x, y) of the target, which has the source's
// height as its width; the source must not be the target.
template <class Place>
void Turn(const imgdes* src, imgdes* dst, Place place) {
    const uint32_t width = static_cast<uint32_t>(ImageWidth(src)), height = static_cast<uint32_t>(ImageHeight(src));
    const int bits = ImageBits(src);
    // Square tiles keep both pictures' rows in cache while a tile is copied.
    constexpr uint32_t kTile = 64;
    for (uint32_t ty = 0; ty < height; ty += kTile)
        for (uint32_t tx = 0; tx < width; tx += kTile)
            for (uint32_t y = ty; y < std::min(height, ty + kTile); ++y) {
                const uint8_t* in = ImageRow(src, y);
                for (uint32_t x = tx; x < std::min(width, tx + kTile); ++x) {
                    const auto [dx, dy] = place(x, y);
                    uint8_t* out = ImageRow(dst, dy);
                    if (bits == 24)
                        std::memcpy(out + 3 * static_cast<size_t>(dx), in + 3 * static_cast<size_t>(x), 3);
                    else
                        SetPixelIndex(out, dx, bits, PixelIndex(in, x, bits));
                }
            }
}

// Each output position's share of `count` consecutive source positions along one axis,
// in 1/16384ths; one count for every position keeps the inner loops plain.
struct AxisWeights {
    size_t count = 0;
    std::unique_ptr<uint32_t[]> first;    // the first source position of each output position
    std::unique_ptr<uint16_t[]> weights;  // count of them for each output position
};
constexpr int kWeightBits = 14;

// The source positions that output position d of `to` takes from `from` when reducing, and
// their shares: the area that the output position covers.
uint32_t ReducingShares(uint32_t from, uint32_t to, uint32_t d, std::vector<double>& shares) {
    const double scale = static_cast<double>(from) / to;
    shares.clear();
    const double start = d * scale, end = (d + 1) * scale;
    const uint32_t first = static_cast<uint32_t>(start);
    const uint32_t last = std::min(from - 1, static_cast<uint32_t>(std::ceil(end)) - 1);
    for (uint32_t i = first; i <= last; ++i) shares.push_back((std::min<double>(end, i + 1) - std::max<double>(start, i)) / scale);
    return first;
}

// The taps of every output position: at most two when enlarging, the source positions
// that one output position covers and one more when reducing.
size_t TapsPerPosition(uint32_t from, uint32_t to) {
    return to >= from ? std::min<size_t>(from, 2) : std::min<size_t>(from, (from + to - 1) / to + 1);
}

// std::lround of a value from 0 to 2^31, without a call into the maths library: the
// difference from its whole part is exact, so halves round up as they do there.
long RoundNonNegative(double v) {
    const long whole = static_cast<long>(v);
    return whole + (v - static_cast<double>(whole) >= 0.5);
}

// Shares in whole 1/16384ths that add up exactly to one, the remainder on the largest (the
// first of equal ones).
void RoundShares(const double* shares, size_t count, uint16_t* weights) {
    int total = 0;
    for (size_t k = 0; k < count; ++k) {
        weights[k] = static_cast<uint16_t>(RoundNonNegative(shares[k] * (1 << kWeightBits)));
        total += weights[k];
    }
    uint16_t* largest = std::max_element(weights, weights + count);
    *largest = static_cast<uint16_t>(*largest + (1 << kWeightBits) - total);
}

// The taps of output positions begin to end of `to`; an empty count when memory is short.
// Enlarging interpolates linearly between the two nearest positions (pixel centres
// aligned, edges repeated): their two shares are worked out in place, with no search,
// since this runs for every position of an output that may be far larger than its source.
AxisWeights AxisTaps(uint32_t from, uint32_t to, uint32_t begin, uint32_t end) {
    AxisWeights axis;
    axis.count = TapsPerPosition(from, to);
    axis.first = TryArray<uint32_t>(end - begin);
    axis.weights = TryArray<uint16_t>(static_cast<size_t>(end - begin) * axis.count);
    if (!axis.first || !axis.weights) return {};
    const double scale = static_cast<double>(from) / to;
    std::vector<double> shares;
    for (uint32_t d = begin; d < end; ++d) {
        uint32_t start;
        double pair[2];
        const double* share = pair;
        size_t count;
        if (to >= from) {
            const double c = std::clamp((d + 0.5) * scale - 0.5, 0.0, from - 1.0);
            start = static_cast<uint32_t>(c);
            pair[0] = 1 - (c - start);
            pair[1] = c - start;
            count = c > start ? 2 : 1;
        } else {
            start = ReducingShares(from, to, d, shares);
            share = shares.data();
            count = shares.size();
        }
        // The window moves left where it would pass the end.
        const uint32_t first = std::min(start, from - static_cast<uint32_t>(axis.count));
        axis.first[d - begin] = first;
        RoundShares(share, count, axis.weights.get() + (d - begin) * axis.count + (start - first));
    }
    return axis;
}

// One source row scaled across into 16-bit values with 8 fractional bits.
template <size_t C>
void ScaleRowAcross(const uint8_t* in, uint16_t* out, const AxisWeights& across, uint32_t width) {
    const size_t count = across.count;
    const uint16_t* w = across.weights.get();
    for (size_t x = 0; x < width; ++x, w += count, out += C) {
        const uint8_t* p = in + across.first[x] * C;
        uint32_t sum[C] = {};
        for (size_t k = 0; k < count; ++k, p += C)
            for (size_t c = 0; c < C; ++c) sum[c] += w[k] * p[c];
        for (size_t c = 0; c < C; ++c)
            out[c] = static_cast<uint16_t>((sum[c] + (1 << (kWeightBits - 9))) >> (kWeightBits - 8));
    }
}

// Output columns scaled at a time: the working memory stays within a few of them, as
// wide as the output may be.
constexpr uint32_t kColumnsAtATime = 1 << 16;

// The bytes that scaling to dw x dh works in: the taps of both axes (across for one band
// of columns), two scaled rows and one row of sums of that band. The target's rows are
// its only other memory.
bool WorkingMemoryFits(uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, size_t channels) {
    const size_t columns = std::min(dw, kColumnsAtATime);
    size_t across, down, rows, total;
    return CheckedMul(columns, 4 + 2 * TapsPerPosition(sw, dw), across) &&
           CheckedMul(dh, 4 + 2 * TapsPerPosition(sh, dh), down) &&
           CheckedMul(columns * channels, 2 * 2 + 4, rows) && !__builtin_add_overflow(across, down, &total) &&
           !__builtin_add_overflow(total, rows, &total) && total <= MaxImageBytes();
}

// Scales one band of output columns, begin to end: each output row sums the source rows
// it covers, each scaled across once. Consecutive output rows share at most the source
// row on their border, so two scaled rows are kept.
int ScaleColumns(const imgdes* src, imgdes* dst, size_t channels, const AxisWeights& down, uint32_t begin,
                 uint32_t end) {
    const uint32_t sw = static_cast<uint32_t>(ImageWidth(src)), dw = static_cast<uint32_t>(ImageWidth(dst));
    const AxisWeights across = AxisTaps(sw, dw, begin, end);
    constexpr size_t kCachedRows = 2;
    const size_t rowValues = static_cast<size_t>(end - begin) * channels;
    auto cache = TryArray<uint16_t>(kCachedRows * rowValues);
    auto sums = TryArray<uint32_t>(rowValues);
    if (!across.count || !cache || !sums) return IL_NO_MEMORY;
    int64_t cachedRow[kCachedRows] = {-1, -1};

    auto scaledRow = [&](uint32_t y) {
        uint16_t* row = cache.get() + (y % kCachedRows) * rowValues;
        if (cachedRow[y % kCachedRows] != y) {
            cachedRow[y % kCachedRows] = y;
            if (channels == 3) ScaleRowAcross<3>(ImageRow(src, y), row, across, end - begin);
            else ScaleRowAcross<1>(ImageRow(src, y), row, across, end - begin);
        }
        return row;
    };
    for (uint32_t y = 0; y < static_cast<uint32_t>(ImageHeight(dst)); ++y) {
        std::fill(sums.get(), sums.get() + rowValues, 0);
        for (size_t k = 0; k < down.count; ++k) {
            const uint32_t w = down.weights[y * down.count + k];
            if (w == 0) continue;
            const uint16_t* row = scaledRow(down.first[y] + static_cast<uint32_t>(k));
            for (size_t i = 0; i < rowValues; ++i) sums[i] += w * row[i];
        }
        uint8_t* out = ImageRow(dst, y) + static_cast<size_t>(begin) * channels;
        for (size_t i = 0; i < rowValues; ++i)
            out[i] = static_cast<uint8_t>((sums[i] + (1u << (kWeightBits + 7))) >> (kWeightBits + 8));
    }
    return IL_OK;
}

// Scales the channel values of a 24-bit or grey picture, a band of output columns at a
// time. An impossible size is refused before any work.
int ScaleChannels(const imgdes* src, imgdes* dst, size_t channels) {
    const uint32_t sw = static_cast<uint32_t>(ImageWidth(src)), sh = static_cast<uint32_t>(ImageHeight(src));
    const uint32_t dw = static_cast<uint32_t>(ImageWidth(dst)), dh = static_cast<uint32_t>(ImageHeight(dst));
    if (!WorkingMemoryFits(sw, sh, dw, dh, channels)) return IL_NO_MEMORY;
    const AxisWeights down = AxisTaps(sh, dh, 0, dh);
    if (!down.count) return IL_NO_MEMORY;
    for (uint32_t begin = 0; begin < dw;) {
        const uint32_t end = begin + std::min(dw - begin, kColumnsAtATime);
        if (int rc = ScaleColumns(src, dst, channels, down, begin, end); rc != IL_OK) return rc;
        begin = end;
    }
    return IL_OK;
}

// Scales a palette picture by taking the nearest source pixel.
void ScaleNearest(const imgdes* src, imgdes* dst) {
    const uint64_t sw = static_cast<uint64_t>(ImageWidth(src)), sh = static_cast<uint64_t>(ImageHeight(src));
    const uint64_t dw = static_cast<uint64_t>(ImageWidth(dst)), dh = static_cast<uint64_t>(ImageHeight(dst));
    const int bits = ImageBits(src);
    for (uint64_t y = 0; y < dh; ++y) {
        const uint8_t* in = ImageRow(src, static_cast<uint32_t>((2 * y + 1) * sh / (2 * dh)));
        uint8_t* out = ImageRow(dst, static_cast<uint32_t>(y));
        for (uint64_t x = 0; x < dw; ++x)
            SetPixelIndex(out, static_cast<uint32_t>(x), bits,
                          PixelIndex(in, static_cast<uint32_t>((2 * x + 1) * sw / (2 * dw)), bits));
    }
}

}  // namespace
}  // namespace imagelib

using namespace imagelib;

// Top to bottom.
int flipimage(const imgdes* src, imgdes* dst) {
    if (int rc = CheckSameShape(src, dst); rc != IL_OK) return rc;
    const uint32_t height = static_cast<uint32_t>(ImageHeight(src));
    const size_t used = UsedRowBytes(src);
    for (uint32_t top = 0; top < (height + 1) / 2; ++top) {
        const uint32_t bottom = height - 1 - top;
        uint8_t *a = ImageRow(dst, top), *b = ImageRow(dst, bottom);
        if (src == dst) {
            std::swap_ranges(a, a + used, b);
        } else {
            std::memcpy(a, ImageRow(src, bottom), used);
            std::memcpy(b, ImageRow(src, top), used);
        }
    }
    CopyPalette(src, dst);
    return IL_OK;
}

// Writes the pixels of a row of 8 or 24 bits into another row in reverse order, in one pass.
void ReverseRowInto(const uint8_t* in, uint8_t* out, uint32_t width, int bits) {
    if (bits == 8) {
        std::reverse_copy(in, in + width, out);
        return;
    }
    out += 3 * static_cast<size_t>(width);
    for (const uint8_t* end = in + 3 * static_cast<size_t>(width); in < end; in += 3) {
        out -= 3;
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
    }
}

// Left to right.
int mirrorimage(const imgdes* src, imgdes* dst) {
    if (int rc = CheckSameShape(src, dst); rc != IL_OK) return rc;
    const size_t used = UsedRowBytes(src);
    const uint32_t width = static_cast<uint32_t>(ImageWidth(src));
    const int bits = ImageBits(src);
    for (uint32_t y = 0; y < static_cast<uint32_t>(ImageHeight(src)); ++y) {
        uint8_t* out = ImageRow(dst, y);
        if (src != dst && bits >= 8) {
            ReverseRowInto(ImageRow(src, y), out, width, bits);
            continue;
        }
        if (src != dst) std::memcpy(out, ImageRow(src, y), used);
        ReverseRow(out, width, bits);
    }
    CopyPalette(src, dst);
    return IL_OK;
}

// A quarter turn, clockwise for direction 0 and anticlockwise for 1, into a target of the
// source's height by its width (the source itself when it is square).
int rotate90(int direction, const imgdes* src, imgdes* dst) {
    if (int rc = CheckImage(src); rc != IL_OK) return rc;
    if (int rc = CheckImage(dst); rc != IL_OK) return rc;
    if (ImageWidth(src) != ImageHeight(dst) || ImageHeight(src) != ImageWidth(dst)) return IL_BAD_DATA;
    if (ImageBits(src) != ImageBits(dst)) return IL_BAD_BPP;
    if (direction != 0 && direction != 1) return IL_BAD_DATA;
    imgdes copy{};
    const imgdes* from = src;
    if (src == dst || src->ibuff == dst->ibuff) {
        if (int rc = allocimage(&copy, ImageWidth(src), ImageHeight(src), ImageBits(src)); rc != IL_OK) return rc;
        copyimage(src, &copy);
        from = &copy;
    }
    const uint32_t last = static_cast<uint32_t>(ImageHeight(src)) - 1, lastX = static_cast<uint32_t>(ImageWidth(src)) - 1;
    struct Point {
        uint32_t x, y;
    };
    if (direction == 0)
        Turn(from, dst, [last](uint32_t x, uint32_t y) { return Point{last - y, x}; });
    else
        Turn(from, dst, [lastX](uint32_t x, uint32_t y) { return Point{y, lastX - x}; });
    CopyPalette(from, dst);
    freeimage(&copy);
    return IL_OK;
}

// To the target's size: bilinear when enlarging, the area average when reducing (each axis
// on its own); palette pictures take the nearest pixel.
int resize(const imgdes* src, imgdes* dst) {
    if (int rc = CheckImage(src); rc != IL_OK) return rc;
    if (int rc = CheckImage(dst); rc != IL_OK) return rc;
    if (ImageBits(src) != ImageBits(dst)) return IL_BAD_BPP;
    if (src == dst) return IL_OK;
    const int channels = ChannelBytes(src);
    if (channels == 0) {
        ScaleNearest(src, dst);
    } else {
        const int rc = Guarded(IL_NO_MEMORY, [&] { return ScaleChannels(src, dst, static_cast<size_t>(channels)); });
        if (rc != IL_OK) return rc;
    }
    CopyPalette(src, dst);
    return IL_OK;
}
