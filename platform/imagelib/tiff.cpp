// TIFF files through libtiff: header information and decoding of the first page from
// bytes in memory (the writer is in tiff_write.cpp).
//
// The decoder reads strips or rows of tiles itself (chunky or planar, any compression
// libtiff has) and converts the samples to the delivered depth (tiff_colour.cpp):
// bilevel, grey and palette pictures keep their values with a colour table that shows
// them; RGB, CMYK and YCbCr become 24-bit B, G, R. Layouts that this does not cover, but
// libtiff's RGBA interface does, go through that.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "codec_util.h"
#include "codecs.h"
#include "tiff_internal.h"

namespace imagelib {
namespace tiff {
namespace {

// ---- libtiff set-up ----------------------------------------------------------------

// The name libtiff knows an input file by; some messages begin with it and ": ".
constexpr char kInputName[] = "file";
constexpr std::string_view kNamePrefix = "file: ";

// Records an error of one open file; only the first one's text is kept, as later ones
// tend to follow from it, and without the file's name in front.
int OnTiffError(TIFF*, void* userData, const char*, const char* format, va_list args) {
    auto* errors = static_cast<TiffErrors*>(userData);
    if (!errors || errors->failed) return 1;
    errors->failed = true;
    std::vsnprintf(errors->first, sizeof errors->first, format, args);
    const std::string_view text = errors->first;
    if (text.starts_with(kNamePrefix))
        std::memmove(errors->first, text.data() + kNamePrefix.size(), text.size() - kNamePrefix.size() + 1);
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

}  // namespace

TIFFOpenOptions* MakeOptions(TiffErrors* errors) {
    SilenceGlobalHandlers();
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    size_t cap = std::min<size_t>(MaxImageBytes(), static_cast<size_t>(INT64_MAX));
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(cap));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, OnTiffError, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, OnTiffWarning, nullptr);
    return opts;
}

namespace {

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

// IL_BAD_TIF with libtiff's first error as the reason, or `fallback` when it reported none.
int FailWithLibtiff(const TiffErrors& errors, const char* fallback) {
    return FailWithLibraryMessage(IL_BAD_TIF, errors.failed ? errors.first : fallback);
}

// An open file; the libtiff errors after the first directory is read are recorded, and
// those of an open that failed.
class TiffInput {
public:
    explicit TiffInput(Source source) : source_(source) {
        if (source_.length < 8) return;
        TIFFOpenOptions* opts = MakeOptions(&errors_);
        if (!opts) return;
        tif_ = TIFFClientOpenExt(kInputName, "r", &source_, SourceRead, SourceWrite, SourceSeek, SourceClose, SourceSize,
                                 SourceMap, SourceUnmap, opts);
        TIFFOpenOptionsFree(opts);
        // What libtiff complained of in a directory it could still read does not count:
        // only errors while reading pixels fail the picture.
        if (tif_) errors_.Clear();
    }
    TiffInput(const uint8_t* data, size_t size) : TiffInput(Source{data, data ? size : 0, data ? size : 0, nullptr}) {}
    ~TiffInput() {
        if (tif_) TIFFClose(tif_);
    }
    TiffInput(const TiffInput&) = delete;
    TiffInput& operator=(const TiffInput&) = delete;

    TIFF* tif() const { return tif_; }
    const TiffErrors& errors() const { return errors_; }
    uint64_t length() const { return source_.length; }

    // IL_BAD_TIF with why the file did not open.
    int RefuseUnopened() const {
        if (source_.length < 8) return FailWith(IL_BAD_TIF, "the file ends inside its header");
        return FailWithLibtiff(errors_, "no directory that libtiff can read");
    }

private:
    Source source_;
    TiffErrors errors_;
    TIFF* tif_ = nullptr;
};

// ---- The picture's layout ---------------------------------------------------------------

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
int CheckChunks(TIFF* tif, uint32_t planes, uint64_t fileSize) {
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
    const char* kind = tiled ? "tile" : "strip";
    if (perPlane == 0) return FailWith(IL_BAD_TIF, "no %ss", kind);
    if (!tiled && rowsPerStrip == 0) return FailWith(IL_BAD_TIF, "0 rows per strip");
    for (uint32_t p = 0; p < planes; ++p)
        for (uint32_t i = 0; i < perPlane; ++i) {
            const uint32_t chunk = p * perPlane + i;
            const uint64_t offset = TIFFGetStrileOffset(tif, chunk), bytes = TIFFGetStrileByteCount(tif, chunk);
            // Old-style JPEG may leave its one strip undescribed: its codec then reads the
            // stream that the JPEG interchange format tag points to.
            if (bytes == 0 && compression == COMPRESSION_OJPEG) continue;
            if (bytes == 0) return FailWith(IL_BAD_TIF, "%s %u is empty", kind, chunk);
            if (offset >= fileSize || bytes > fileSize - offset)
                return FailWith(IL_BAD_TIF, "%s %u lies outside the file", kind, chunk);
            const uint64_t rows = tiled ? tileLength
                                        : std::min<uint64_t>(rowsPerStrip, height - uint64_t{i} * rowsPerStrip);
            if (CodesEveryRow(compression) && rows / 8 > bytes)
                return FailWith(IL_BAD_TIF, "%s %u is too short for its rows", kind, chunk);
            if (expansion == 0) continue;
            const uint64_t decoded = tiled ? TIFFTileSize64(tif) : TIFFVStripSize64(tif, static_cast<uint32_t>(rows));
            if (decoded / expansion > bytes)
                return FailWith(IL_BAD_TIF, "%s %u is too short for its pixels", kind, chunk);
        }
    return IL_OK;
}

// The picture's layout, from a directory whose strips or tiles lie in a file of fileSize
// bytes.
int ReadLayout(TIFF* tif, uint64_t fileSize, Layout& l) {
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height) != 1)
        return FailWith(IL_BAD_TIF, "no image width or length");
    if (l.width == 0 || l.height == 0 || l.width > INT32_MAX || l.height > INT32_MAX)
        return FailWith(IL_BAD_TIF, "invalid picture size %u x %u", l.width, l.height);
    // SGILog's luminance (and chroma) come from libtiff as 8-bit grey (or RGB), as its
    // RGBA interface shows them.
    const uint16_t photometric = Field16(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    if ((photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV) &&
        TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_8BIT) != 1)
        return FailWith(IL_BAD_TIF, "SGILog data that libtiff cannot read");
    l.bitsPerSample = Field16(tif, TIFFTAG_BITSPERSAMPLE, 1);
    l.samplesPerPixel = Field16(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    l.compression = Field16(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    l.planar = Field16(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // A compression this libtiff cannot decode fails every strip: say so before a
    // picture is allocated for it.
    if (!TIFFIsCODECConfigured(l.compression))
        return FailWith(IL_BAD_TIF, "compression %u is not supported", l.compression);
    uint16_t sampleFormat = Field16(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric) != 1)
        l.photometric = l.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    l.floating = sampleFormat == SAMPLEFORMAT_IEEEFP;
    l.signedSamples = sampleFormat == SAMPLEFORMAT_INT;
    if (l.samplesPerPixel == 0) return FailWith(IL_BAD_TIF, "0 samples per pixel");
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID && !l.floating && !l.signedSamples)
        return FailWith(IL_BAD_TIF, "unsupported sample format %u", sampleFormat);
    const bool direct = ClassifyDirect(tif, l);
    if (!direct && l.signedSamples)  // the RGBA interface takes them as unsigned
        return FailWith(IL_BAD_TIF, "signed samples of %u bits in photometric %u", l.bitsPerSample, l.photometric);
    // ImageMagick honours the sign of grey samples alone, and reads the others as bits.
    if (l.kind != Kind::Grey) l.signedSamples = false;
    if (!direct) {
        char message[1024];
        if (!TIFFRGBAImageOK(tif, message)) return FailWithLibraryMessage(IL_BAD_TIF, message);
        l.kind = Kind::Rgba;
        l.channels = l.samplesPerPixel;
        l.bits = 24;
    }
    const uint32_t planesRead = l.planar == PLANARCONFIG_SEPARATE ? static_cast<uint32_t>(l.channels) : 1;
    return CheckChunks(tif, planesRead, fileSize);
}

// ---- Reading bands of rows --------------------------------------------------------------

// The raw rows of one band (a strip, or one row of tiles) for the planes the conversion
// uses.
class BandReader {
public:
    int Init(TIFF* tif, const Layout& l) {
        tif_ = tif;
        height_ = l.height;
        tiled_ = TIFFIsTiled(tif) != 0;
        planes_ = l.planar == PLANARCONFIG_SEPARATE ? static_cast<uint32_t>(l.channels) : 1;
        const uint64_t samplesInRow = static_cast<uint64_t>(l.width) *
                                      (l.planar == PLANARCONFIG_SEPARATE ? 1u : l.samplesPerPixel);
        if (!RowBytes(samplesInRow, l.bitsPerSample, 1, rowBytes_))
            return FailWith(IL_NO_MEMORY, "rows of %llu samples", static_cast<unsigned long long>(samplesInRow));
        if (tiled_) {
            if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_) != 1 ||
                TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows_) != 1 || tileWidth_ == 0 || bandRows_ == 0)
                return FailWith(IL_BAD_TIF, "invalid tile size %u x %u", tileWidth_, bandRows_);
            size_t tileBits;
            if (!CheckedMul(tileWidth_, static_cast<size_t>(l.bitsPerSample) * (samplesInRow / l.width), tileBits) ||
                tileBits % 8 != 0)
                return FailWith(IL_BAD_TIF, "tile columns that do not start on a byte");
            tileRowBytes_ = static_cast<size_t>(TIFFTileRowSize64(tif));
            const uint64_t tileSize = TIFFTileSize64(tif);
            if (tileRowBytes_ == 0 || tileSize == 0 || tileRowBytes_ * 8 < tileBits)
                return FailWith(IL_BAD_TIF, "invalid tile size %u x %u", tileWidth_, bandRows_);
            if (tileSize > MaxImageBytes())
                return FailWith(IL_NO_MEMORY, "a tile of %llu bytes is over the memory limit",
                                static_cast<unsigned long long>(tileSize));
            tileBytes_ = static_cast<size_t>(tileSize);
        } else {
            bandRows_ = Field32(TIFFTAG_ROWSPERSTRIP, height_);
            if (bandRows_ == 0) return FailWith(IL_BAD_TIF, "0 rows per strip");
            stripsPerPlane_ = (height_ - 1) / std::min(bandRows_, height_) + 1;
        }
        bandRows_ = std::min(bandRows_, height_);
        size_t planeBytes, total;
        if (!CheckedMul(rowBytes_, bandRows_, planeBytes) || !CheckedMul(planeBytes, planes_, total) ||
            total > MaxImageBytes())
            return FailWith(IL_NO_MEMORY, "a band of %u rows is over the memory limit", bandRows_);
        planeBytes_ = planeBytes;
        band_ = std::make_unique_for_overwrite<uint8_t[]>(total);
        if (tiled_) tile_ = std::make_unique_for_overwrite<uint8_t[]>(tileBytes_);
        return IL_OK;
    }

    uint32_t bands() const { return (height_ - 1) / bandRows_ + 1; }
    uint32_t bandRows() const { return bandRows_; }
    // Row r of the band in every plane read.
    BandRow row(uint32_t r) const {
        BandRow out{};
        for (uint32_t p = 0; p < planes_; ++p) out.plane[p] = band_.get() + p * planeBytes_ + r * rowBytes_;
        return out;
    }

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


int DecodeBands(TIFF* tif, const Layout& l, imgdes* img, const TiffErrors& errors) {
    BandReader band;
    if (int rc = band.Init(tif, l); rc != IL_OK) return rc;
    for (uint32_t b = 0; b < band.bands(); ++b) {
        const uint32_t first = b * band.bandRows();
        if (!band.Read(b) || errors.failed) {
            char fallback[64];
            std::snprintf(fallback, sizeof fallback, "the rows from %u on cannot be decoded", first);
            return FailWithLibtiff(errors, fallback);
        }
        const uint32_t rows = std::min(band.bandRows(), l.height - first);
        for (uint32_t r = 0; r < rows; ++r) ConvertRow(band.row(r), l, ImageRow(img, first + r));
    }
    return IL_OK;
}

int DecodeRgba(TIFF* tif, const Layout& l, imgdes* img, const TiffErrors& errors) {
    size_t pixels, bytes;
    if (!CheckedMul(l.width, l.height, pixels) || !CheckedMul(pixels, 4, bytes) || bytes > MaxImageBytes())
        return FailWith(IL_NO_MEMORY, "an RGBA copy of %u x %u pixels is over the memory limit", l.width, l.height);
    auto raster = std::make_unique_for_overwrite<uint32_t[]>(pixels);
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster.get(), ORIENTATION_TOPLEFT, 1))
        return FailWithLibtiff(errors, "libtiff cannot read the picture as RGBA");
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

int ReadInfo(TiffInput& in, TifInfo* info) {
    if (!info) return IL_BAD_DATA;
    if (!in.tif()) return in.RefuseUnopened();
    Layout l;
    if (ReadLayout(in.tif(), in.length(), l) != IL_OK) return IL_BAD_TIF;
    FillInfo(in.tif(), l, info);
    return IL_OK;
}

}  // namespace
}  // namespace tiff

int TifReadInfo(const uint8_t* data, size_t size, TifInfo* info) {
    tiff::TiffInput in(data, size);
    return tiff::ReadInfo(in, info);
}

int TifDecode(const uint8_t* data, size_t size, imgdes* img) {
    if (int rc = CheckImage(img); rc != IL_OK) return rc;
    tiff::TiffInput in(data, size);
    if (!in.tif()) return in.RefuseUnopened();
    tiff::Layout l;
    if (int rc = tiff::ReadLayout(in.tif(), size, l); rc != IL_OK) return rc;
    if (int rc = CheckDecodedSize(l.width, l.height, l.bits, IL_BAD_TIF); rc != IL_OK) return rc;
    if (int rc = CheckTarget(img, static_cast<int>(l.width), static_cast<int>(l.height), l.bits); rc != IL_OK)
        return rc;
    int rc = l.kind == tiff::Kind::Rgba ? tiff::DecodeRgba(in.tif(), l, img, in.errors())
                                        : tiff::DecodeBands(in.tif(), l, img, in.errors());
    if (rc == IL_OK && in.errors().failed) rc = tiff::FailWithLibtiff(in.errors(), "libtiff reported an error");
    if (rc != IL_OK) return rc;
    if (img->colors) tiff::SetPalette(in.tif(), l, img);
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
    tiff::TiffInput in(tiff::Source{head.get(), held, file.length(), &file});
    return tiff::ReadInfo(in, info);
}

}  // namespace imagelib

int tiffinfo(const char* path, TifInfo* info) {
    return imagelib::TifReadFileInfo(path, imagelib::kInfoHeadBytes, info);
}

int loadtif(const char* path, imgdes* img) { return imagelib::WithFile(path, imagelib::TifDecode, img); }
