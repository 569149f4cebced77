// TIFF samples to the delivered depth: values kept for bilevel, grey and palette
// pictures (with the colour table that shows them), B, G, R for RGB, CMYK and CIE L*a*b*.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codec_util.h"
#include "tiff_internal.h"

namespace imagelib::tiff {
namespace {

// 16-bit samples to 8 bits as ImageMagick's 8-bit output has them: v / 257, truncated.
inline uint8_t Scale16(uint32_t v) { return static_cast<uint8_t>(v / 257); }

// A floating-point sample (0.0 to 1.0) on the 16-bit scale, rounded and clamped, as
// ImageMagick reads one.
inline uint32_t FloatTo16(float f) {
    if (!(f > 0)) return 0;  // also NaN
    if (f >= 1) return 65535;
    return static_cast<uint32_t>(f * 65535.0f + 0.5f);
}

// IEEE 754 half precision: sign, 5 bits of exponent, 10 of fraction.
inline float HalfToFloat(uint16_t h) {
    const int exponent = h >> 10 & 31, fraction = h & 1023;
    float v = exponent == 0    ? std::ldexp(static_cast<float>(fraction), -24)
              : exponent == 31 ? (fraction ? NAN : INFINITY)
                               : std::ldexp(static_cast<float>(fraction + 1024), exponent - 25);
    return h & 0x8000 ? -v : v;
}

// Sample x of packed 12-bit samples, from the 3 bytes that hold it and its neighbour.
inline uint32_t Get12(const uint8_t* pair, uint32_t x) {
    return x & 1 ? (pair[1] & 0x0Fu) << 8 | pair[2] : uint32_t{pair[0]} << 4 | pair[1] >> 4;
}

enum class SampleFormat { U8, U12, U16, S16, U32, F16, F32 };

// Where channel c of a row's pixels lies: its first sample and the step between pixels.
// Get gives 8-bit samples as they are (signed ones too, as ImageMagick reads them) and
// every other kind on the 16-bit scale (32-bit integers by their top half), signed grey
// from the lowest value up.
struct Channels {
    const uint8_t* first[4];
    size_t step;
    SampleFormat format;
    bool wide() const { return format != SampleFormat::U8; }
    uint32_t Get(int c, uint32_t x) const {
        const uint8_t* p = first[c] + x * step;
        // libtiff has swapped wider samples to the host's order.
        switch (format) {
            case SampleFormat::U8:
                return *p;
            case SampleFormat::U12: {  // one channel, packed; widened by repeating its top bits
                const uint32_t v = Get12(first[c] + x / 2 * 3, x);
                return v << 4 | v >> 8;
            }
            case SampleFormat::U32: {
                uint32_t v;
                std::memcpy(&v, p, 4);
                return v >> 16;
            }
            case SampleFormat::U16:
            case SampleFormat::S16:
            case SampleFormat::F16: {
                uint16_t v;
                std::memcpy(&v, p, 2);
                return format == SampleFormat::U16   ? v
                       : format == SampleFormat::S16 ? v ^ 0x8000u
                                                     : FloatTo16(HalfToFloat(v));
            }
            case SampleFormat::F32: {
                float f;
                std::memcpy(&f, p, 4);
                return FloatTo16(f);
            }
        }
        return 0;
    }
};

Channels RowChannels(const BandRow& row, const Layout& l) {
    Channels ch{};
    const size_t sampleBytes = l.bitsPerSample / 8u;
    ch.format = l.bitsPerSample == 12 ? SampleFormat::U12
                : sampleBytes == 1    ? SampleFormat::U8
                : !l.floating         ? (sampleBytes == 4    ? SampleFormat::U32
                                         : l.signedSamples ? SampleFormat::S16
                                                           : SampleFormat::U16)
                : sampleBytes == 2 ? SampleFormat::F16
                                   : SampleFormat::F32;
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    ch.step = separate ? sampleBytes : sampleBytes * l.samplesPerPixel;
    for (int c = 0; c < l.channels; ++c)
        ch.first[c] = separate ? row.plane[c] : row.plane[0] + c * sampleBytes;
    return ch;
}

// A colour stored multiplied by its alpha, divided again at 16 bits and rounded, as
// ImageMagick reads associated alpha; no alpha leaves only black or full colour.
inline uint8_t Unpremultiply(uint32_t colour16, uint32_t alpha16) {
    if (alpha16 == 0) return colour16 ? 255 : 0;
    uint64_t v = (static_cast<uint64_t>(colour16) * 65535 + alpha16 / 2) / alpha16;
    return Scale16(static_cast<uint32_t>(std::min<uint64_t>(v, 65535)));
}

// Bilevel, grey and palette rows: the values themselves; 2-bit values become nibbles,
// 16-bit and floating-point grey is scaled to 8 bits, and grey with associated alpha is
// divided by it.
void ConvertIndexRow(const BandRow& row, const Layout& l, uint8_t* out) {
    const uint8_t* in = row.plane[0];
    const uint32_t width = l.width;
    if (l.bitsPerSample == 2) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t v = (in[x >> 2] >> (6 - 2 * (x & 3))) & 3;
            if (x & 1)
                out[x >> 1] |= v;
            else
                out[x >> 1] = static_cast<uint8_t>(v << 4);
        }
    } else if (l.premultiplied) {
        Channels ch = RowChannels(row, l);
        const uint32_t scale = ch.wide() ? 1 : 257;
        for (uint32_t x = 0; x < width; ++x) out[x] = Unpremultiply(ch.Get(0, x) * scale, ch.Get(1, x) * scale);
    } else if (l.bitsPerSample < 8 || (l.bitsPerSample == 8 && l.samplesPerPixel == 1) ||
               (l.bitsPerSample == 8 && l.planar == PLANARCONFIG_SEPARATE)) {
        std::memcpy(out, in, (static_cast<size_t>(width) * l.bitsPerSample + 7) / 8);
    } else {
        // 16-bit MinIsWhite is inverted before scaling, so its colour table rises.
        Channels ch = RowChannels(row, l);
        const uint32_t flip = ch.wide() && l.photometric == PHOTOMETRIC_MINISWHITE ? 65535 : 0;
        for (uint32_t x = 0; x < width; ++x)
            out[x] = ch.wide() ? Scale16(ch.Get(0, x) ^ flip) : static_cast<uint8_t>(ch.Get(0, x));
    }
}

// 8-bit R, G, B pixels side by side (the common TIFF) to B, G, R: with a fixed step the
// compiler reorders many pixels at once.
ON_WIDEST_VECTORS void SwapRedAndBlue(const uint8_t* rgb, uint32_t width, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x, rgb += 3, out += 3) {
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
    }
}

void ConvertRgbRow(const Channels& ch, uint32_t width, bool premultiplied, uint8_t* out) {
    if (!premultiplied && !ch.wide() && ch.step == 3 && ch.first[1] == ch.first[0] + 1 && ch.first[2] == ch.first[0] + 2)
        return SwapRedAndBlue(ch.first[0], width, out);
    if (!premultiplied && !ch.wide()) {  // 8-bit samples in any layout, reordered only
        const uint8_t* r = ch.first[0];
        const uint8_t* g = ch.first[1];
        const uint8_t* b = ch.first[2];
        for (uint32_t x = 0; x < width; ++x, out += 3, r += ch.step, g += ch.step, b += ch.step) {
            out[0] = *b;
            out[1] = *g;
            out[2] = *r;
        }
        return;
    }
    const uint32_t scale = ch.wide() ? 1 : 257;
    for (uint32_t x = 0; x < width; ++x, out += 3) {
        if (premultiplied) {
            const uint32_t alpha = ch.Get(3, x) * scale;
            for (int c = 0; c < 3; ++c) out[2 - c] = Unpremultiply(ch.Get(c, x) * scale, alpha);
        } else {
            out[0] = Scale16(ch.Get(2, x));
            out[1] = Scale16(ch.Get(1, x));
            out[2] = Scale16(ch.Get(0, x));
        }
    }
}

// CMYK ink values (0: no ink) to B, G, R: each channel is (1 - C)(1 - K), from 8-bit
// inks (wider ones scaled first) and rounded, as ImageMagick converts them.
void ConvertCmykRow(const Channels& ch, uint32_t width, uint8_t* out) {
    auto ink = [&ch](int c, uint32_t x) -> uint32_t { return ch.wide() ? Scale16(ch.Get(c, x)) : ch.Get(c, x); };
    for (uint32_t x = 0; x < width; ++x, out += 3) {
        const uint32_t k = 255 - ink(3, x);
        for (int c = 0; c < 3; ++c) out[2 - c] = static_cast<uint8_t>(((255 - ink(c, x)) * k + 127) / 255);
    }
}

// sRGB's transfer curve on a linear value, to 8 bits, rounded and clamped; looked up at
// 1/65535 steps, fine enough to round as the curve itself does.
inline uint8_t EncodeSrgb(double v) {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(65536);
        for (size_t i = 0; i < t.size(); ++i) {
            const double linear = static_cast<double>(i) / 65535;
            const double e = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
            t[i] = static_cast<uint8_t>(e * 255 + 0.5);
        }
        return t;
    }();
    return table[static_cast<size_t>(std::clamp(v, 0.0, 1.0) * 65535 + 0.5)];
}

// CIE L*a*b* to B, G, R through XYZ with the D65 white and sRGB's primaries and curve,
// reading the samples as ImageMagick does: 16-bit ones brought to 8 bits first (L*
// truncated, a* and b* rounded); L* from 0 to 100 over 0 to 255; a* and b* taken
// unsigned, turned half the range round and offset by 128, which leaves them half a
// level nearer zero than their signed value.
void ConvertLabRow(const Channels& ch, uint32_t width, uint8_t* out) {
    auto sample = [&](int c, uint32_t x) -> uint32_t {
        const uint32_t v = ch.Get(c, x);
        return !ch.wide() ? v : c == 0 ? v / 257 : (v + 128) / 257;
    };
    auto chroma = [&](int c, uint32_t x) {
        const double q = sample(c, x) / 255.0 + 0.5;
        return 255 * (q > 1 ? q - 1 : q) - 128;
    };
    // The inverse of CIE's f(t): t cubed, or its linear part near black.
    auto finv = [](double t) { return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) * 27 / 24389; };
    for (uint32_t x = 0; x < width; ++x, out += 3) {
        const double lightness = sample(0, x) * 100 / 255.0;
        const double fy = (lightness + 16) / 116, fx = fy + chroma(1, x) / 500, fz = fy - chroma(2, x) / 200;
        const double X = 0.95047 * finv(fx), Y = finv(fy), Z = 1.08883 * finv(fz);
        out[2] = EncodeSrgb(3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z);
        out[1] = EncodeSrgb(-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z);
        out[0] = EncodeSrgb(0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z);
    }
}

}  // namespace

void ConvertRow(const BandRow& row, const Layout& l, uint8_t* out) {
    if (l.kind == Kind::Grey || l.kind == Kind::Palette)
        ConvertIndexRow(row, l, out);
    else if (l.kind == Kind::Rgb)
        ConvertRgbRow(RowChannels(row, l), l.width, l.premultiplied, out);
    else if (l.kind == Kind::Lab)
        ConvertLabRow(RowChannels(row, l), l.width, out);
    else
        ConvertCmykRow(RowChannels(row, l), l.width, out);
}

void SetPalette(TIFF* tif, const Layout& l, imgdes* img) {
    ClearPalette(img);
    const uint32_t levels = l.bitsPerSample >= 8 ? 256 : 1u << l.bitsPerSample;
    const uint32_t entries = std::min<uint32_t>(levels, static_cast<uint32_t>(img->colors));
    if (l.kind == Kind::Palette) {
        uint16_t *r, *g, *b;
        TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b);
        for (uint32_t i = 0; i < entries; ++i) img->palette[i] = {Scale16(b[i]), Scale16(g[i]), Scale16(r[i]), 0};
        return;
    }
    const bool falling = l.photometric == PHOTOMETRIC_MINISWHITE && l.bitsPerSample <= 8;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t v = static_cast<uint8_t>(i * 255 / (levels - 1));
        if (falling) v = static_cast<uint8_t>(255 - v);
        img->palette[i] = {v, v, v, 0};
    }
}

}  // namespace imagelib::tiff
