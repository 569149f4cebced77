// TIFF files through libtiff: header information and decoding of the first page from
// bytes in memory, and an uncompressed writer.
//
// The decoder reads strips or rows of tiles itself (chunky or planar, any compression
// libtiff has) and converts the samples to the delivered depth: bilevel, grey and palette
// pictures keep their values with a colour table that shows them; RGB, CMYK and YCbCr
// become 24-bit B, G, R. Layouts that this does not cover, but libtiff's RGBA interface
// does, go through that.
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <vector>

#include "codec_util.h"
#include "codecs.h"
#include "internal.h"

namespace imagelib {
namespace {

// ---- libtiff set-up ----------------------------------------------------------------

// The error flag of one open file; libtiff's messages themselves are dropped.
int OnTiffError(TIFF*, void* userData, const char*, const char*, va_list) {
    if (userData) *static_cast<bool*>(userData) = true;
    return 1;
}
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A few libtiff messages are raised without a file handle and reach the global
// handlers only; those print nothing either.
void SilenceGlobalHandlers() {
    static const bool done = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)done;
}

TIFFOpenOptions* MakeOptions(bool* errorFlag) {
    SilenceGlobalHandlers();
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    size_t cap = std::min<size_t>(MaxImageBytes(), static_cast<size_t>(INT64_MAX));
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(cap));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, OnTiffError, errorFlag);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, OnTiffWarning, nullptr);
    return opts;
}

// ---- Reading the file -------------------------------------------------------------------

// A file as libtiff reads it: bytes held in memory (all of it, or its first part), and
// for a file held in part, the file itself for what lies beyond.
struct Source {
    const uint8_t* data;
    uint64_t held;    // bytes at data
    uint64_t length;  // of the whole file
    InputFile* rest;  // null when the whole file is held
    uint64_t pos = 0;
};

tmsize_t SourceRead(thandle_t handle, void* buffer, tmsize_t n) {
    auto* f = static_cast<Source*>(handle);
    if (n <= 0 || f->pos >= f->length) return 0;
    const uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(n), f->length - f->pos);
    uint64_t got = take;
    if (f->pos + take <= f->held)
        std::memcpy(buffer, f->data + f->pos, take);
    else
        got = f->rest ? f->rest->ReadAt(f->pos, buffer, take) : 0;
    f->pos += got;
    return static_cast<tmsize_t>(got);
}
tmsize_t SourceWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t SourceSeek(thandle_t handle, toff_t offset, int whence) {
    auto* f = static_cast<Source*>(handle);
    uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->length : 0;
    uint64_t pos;
    if (__builtin_add_overflow(base, offset, &pos) || pos > static_cast<uint64_t>(INT64_MAX))
        return static_cast<toff_t>(-1);
    f->pos = pos;
    return pos;
}
int SourceClose(thandle_t) { return 0; }
toff_t SourceSize(thandle_t handle) { return static_cast<Source*>(handle)->length; }
// A file held whole is read in place.
int SourceMap(thandle_t handle, void** base, toff_t* size) {
    auto* f = static_cast<Source*>(handle);
    if (f->rest) return 0;
    *base = const_cast<uint8_t*>(f->data);
    *size = f->length;
    return 1;
}
void SourceUnmap(thandle_t, void*, toff_t) {}

// An open file; every libtiff error after the first directory is read sets `failed`.
class TiffInput {
public:
    explicit TiffInput(Source source) : source_(source) {
        if (source_.length < 8) return;
        TIFFOpenOptions* opts = MakeOptions(&failed_);
        if (!opts) return;
        tif_ = TIFFClientOpenExt("file", "r", &source_, SourceRead, SourceWrite, SourceSeek, SourceClose, SourceSize,
                                 SourceMap, SourceUnmap, opts);
        TIFFOpenOptionsFree(opts);
        // What libtiff complained of in a directory it could still read does not count:
        // only errors while reading pixels fail the picture.
        failed_ = false;
    }
    TiffInput(const uint8_t* data, size_t size) : TiffInput(Source{data, data ? size : 0, data ? size : 0, nullptr}) {}
    ~TiffInput() {
        if (tif_) TIFFClose(tif_);
    }
    TiffInput(const TiffInput&) = delete;
    TiffInput& operator=(const TiffInput&) = delete;

    TIFF* tif() const { return tif_; }
    bool failed() const { return failed_; }
    uint64_t length() const { return source_.length; }

private:
    Source source_;
    bool failed_ = false;
    TIFF* tif_ = nullptr;
};

// ---- The picture's layout ---------------------------------------------------------------

enum class Kind {
    Grey,     // bilevel and grey: values kept, colour table shows them
    Palette,  // values kept, the file's colour map
    Rgb,      // RGB, and YCbCr that libtiff's JPEG codec turns into RGB
    Cmyk,
    Lab,      // CIE L*a*b*
    Rgba,     // anything else libtiff's RGBA interface reads
};

struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 1, samplesPerPixel = 1, photometric = 0, compression = 1, planar = 1;
    Kind kind = Kind::Grey;
    bool floating = false;       // IEEE samples of 16 or 32 bits, 0.0 to 1.0
    bool signedSamples = false;  // two's complement grey
    bool premultiplied = false;  // grey or RGB with associated alpha
    int bits = 0;        // delivered depth
    int channels = 1;    // samples the conversion uses per pixel
};

uint16_t Field16(TIFF* tif, ttag_t tag, uint16_t fallback) {
    uint16_t v = fallback;
    return TIFFGetFieldDefaulted(tif, tag, &v) == 1 ? v : fallback;
}

// Whether the sample after the colour samples is alpha that they were multiplied by.
bool AssociatedAlpha(TIFF* tif, uint16_t samplesPerPixel, uint16_t colourSamples) {
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    return samplesPerPixel > colourSamples && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1 &&
           extraCount > 0 && extra[0] == EXTRASAMPLE_ASSOCALPHA;
}

int DepthForIndexes(uint16_t bitsPerSample) { return bitsPerSample == 1 ? 1 : bitsPerSample <= 4 ? 4 : 8; }

bool ClassifyDirect(TIFF* tif, Layout& l) {
    const uint16_t bps = l.bitsPerSample, spp = l.samplesPerPixel;
    const bool integers = !l.floating && (bps == 8 || bps == 16);
    const bool wide = integers || (l.floating && (bps == 16 || bps == 32));
    switch (l.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_LOGL:  // as 8-bit grey, see ReadLayout
            if (!(wide || (!l.floating && spp == 1 && (bps == 1 || bps == 2 || bps == 4)) ||
                  (!l.floating && !l.signedSamples && spp == 1 && (bps == 12 || bps == 32))))
                return false;
            l.kind = Kind::Grey;
            l.premultiplied = l.photometric == PHOTOMETRIC_MINISBLACK && AssociatedAlpha(tif, spp, 1);
            l.channels = l.premultiplied ? 2 : 1;
            l.bits = DepthForIndexes(bps);
            return true;
        case PHOTOMETRIC_PALETTE: {
            uint16_t *r, *g, *b;
            if (l.floating || !(bps == 1 || bps == 2 || bps == 4 || bps == 8) || spp != 1 ||
                TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) != 1)
                return false;
            l.kind = Kind::Palette;
            l.bits = DepthForIndexes(bps);
            return true;
        }
        case PHOTOMETRIC_YCBCR:
            if (l.compression != COMPRESSION_JPEG || l.floating || bps != 8 || spp != 3) return false;
            // libtiff's JPEG codec converts to RGB and reports RGB strip sizes from here on.
            if (TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) return false;
            l.kind = Kind::Rgb;
            l.channels = 3;
            l.bits = 24;
            return true;
        case PHOTOMETRIC_RGB:
        case PHOTOMETRIC_LOGLUV: {  // as 8-bit RGB, see ReadLayout
            if (!wide || spp < 3) return false;
            l.premultiplied = AssociatedAlpha(tif, spp, 3);
            l.kind = Kind::Rgb;
            l.channels = l.premultiplied ? 4 : 3;
            l.bits = 24;
            return true;
        }
        case PHOTOMETRIC_CIELAB:
            if (!integers || spp < 3) return false;
            l.kind = Kind::Lab;
            l.channels = 3;
            l.bits = 24;
            return true;
        case PHOTOMETRIC_SEPARATED:
            if (!integers || spp < 4 || Field16(tif, TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK) return false;
            l.kind = Kind::Cmyk;
            l.channels = 4;
            l.bits = 24;
            return true;
        default:
            return false;
    }
}

// The most bytes that one byte of compressed data can decode to, for the codecs where
// that is bounded; 0 for the others (CCITT, LZMA, ...).
uint64_t MaxExpansion(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return 1;
        case COMPRESSION_PACKBITS:
            return 128;  // a run of two bytes gives up to 128
        case COMPRESSION_LZW:
            return 4096;  // every code has 9 bits or more and gives at most 4096 bytes
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032;  // deflate's limit
        case COMPRESSION_OJPEG:
        case COMPRESSION_JPEG:
            // Huffman codes spend a bit or more on every block of 64 samples; with chroma
            // subsampled 4 x 4, 18 blocks give 32 x 32 pixels of RGB (171 bytes a block).
            // Arithmetic-coded JPEG, which could spend less, is not met in TIFF files.
            return 2048;
        default:
            return 0;
    }
}

// The fax codings spend at least a bit on every row (a row the same as the one above
// it is one code), whatever its width.
bool CodesEveryRow(uint16_t compression) {
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// Every strip or tile of the first `planes` planes must lie inside the file, and hold
// enough data for its decoded size where the codec's expansion is bounded, or for its
// rows where the codec spends a bit a row. A damaged file thus fails before anything is
// allocated or decoded for it.
bool ChunksFitTheFile(TIFF* tif, uint32_t planes, uint64_t fileSize) {
    const bool tiled = TIFFIsTiled(tif) != 0;
    const uint32_t chunks = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint16_t spp = std::max<uint16_t>(Field16(tif, TIFFTAG_SAMPLESPERPIXEL, 1), 1);
    const bool separate = Field16(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE;
    const uint32_t perPlane = separate ? chunks / spp : chunks;
    const uint16_t compression = Field16(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    const uint64_t expansion = MaxExpansion(compression);
    uint32_t height = 0, rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    uint32_t tileLength = 0;
    if (tiled) TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    if (perPlane == 0 || (!tiled && rowsPerStrip == 0)) return false;
    for (uint32_t p = 0; p < planes; ++p)
        for (uint32_t i = 0; i < perPlane; ++i) {
            const uint32_t chunk = p * perPlane + i;
            const uint64_t offset = TIFFGetStrileOffset(tif, chunk), bytes = TIFFGetStrileByteCount(tif, chunk);
            // Old-style JPEG may leave its one strip undescribed: its codec then reads the
            // stream that the JPEG interchange format tag points to.
            if (bytes == 0 && compression == COMPRESSION_OJPEG) continue;
            if (bytes == 0 || offset >= fileSize || bytes > fileSize - offset) return false;
            const uint64_t rows = tiled ? tileLength
                                        : std::min<uint64_t>(rowsPerStrip, height - uint64_t{i} * rowsPerStrip);
            if (CodesEveryRow(compression) && rows / 8 > bytes) return false;
            if (expansion == 0) continue;
            const uint64_t decoded = tiled ? TIFFTileSize64(tif) : TIFFVStripSize64(tif, static_cast<uint32_t>(rows));
            if (decoded / expansion > bytes) return false;
        }
    return true;
}

// The picture's layout, from a directory whose strips or tiles lie in a file of fileSize
// bytes.
int ReadLayout(TIFF* tif, uint64_t fileSize, Layout& l) {
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height) != 1 ||
        l.width == 0 || l.height == 0 || l.width > INT32_MAX || l.height > INT32_MAX)
        return IL_BAD_TIF;
    // SGILog's luminance (and chroma) come from libtiff as 8-bit grey (or RGB), as its
    // RGBA interface shows them.
    const uint16_t photometric = Field16(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    if ((photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV) &&
        TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_8BIT) != 1)
        return IL_BAD_TIF;
    l.bitsPerSample = Field16(tif, TIFFTAG_BITSPERSAMPLE, 1);
    l.samplesPerPixel = Field16(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    l.compression = Field16(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    l.planar = Field16(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // A compression this libtiff cannot decode fails every strip: say so before a
    // picture is allocated for it.
    if (!TIFFIsCODECConfigured(l.compression)) return IL_BAD_TIF;
    uint16_t sampleFormat = Field16(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric) != 1)
        l.photometric = l.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    l.floating = sampleFormat == SAMPLEFORMAT_IEEEFP;
    l.signedSamples = sampleFormat == SAMPLEFORMAT_INT;
    if (l.samplesPerPixel == 0 || (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID &&
                                   !l.floating && !l.signedSamples))
        return IL_BAD_TIF;
    const bool direct = ClassifyDirect(tif, l);
    if (!direct && l.signedSamples) return IL_BAD_TIF;  // the RGBA interface takes them as unsigned
    // ImageMagick honours the sign of grey samples alone, and reads the others as bits.
    if (l.kind != Kind::Grey) l.signedSamples = false;
    if (!direct) {
        char message[1024];
        if (!TIFFRGBAImageOK(tif, message)) return IL_BAD_TIF;
        l.kind = Kind::Rgba;
        l.channels = l.samplesPerPixel;
        l.bits = 24;
    }
    const uint32_t planesRead = l.planar == PLANARCONFIG_SEPARATE ? static_cast<uint32_t>(l.channels) : 1;
    return ChunksFitTheFile(tif, planesRead, fileSize) ? IL_OK : IL_BAD_TIF;
}

// ---- Reading bands of rows --------------------------------------------------------------


// The raw rows of one band (a strip, or one row of tiles) for the planes the conversion
// uses: plane p's row r starts at row(p, r).
class BandReader {
public:
    int Init(TIFF* tif, const Layout& l) {
        tif_ = tif;
        height_ = l.height;
        tiled_ = TIFFIsTiled(tif) != 0;
        planes_ = l.planar == PLANARCONFIG_SEPARATE ? static_cast<uint32_t>(l.channels) : 1;
        const uint64_t samplesInRow = static_cast<uint64_t>(l.width) *
                                      (l.planar == PLANARCONFIG_SEPARATE ? 1u : l.samplesPerPixel);
        if (!RowBytes(samplesInRow, l.bitsPerSample, 1, rowBytes_)) return IL_NO_MEMORY;
        if (tiled_) {
            if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_) != 1 ||
                TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows_) != 1 || tileWidth_ == 0 || bandRows_ == 0)
                return IL_BAD_TIF;
            size_t tileBits;
            if (!CheckedMul(tileWidth_, static_cast<size_t>(l.bitsPerSample) * (samplesInRow / l.width), tileBits) ||
                tileBits % 8 != 0)
                return IL_BAD_TIF;  // tile columns must start on a byte
            tileRowBytes_ = static_cast<size_t>(TIFFTileRowSize64(tif));
            const uint64_t tileSize = TIFFTileSize64(tif);
            if (tileRowBytes_ == 0 || tileSize == 0 || tileRowBytes_ * 8 < tileBits) return IL_BAD_TIF;
            if (tileSize > MaxImageBytes()) return IL_NO_MEMORY;
            tileBytes_ = static_cast<size_t>(tileSize);
        } else {
            bandRows_ = Field32(TIFFTAG_ROWSPERSTRIP, height_);
            if (bandRows_ == 0) return IL_BAD_TIF;
            stripsPerPlane_ = (height_ - 1) / std::min(bandRows_, height_) + 1;
        }
        bandRows_ = std::min(bandRows_, height_);
        size_t planeBytes, total;
        if (!CheckedMul(rowBytes_, bandRows_, planeBytes) || !CheckedMul(planeBytes, planes_, total) ||
            total > MaxImageBytes())
            return IL_NO_MEMORY;
        planeBytes_ = planeBytes;
        band_ = std::make_unique_for_overwrite<uint8_t[]>(total);
        if (tiled_) tile_ = std::make_unique_for_overwrite<uint8_t[]>(tileBytes_);
        return IL_OK;
    }

    uint32_t bands() const { return (height_ - 1) / bandRows_ + 1; }
    uint32_t bandRows() const { return bandRows_; }
    const uint8_t* row(uint32_t plane, uint32_t r) const { return band_.get() + plane * planeBytes_ + r * rowBytes_; }

    // Reads band b; false on any libtiff failure or short data. A codec may report a whole
    // strip or tile and write less of it (Deflate does, for a block longer than the
    // strip), so each one is cleared before libtiff fills it: no byte of the picture is
    // left as the allocator gave it.
    bool Read(uint32_t b) {
        const uint32_t rows = std::min(bandRows_, height_ - b * bandRows_);
        for (uint32_t p = 0; p < planes_; ++p) {
            uint8_t* dest = band_.get() + p * planeBytes_;
            if (!(tiled_ ? ReadTileRow(b, p, rows, dest) : ReadStrip(b, p, rows, dest))) return false;
        }
        return true;
    }

private:
    uint32_t Field32(ttag_t tag, uint32_t fallback) const {
        uint32_t v = fallback;
        return TIFFGetFieldDefaulted(tif_, tag, &v) == 1 ? v : fallback;
    }

    bool ReadStrip(uint32_t b, uint32_t plane, uint32_t rows, uint8_t* dest) {
        const uint64_t strip = static_cast<uint64_t>(plane) * stripsPerPlane_ + b;
        if (strip >= TIFFNumberOfStrips(tif_)) return false;
        const tmsize_t want = static_cast<tmsize_t>(rows * rowBytes_);
        std::memset(dest, 0, static_cast<size_t>(want));
        return TIFFReadEncodedStrip(tif_, static_cast<uint32_t>(strip), dest, want) == want;
    }

    bool ReadTileRow(uint32_t b, uint32_t plane, uint32_t rows, uint8_t* dest) {
        const uint32_t y = b * bandRows_;
        for (size_t offset = 0, x = 0; offset < rowBytes_; offset += tileRowBytes_, x += tileWidth_) {
            const uint32_t tile = TIFFComputeTile(tif_, static_cast<uint32_t>(x), y, 0, static_cast<uint16_t>(plane));
            if (tile >= TIFFNumberOfTiles(tif_)) return false;
            const tmsize_t want = static_cast<tmsize_t>(tileBytes_);
            std::memset(tile_.get(), 0, tileBytes_);
            if (TIFFReadEncodedTile(tif_, tile, tile_.get(), want) != want) return false;
            const size_t copy = std::min(tileRowBytes_, rowBytes_ - offset);
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(dest + r * rowBytes_ + offset, tile_.get() + r * tileRowBytes_, copy);
        }
        return true;
    }

    TIFF* tif_ = nullptr;
    uint32_t height_ = 0, bandRows_ = 0, tileWidth_ = 0, planes_ = 1;
    uint64_t stripsPerPlane_ = 0;
    bool tiled_ = false;
    size_t rowBytes_ = 0, tileRowBytes_ = 0, tileBytes_ = 0, planeBytes_ = 0;
    std::unique_ptr<uint8_t[]> band_, tile_;
};

// ---- Converting samples ----------------------------------------------------------------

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

Channels RowChannels(const BandReader& band, const Layout& l, uint32_t r) {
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
        ch.first[c] = separate ? band.row(static_cast<uint32_t>(c), r) : band.row(0, r) + c * sampleBytes;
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
void ConvertIndexRow(const BandReader& band, const Layout& l, uint32_t r, uint8_t* out) {
    const uint8_t* in = band.row(0, r);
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
        Channels ch = RowChannels(band, l, r);
        const uint32_t scale = ch.wide() ? 1 : 257;
        for (uint32_t x = 0; x < width; ++x) out[x] = Unpremultiply(ch.Get(0, x) * scale, ch.Get(1, x) * scale);
    } else if (l.bitsPerSample < 8 || (l.bitsPerSample == 8 && l.samplesPerPixel == 1) ||
               (l.bitsPerSample == 8 && l.planar == PLANARCONFIG_SEPARATE)) {
        std::memcpy(out, in, (static_cast<size_t>(width) * l.bitsPerSample + 7) / 8);
    } else {
        // 16-bit MinIsWhite is inverted before scaling, so its colour table rises.
        Channels ch = RowChannels(band, l, r);
        const uint32_t flip = ch.wide() && l.photometric == PHOTOMETRIC_MINISWHITE ? 65535 : 0;
        for (uint32_t x = 0; x < width; ++x)
            out[x] = ch.wide() ? Scale16(ch.Get(0, x) ^ flip) : static_cast<uint8_t>(ch.Get(0, x));
    }
}

void ConvertRgbRow(const Channels& ch, uint32_t width, bool premultiplied, uint8_t* out) {
    if (!premultiplied && !ch.wide()) {  // the common case: 8-bit samples, reordered only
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

int DecodeBands(TIFF* tif, const Layout& l, imgdes* img, const bool& failed) {
    BandReader band;
    if (int rc = band.Init(tif, l); rc != IL_OK) return rc;
    for (uint32_t b = 0; b < band.bands(); ++b) {
        if (!band.Read(b) || failed) return IL_BAD_TIF;
        const uint32_t first = b * band.bandRows();
        const uint32_t rows = std::min(band.bandRows(), l.height - first);
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* out = ImageRow(img, first + r);
            if (l.kind == Kind::Grey || l.kind == Kind::Palette)
                ConvertIndexRow(band, l, r, out);
            else if (l.kind == Kind::Rgb)
                ConvertRgbRow(RowChannels(band, l, r), l.width, l.premultiplied, out);
            else if (l.kind == Kind::Lab)
                ConvertLabRow(RowChannels(band, l, r), l.width, out);
            else
                ConvertCmykRow(RowChannels(band, l, r), l.width, out);
        }
    }
    return IL_OK;
}

int DecodeRgba(TIFF* tif, const Layout& l, imgdes* img) {
    size_t pixels, bytes;
    if (!CheckedMul(l.width, l.height, pixels) || !CheckedMul(pixels, 4, bytes) || bytes > MaxImageBytes())
        return IL_NO_MEMORY;
    auto raster = std::make_unique_for_overwrite<uint32_t[]>(pixels);
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster.get(), ORIENTATION_TOPLEFT, 1)) return IL_BAD_TIF;
    for (uint32_t y = 0; y < l.height; ++y) {
        const uint32_t* in = raster.get() + static_cast<size_t>(y) * l.width;
        uint8_t* out = ImageRow(img, y);
        for (uint32_t x = 0; x < l.width; ++x, out += 3) {
            out[0] = static_cast<uint8_t>(TIFFGetB(in[x]));
            out[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
            out[2] = static_cast<uint8_t>(TIFFGetR(in[x]));
        }
    }
    return IL_OK;
}

// The colour table: the file's colour map, or a grey ramp of the file's levels (falling
// for MinIsWhite up to 8 bits). 2-bit values use the first 4 of the 16 entries.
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

void FillInfo(TIFF* tif, const Layout& l, TifInfo* info) {
    *info = {};
    info->byteOrder = TIFFIsBigEndian(tif) ? 0x4D4D : 0x4949;
    info->width = static_cast<int32_t>(l.width);
    info->height = static_cast<int32_t>(l.height);
    info->bitsPerSample = l.bitsPerSample;
    info->samplesPerPixel = l.samplesPerPixel;
    info->photometric = l.photometric;
    info->compression = l.compression;
    info->planarConfig = l.planar;
    info->bitsPerPixel = l.bits;
}

// ---- Writing -------------------------------------------------------------------------------

// The writer's FILE* as a libtiff client file; the first failed write keeps its errno.
struct FileSink {
    std::FILE* file;
    int error;
};

tmsize_t SinkRead(thandle_t, void*, tmsize_t) { return 0; }
tmsize_t SinkWrite(thandle_t handle, void* data, tmsize_t n) {
    auto* s = static_cast<FileSink*>(handle);
    if (n <= 0) return 0;
    size_t done = std::fwrite(data, 1, static_cast<size_t>(n), s->file);
    if (done != static_cast<size_t>(n) && !s->error) s->error = errno ? errno : EIO;
    return static_cast<tmsize_t>(done);
}
toff_t SinkSeek(thandle_t handle, toff_t offset, int whence) {
    auto* s = static_cast<FileSink*>(handle);
    if (offset > static_cast<toff_t>(INT64_MAX) || fseeko(s->file, static_cast<off_t>(offset), whence) != 0)
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(ftello(s->file));
}
int SinkClose(thandle_t) { return 0; }
toff_t SinkSize(thandle_t handle) {
    auto* s = static_cast<FileSink*>(handle);
    struct stat st {};
    std::fflush(s->file);
    return fstat(fileno(s->file), &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}
int SinkMap(thandle_t, void**, toff_t*) { return 0; }
void SinkUnmap(thandle_t, void*, toff_t) {}

void SetTags(TIFF* tif, const imgdes* img, uint32_t rowsPerStrip) {
    const int bits = ImageBits(img);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(ImageWidth(img)));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(ImageHeight(img)));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits == 24 ? 8 : bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(bits == 24 ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bits == 24 ? PHOTOMETRIC_RGB : PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (bits == 24) return;
    // The colour map has 2^bits entries of 16 bits each (TIFF 6.0, section 5).
    const size_t entries = size_t{1} << bits;
    std::vector<uint16_t> map(entries * 3, 0);
    for (size_t i = 0; i < entries && i < static_cast<size_t>(img->colors); ++i) {
        map[i] = static_cast<uint16_t>(img->palette[i].rgbRed * 257);
        map[entries + i] = static_cast<uint16_t>(img->palette[i].rgbGreen * 257);
        map[2 * entries + i] = static_cast<uint16_t>(img->palette[i].rgbBlue * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
}

// One row as the file stores it: R, G, B for 24-bit, packed indexes otherwise (bits past
// the last pixel cleared).
void FileRow(const imgdes* img, uint32_t y, size_t rowBytes, uint8_t* out) {
    const uint8_t* in = ImageRow(img, y);
    if (ImageBits(img) == 24) {
        for (size_t i = 0; i < rowBytes; i += 3) {
            out[i] = in[i + 2];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i];
        }
        return;
    }
    std::memcpy(out, in, rowBytes);
    ClearRowTail(out, static_cast<uint32_t>(ImageWidth(img)), ImageBits(img), rowBytes);
}

bool WriteStrips(TIFF* tif, const imgdes* img, size_t rowBytes, uint32_t rowsPerStrip) {
    const uint32_t height = static_cast<uint32_t>(ImageHeight(img));
    std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
    for (uint32_t first = 0, s = 0; first < height; first += rowsPerStrip, ++s) {
        const uint32_t rows = std::min(rowsPerStrip, height - first);
        for (uint32_t r = 0; r < rows; ++r) FileRow(img, first + r, rowBytes, strip.data() + r * rowBytes);
        const tmsize_t size = static_cast<tmsize_t>(rows * rowBytes);
        if (TIFFWriteEncodedStrip(tif, s, strip.data(), size) != size) return false;
    }
    return true;
}

int WriteTiff(const imgdes* img, std::FILE* file) {
    const int bits = ImageBits(img);
    const size_t rowBytes = (static_cast<size_t>(ImageWidth(img)) * bits + 7) / 8;
    const uint32_t rowsPerStrip =
        static_cast<uint32_t>(std::clamp<size_t>(65536 / rowBytes, 1, static_cast<size_t>(ImageHeight(img))));
    bool failed = false;
    FileSink sink{file, 0};
    TIFFOpenOptions* opts = MakeOptions(&failed);
    if (!opts) return IL_NO_MEMORY;
    TIFF* tif = TIFFClientOpenExt("output", "w", &sink, SinkRead, SinkWrite, SinkSeek, SinkClose, SinkSize, SinkMap,
                                  SinkUnmap, opts);
    TIFFOpenOptionsFree(opts);
    if (!tif) return IL_CANNOT_CREATE;
    SetTags(tif, img, rowsPerStrip);
    bool written = WriteStrips(tif, img, rowBytes, rowsPerStrip);
    TIFFClose(tif);  // writes the directory
    if (sink.error) return sink.error == ENOSPC || sink.error == EDQUOT ? IL_DISK_FULL : IL_CANNOT_CREATE;
    return written && !failed ? IL_OK : IL_CANNOT_CREATE;
}

int ReadInfo(TiffInput& in, TifInfo* info) {
    if (!info) return IL_BAD_DATA;
    if (!in.tif()) return IL_BAD_TIF;
    Layout l;
    if (ReadLayout(in.tif(), in.length(), l) != IL_OK) return IL_BAD_TIF;
    FillInfo(in.tif(), l, info);
    return IL_OK;
}

}  // namespace

// A classic TIFF file (not BigTIFF) has 32-bit offsets: its pixels, and the room for
// the directory and the strips' offsets and sizes (8 bytes a strip of 64 KB or more),
// stay under 4 GB.
int TifFits(int width, int height, int bits) {
    constexpr uint64_t kDirectoryRoom = uint64_t{2} << 20;
    size_t rowBytes, imageBytes;
    if (!RowBytes(static_cast<uint64_t>(width), static_cast<unsigned>(bits), 1, rowBytes) ||
        !CheckedMul(rowBytes, static_cast<size_t>(height), imageBytes) ||
        imageBytes > (uint64_t{1} << 32) - kDirectoryRoom)
        return FailWith(IL_NO_MEMORY, "a TIF file holds at most 4 GB");
    return IL_OK;
}

int TifReadInfo(const uint8_t* data, size_t size, TifInfo* info) {
    TiffInput in(data, size);
    return ReadInfo(in, info);
}

int TifDecode(const uint8_t* data, size_t size, imgdes* img) {
    if (int rc = CheckImage(img); rc != IL_OK) return rc;
    TiffInput in(data, size);
    if (!in.tif()) return IL_BAD_TIF;
    Layout l;
    if (int rc = ReadLayout(in.tif(), size, l); rc != IL_OK) return rc;
    if (int rc = CheckDecodedSize(l.width, l.height, l.bits, IL_BAD_TIF); rc != IL_OK) return rc;
    if (int rc = CheckTarget(img, static_cast<int>(l.width), static_cast<int>(l.height), l.bits); rc != IL_OK)
        return rc;
    int rc = l.kind == Kind::Rgba ? DecodeRgba(in.tif(), l, img) : DecodeBands(in.tif(), l, img, in.failed());
    if (rc == IL_OK && in.failed()) rc = IL_BAD_TIF;
    if (rc != IL_OK) return rc;
    if (img->colors) SetPalette(in.tif(), l, img);
    for (uint32_t y = 0; y < l.height; ++y) ClearRowTail(ImageRow(img, y), l.width, l.bits, img->buffwidth);
    return IL_OK;
}

// The header and the directory of nearly every file lie in its first part; a directory
// or tag values further on are read from the file when libtiff asks for them.
int TifReadFileInfo(const char* path, size_t headBytes, TifInfo* info) {
    InputFile file;
    if (int rc = file.Open(path); rc != IL_OK) return rc;
    auto head = std::make_unique_for_overwrite<uint8_t[]>(headBytes);
    const size_t held = file.ReadAt(0, head.get(), static_cast<size_t>(std::min<uint64_t>(file.length(), headBytes)));
    TiffInput in(Source{head.get(), held, file.length(), &file});
    return ReadInfo(in, info);
}

}  // namespace imagelib

int tiffinfo(const char* path, TifInfo* info) {
    return imagelib::TifReadFileInfo(path, imagelib::kInfoHeadBytes, info);
}

int loadtif(const char* path, imgdes* img) { return imagelib::WithFile(path, imagelib::TifDecode, img); }

int savetif(const char* path, const imgdes* img, int compression) {
    if (int rc = imagelib::CheckImage(img); rc != IL_OK) return rc;
    if (compression != 0) return IL_BAD_DATA;
    if (int rc = imagelib::TifFits(ImageWidth(img), ImageHeight(img), ImageBits(img)); rc != IL_OK) return rc;
    imagelib::FileWriter writer;
    if (int rc = writer.Open(path); rc != IL_OK) return rc;
    if (int rc = imagelib::WriteTiff(img, writer.file()); rc != IL_OK) return rc;
    return writer.Commit();
}
