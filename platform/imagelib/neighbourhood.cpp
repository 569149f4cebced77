// Neighbourhood effects on 24-bit and grey pictures: each output value is computed from the
// 3 x 3 neighbourhood of its pixel (or, for pixellize, its block), channel by channel.
// Borders replicate the edge pixel. Palette pictures are refused with IL_BAD_BPP, since a
// mix of indexes means nothing.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "effect_util.h"

namespace imagelib {
namespace {

// Rows y - 1, y and y + 1 of the source, copied with the edge pixel repeated one pixel
// beyond either end, so that a row of the target may be written over the source as soon
// as the window has moved past it.
class RowWindow {
public:
    RowWindow(const imgdes* src, int channels)
        : src_(src),
          channels_(static_cast<size_t>(channels)),
          rowBytes_(static_cast<size_t>(ImageWidth(src)) * channels_),
          stride_(rowBytes_ + 2 * channels_),
          last_(static_cast<uint32_t>(ImageHeight(src)) - 1),
          buffer_(TryArray<uint8_t>(stride_ * 3)) {}

    bool ok() const { return buffer_ != nullptr; }

    // Loads the window around row y; call for y = 0, 1, 2, ... in turn.
    void MoveTo(uint32_t y) {
        if (y == 0) {
            Load(0, 0);
            Load(1, 0);
        } else {
            std::rotate(order_, order_ + 1, order_ + 3);
        }
        Load(2, std::min(y + 1, last_));
    }

    // The first value of row y - 1, y or y + 1 (0, 1, 2); one pixel before and after the
    // row may be read.
    const uint8_t* Row(int which) const { return buffer_.get() + order_[which] * stride_ + channels_; }

private:
    void Load(int which, uint32_t y) {
        uint8_t* row = buffer_.get() + order_[which] * stride_;
        const uint8_t* in = ImageRow(src_, y);
        std::memcpy(row + channels_, in, rowBytes_);
        std::memcpy(row, in, channels_);
        std::memcpy(row + channels_ + rowBytes_, in + rowBytes_ - channels_, channels_);
    }

    const imgdes* src_;
    size_t channels_, rowBytes_, stride_;
    uint32_t last_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t order_[3] = {0, 1, 2};
};

// The nine values around one value of three window rows, S bytes apart within a row.
template <ptrdiff_t S>
struct Nine {
    const uint8_t *a, *c, *b;  // rows above, centre and below
    uint8_t nw(ptrdiff_t i) const { return a[i - S]; }
    uint8_t n(ptrdiff_t i) const { return a[i]; }
    uint8_t ne(ptrdiff_t i) const { return a[i + S]; }
    uint8_t w(ptrdiff_t i) const { return c[i - S]; }
    uint8_t at(ptrdiff_t i) const { return c[i]; }
    uint8_t e(ptrdiff_t i) const { return c[i + S]; }
    uint8_t sw(ptrdiff_t i) const { return b[i - S]; }
    uint8_t s(ptrdiff_t i) const { return b[i]; }
    uint8_t se(ptrdiff_t i) const { return b[i + S]; }
    int Cross(ptrdiff_t i) const { return n(i) + w(i) + e(i) + s(i); }
    int Ring(ptrdiff_t i) const { return Cross(i) + nw(i) + ne(i) + sw(i) + se(i); }
};


inline void Sort2(uint8_t& x, uint8_t& y) {
    const uint8_t lo = std::min(x, y), hi = std::max(x, y);
    x = lo, y = hi;
}

// The median of nine values by a 19-step exchange network.
inline uint8_t Median9(uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5, uint8_t p6,
                       uint8_t p7, uint8_t p8) {
    Sort2(p1, p2), Sort2(p4, p5), Sort2(p7, p8);
    Sort2(p0, p1), Sort2(p3, p4), Sort2(p6, p7);
    Sort2(p1, p2), Sort2(p4, p5), Sort2(p7, p8);
    Sort2(p0, p3), Sort2(p5, p8), Sort2(p4, p7);
    Sort2(p3, p6), Sort2(p1, p4), Sort2(p2, p5);
    Sort2(p4, p7), Sort2(p4, p2), Sort2(p6, p4);
    Sort2(p4, p2);
    return p4;
}

// Runs rowOp(window rows, output row, values in a row) for every row; rowOp is a template
// over the distance S between one pixel's value and its neighbour's.
template <class RowOp>
int ForEachRow(const imgdes* src, imgdes* dst, RowOp rowOp) {
    if (int rc = CheckSameShape(src, dst); rc != IL_OK) return rc;
    const int channels = ChannelBytes(src);
    if (channels == 0) return IL_BAD_BPP;
    RowWindow window(src, channels);
    if (!window.ok()) return IL_NO_MEMORY;
    const size_t values = static_cast<size_t>(ImageWidth(src)) * static_cast<size_t>(channels);
    for (uint32_t y = 0; y < static_cast<uint32_t>(ImageHeight(src)); ++y) {
        window.MoveTo(y);
        if (channels == 3)
            rowOp(Nine<3>{window.Row(0), window.Row(1), window.Row(2)}, ImageRow(dst, y), values);
        else
            rowOp(Nine<1>{window.Row(0), window.Row(1), window.Row(2)}, ImageRow(dst, y), values);
    }
    CopyPalette(src, dst);
    return IL_OK;
}

}  // namespace
}  // namespace imagelib

using namespace imagelib;

// The median of each value's 3 x 3 neighbourhood, channel by channel.
int removenoise(const imgdes* src, imgdes* dst) {
    return ForEachRow(src, dst, [](auto p, uint8_t* out, size_t n) {
        for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(n); ++i)
            out[i] = Median9(p.nw(i), p.n(i), p.ne(i), p.w(i), p.at(i), p.e(i), p.sw(i), p.s(i), p.se(i));
    });
}

// The kernel 0 -1 0 / -1 5 -1 / 0 -1 0, clamped.
int sharpen(const imgdes* src, imgdes* dst) {
    return ForEachRow(src, dst, [](auto p, uint8_t* out, size_t n) {
        for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(n); ++i) out[i] = Clamp255(5 * p.at(i) - p.Cross(i));
    });
}

// A quarter of sharpen's strength: v + (4 v - the four neighbours) / 4, rounded, clamped.
int sharpengentle(const imgdes* src, imgdes* dst) {
    return ForEachRow(src, dst, [](auto p, uint8_t* out, size_t n) {
        for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(n); ++i) out[i] = Clamp255((8 * p.at(i) - p.Cross(i) + 2) >> 2);
    });
}

// An edge map: the 8-neighbour Laplacian 8 v - the eight neighbours, clamped.
int outline(const imgdes* src, imgdes* dst) {
    return ForEachRow(src, dst, [](auto p, uint8_t* out, size_t n) {
        for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(n); ++i) out[i] = Clamp255(8 * p.at(i) - p.Ring(i));
    });
}

// The rounded mean of the values of the 3 x 3 neighbourhood (the value itself included)
// that differ from the value by less than threshold; a threshold below 1 keeps the picture.
int blurthresh(int threshold, const imgdes* src, imgdes* dst) {
    const int t = std::clamp(threshold, 0, 256);
    return ForEachRow(src, dst, [t](auto p, uint8_t* out, size_t n) {
        for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(n); ++i) {
            const int v = p.at(i);
            int sum = 0, count = 0;
            for (int u : {p.nw(i), p.n(i), p.ne(i), p.w(i), p.at(i), p.e(i), p.sw(i), p.s(i), p.se(i)}) {
                const bool near = std::abs(u - v) < t;
                sum += near ? u : 0;
                count += near;
            }
            out[i] = count ? static_cast<uint8_t>((2 * sum + count) / (2 * count)) : static_cast<uint8_t>(v);
        }
    });
}

// size x size blocks from the top-left corner, each filled with its rounded mean per
// channel; the blocks at the right and bottom edges may be smaller.
int pixellize(int size, const imgdes* src, imgdes* dst) {
    if (int rc = CheckSameShape(src, dst); rc != IL_OK) return rc;
    const size_t channels = static_cast<size_t>(ChannelBytes(src));
    if (channels == 0) return IL_BAD_BPP;
    if (size < 1) return IL_BAD_DATA;
    const uint32_t width = static_cast<uint32_t>(ImageWidth(src)), height = static_cast<uint32_t>(ImageHeight(src));
    const uint32_t block = std::min(static_cast<uint32_t>(size), std::max(width, height));
    const size_t blocksAcross = (width + block - 1) / block;
    auto sums = TryArray<uint64_t>(blocksAcross * channels);
    if (!sums) return IL_NO_MEMORY;
    for (uint32_t top = 0; top < height; top += block) {
        const uint32_t rows = std::min(block, height - top);
        std::fill(sums.get(), sums.get() + blocksAcross * channels, 0);
        for (uint32_t y = top; y < top + rows; ++y) {
            const uint8_t* in = ImageRow(src, y);
            for (uint32_t x = 0; x < width; ++x)
                for (size_t c = 0; c < channels; ++c) sums[x / block * channels + c] += in[x * channels + c];
        }
        for (size_t bx = 0; bx < blocksAcross; ++bx) {
            const uint32_t left = static_cast<uint32_t>(bx) * block, cols = std::min(block, width - left);
            const uint64_t count = static_cast<uint64_t>(cols) * rows;
            uint8_t mean[3];
            for (size_t c = 0; c < channels; ++c)
                mean[c] = static_cast<uint8_t>((2 * sums[bx * channels + c] + count) / (2 * count));
            for (uint32_t y = top; y < top + rows; ++y) {
                uint8_t* out = ImageRow(dst, y) + left * channels;
                for (uint32_t x = 0; x < cols; ++x)
                    for (size_t c = 0; c < channels; ++c) out[x * channels + c] = mean[c];
            }
        }
    }
    CopyPalette(src, dst);
    return IL_OK;
}
