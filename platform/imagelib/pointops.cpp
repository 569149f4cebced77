// Point operations: each output value depends on its input value alone. 24-bit and grey
// pictures go through a table per channel; palette pictures keep their indexes and have
// their colour table changed instead.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "effect_util.h"

namespace imagelib {
namespace {

using Table = std::array<uint8_t, 256>;

// One table per channel, in the order of a 24-bit pixel's bytes.
struct ChannelTables {
    Table b, g, r;
};

template <class F>
ChannelTables SameForEveryChannel(F valueOf) {
    ChannelTables t;
    for (int v = 0; v < 256; ++v) t.b[static_cast<size_t>(v)] = static_cast<uint8_t>(valueOf(v));
    t.g = t.r = t.b;
    return t;
}


// Copies the index rows of a palette picture into another picture.
void CopyIndexes(const imgdes* src, imgdes* dst) {
    if (src == dst) return;
    const size_t used = UsedRowBytes(src);
    for (uint32_t y = 0; y < static_cast<uint32_t>(ImageHeight(src)); ++y)
        std::memcpy(ImageRow(dst, y), ImageRow(src, y), used);
}

// A palette picture with every colour-table entry mapped by entryOf.
template <class F>
void MapPalette(const imgdes* src, imgdes* dst, F entryOf) {
    CopyIndexes(src, dst);
    for (int i = 0; i < src->colors && i < dst->colors; ++i) dst->palette[i] = entryOf(src->palette[i]);
}

int ApplyTables(const ChannelTables& t, const imgdes* src, imgdes* dst) {
    if (int rc = CheckSameShape(src, dst); rc != IL_OK) return rc;
    const uint32_t height = static_cast<uint32_t>(ImageHeight(src));
    const size_t width = static_cast<size_t>(ImageWidth(src));
    switch (ChannelBytes(src)) {
    case 3:
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* in = ImageRow(src, y);
            uint8_t* out = ImageRow(dst, y);
            for (size_t x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = t.b[in[0]];
                out[1] = t.g[in[1]];
                out[2] = t.r[in[2]];
            }
        }
        break;
    case 1:
        // Grey levels are equal in every channel, so one table serves.
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* in = ImageRow(src, y);
            uint8_t* out = ImageRow(dst, y);
            for (size_t x = 0; x < width; ++x) out[x] = t.r[in[x]];
        }
        CopyPalette(src, dst);
        break;
    default:
        MapPalette(src, dst, [&t](RGBQUAD c) { return RGBQUAD{t.b[c.rgbBlue], t.g[c.rgbGreen], t.r[c.rgbRed], 0}; });
    }
    return IL_OK;
}

// How many pixels have each level, per channel (a palette picture counts its indexes'
// colours).
struct Histograms {
    std::array<uint64_t, 256> b{}, g{}, r{};
    uint64_t pixels = 0;
};

Histograms Count(const imgdes* img) {
    Histograms h;
    const uint32_t height = static_cast<uint32_t>(ImageHeight(img));
    const uint32_t width = static_cast<uint32_t>(ImageWidth(img));
    h.pixels = static_cast<uint64_t>(width) * height;
    const int bits = ImageBits(img);
    if (bits == 24) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* p = ImageRow(img, y);
            for (uint32_t x = 0; x < width; ++x, p += 3) ++h.b[p[0]], ++h.g[p[1]], ++h.r[p[2]];
        }
        return h;
    }
    std::array<uint64_t, 256> uses{};
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = ImageRow(img, y);
        for (uint32_t x = 0; x < width; ++x) ++uses[PixelIndex(row, x, bits)];
    }
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD c = i < img->colors ? img->palette[i] : RGBQUAD{0, 0, 0, 0};
        h.b[c.rgbBlue] += uses[static_cast<size_t>(i)];
        h.g[c.rgbGreen] += uses[static_cast<size_t>(i)];
        h.r[c.rgbRed] += uses[static_cast<size_t>(i)];
    }
    return h;
}

// Level v goes to 255 times the share of the pixels above the darkest level that are at or
// below v, rounded down (ImageMagick's equalisation).
Table Equalize(const std::array<uint64_t, 256>& counts, uint64_t pixels) {
    Table t;
    const uint64_t black = counts[0];
    uint64_t below = 0;
    for (int v = 0; v < 256; ++v) {
        below += counts[static_cast<size_t>(v)];
        t[static_cast<size_t>(v)] =
            pixels == black ? 0 : static_cast<uint8_t>((below - black) * 255 / (pixels - black));
    }
    return t;
}

inline int Luma1000(int r, int g, int b) { return 299 * r + 587 * g + 114 * b; }

bool BadShape(const imgdes* src, const imgdes* dst, int& rc) { return (rc = CheckSameShape(src, dst)) != IL_OK; }

}  // namespace
}  // namespace imagelib

using namespace imagelib;

// 255 - v in every channel.
int negative(const imgdes* src, imgdes* dst) {
    if (int rc = CheckSameShape(src, dst); rc != IL_OK) return rc;
    const size_t channels = static_cast<size_t>(ChannelBytes(src));
    if (channels == 0) return ApplyTables(SameForEveryChannel([](int v) { return 255 - v; }), src, dst);
    // On channel values the table is a complement, which runs over whole rows at once.
    const size_t bytes = static_cast<size_t>(ImageWidth(src)) * channels;
    for (uint32_t y = 0; y < static_cast<uint32_t>(ImageHeight(src)); ++y) {
        const uint8_t* in = ImageRow(src, y);
        uint8_t* out = ImageRow(dst, y);
        for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(~in[i]);
    }
    CopyPalette(src, dst);
    return IL_OK;
}

// v + amount, clamped to 0..255.
int changebright(int amount, const imgdes* src, imgdes* dst) {
    const long a = std::clamp(amount, -255, 255);
    return ApplyTables(SameForEveryChannel([a](int v) { return Clamp255(v + a); }), src, dst);
}

// 255 (v / 255)^gamma, rounded: a gamma below 1 brightens. Gamma must be positive.
int gammabrighten(double gamma, const imgdes* src, imgdes* dst) {
    if (!(gamma > 0) || !std::isfinite(gamma)) return IL_BAD_DATA;
    return ApplyTables(SameForEveryChannel([gamma](int v) {
                           return Clamp255(std::lround(255.0 * std::pow(v / 255.0, gamma)));
                       }),
                       src, dst);
}

// [low, high] stretched linearly to [0, 255], clamped; low >= high is a threshold: above
// low white, else black.
int expandcontrast(int low, int high, const imgdes* src, imgdes* dst) {
    const long lo = low, hi = high;
    if (lo >= hi) return ApplyTables(SameForEveryChannel([lo](int v) { return v > lo ? 255 : 0; }), src, dst);
    return ApplyTables(SameForEveryChannel([lo, hi](int v) {
                           return Clamp255(((v - lo) * 510 + (hi - lo)) / (2 * (hi - lo)));
                       }),
                       src, dst);
}

// Each channel equalised on its own histogram, as ImageMagick's -equalize does per channel.
int histoequalize(const imgdes* src, imgdes* dst) {
    if (int rc; BadShape(src, dst, rc)) return rc;
    const Histograms h = Count(src);
    return ApplyTables({Equalize(h.b, h.pixels), Equalize(h.g, h.pixels), Equalize(h.r, h.pixels)}, src, dst);
}

// The darkest and brightest levels present in any channel stretched linearly to 0 and 255,
// every channel alike so that colours keep their hue; a one-level picture is kept.
int histobrighten(const imgdes* src, imgdes* dst) {
    if (int rc; BadShape(src, dst, rc)) return rc;
    const Histograms h = Count(src);
    int darkest = 255, brightest = 0;
    for (int v = 0; v < 256; ++v) {
        const size_t i = static_cast<size_t>(v);
        if (h.b[i] || h.g[i] || h.r[i]) darkest = std::min(darkest, v), brightest = std::max(brightest, v);
    }
    if (darkest >= brightest) return ApplyTables(SameForEveryChannel([](int v) { return v; }), src, dst);
    const long lo = darkest, span = brightest - darkest;
    return ApplyTables(SameForEveryChannel([lo, span](int v) { return Clamp255(((v - lo) * 510 + span) / (2 * span)); }),
                       src, dst);
}

// White where the pixel's Rec. 601 luma is at least threshold, black elsewhere.
int kodalith(int threshold, const imgdes* src, imgdes* dst) {
    if (int rc; BadShape(src, dst, rc)) return rc;
    // luma >= t, with luma = (299 R + 587 G + 114 B + 500) / 1000, without dividing.
    const long limit = 1000L * threshold - 500;
    auto white = [limit](int r, int g, int b) { return Luma1000(r, g, b) >= limit; };
    switch (ChannelBytes(src)) {
    case 3: {
        const uint32_t height = static_cast<uint32_t>(ImageHeight(src));
        const size_t width = static_cast<size_t>(ImageWidth(src));
        // The sum fits in 32 bits; a limit outside its range decides alone.
        const int32_t bound = static_cast<int32_t>(std::clamp(limit, -1L, 256L * 1000));
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* in = ImageRow(src, y);
            uint8_t* out = ImageRow(dst, y);
            for (size_t x = 0; x < width; ++x) {
                const int32_t luma = 114 * in[3 * x] + 587 * in[3 * x + 1] + 299 * in[3 * x + 2];
                const uint8_t v = luma >= bound ? 255 : 0;
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
            }
        }
        return IL_OK;
    }
    case 1:
        return ApplyTables(SameForEveryChannel([&white](int v) { return white(v, v, v) ? 255 : 0; }), src, dst);
    default:
        MapPalette(src, dst, [&white](RGBQUAD c) {
            const uint8_t v = white(c.rgbRed, c.rgbGreen, c.rgbBlue) ? 255 : 0;
            return RGBQUAD{v, v, v, 0};
        });
        return IL_OK;
    }
}
