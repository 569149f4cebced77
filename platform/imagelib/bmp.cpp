// Windows and OS/2 bitmaps: 1, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8, bit-field masks.
#include <algorithm>
#include <array>
#include <vector>

#include "codec_util.h"
#include "codecs.h"

namespace imagelib {
namespace {

constexpr uint32_t BI_ALPHABITFIELDS = 6;
constexpr size_t FileHeaderSize = 14;
constexpr uint32_t Os2HeaderSize = 12;
constexpr uint32_t LargestHeaderSize = 124;  // BITMAPV5HEADER
// How much shorter than its size field a file may be: the padding some writers count.
constexpr uint64_t kLostPadding = 16;
// The most pixels one run-length code fills, and the pictures small enough to be left
// mostly to the codes that skip pixels.
constexpr uint64_t kLargestRun = 255;
constexpr uint64_t kRlePixelsAlwaysAllowed = uint64_t{1} << 24;

struct BmpLayout {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;  // always positive
    bool topDown = false;
    uint16_t planes = 0;
    uint16_t fileBits = 0;
    uint32_t compression = BI_RGB;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
    uint32_t clrUsed = 0, clrImportant = 0;
    std::array<uint32_t, 3> masks{};  // red, green, blue
    size_t paletteOffset = 0;
    uint32_t paletteEntries = 0;
    unsigned paletteEntrySize = 4;
    size_t pixelOffset = 0;
    size_t fileRowBytes = 0;
    int bits = 0;  // delivered depth
};

bool IsRle(const BmpLayout& b) { return b.compression == BI_RLE8 || b.compression == BI_RLE4; }

int DeliveredBits(int fileBits) { return fileBits <= 8 ? fileBits : 24; }

// Reads the header fields that a BITMAPINFOHEADER (or a shorter OS/2 2.x header) carries.
void ReadInfoHeader(ByteReader& r, BmpLayout& b) {
    size_t end = r.pos() - 4 + b.headerSize;
    b.width = static_cast<int32_t>(r.u32le());
    b.height = static_cast<int32_t>(r.u32le());
    b.planes = r.u16le();
    b.fileBits = r.u16le();
    auto field = [&](uint32_t fallback) { return r.pos() + 4 <= end ? r.u32le() : fallback; };
    b.compression = field(BI_RGB);
    b.sizeImage = field(0);
    b.xPelsPerMeter = static_cast<int32_t>(field(0));
    b.yPelsPerMeter = static_cast<int32_t>(field(0));
    b.clrUsed = field(0);
    b.clrImportant = field(0);
    if (b.headerSize >= 52)
        for (uint32_t& m : b.masks) m = r.u32le();
}

int CheckCompression(BmpLayout& b, ByteReader& r) {
    switch (b.compression) {
    case BI_RGB:
        if (b.fileBits == 16) b.masks = {0x7C00, 0x03E0, 0x001F};
        if (b.fileBits == 32) b.masks = {0xFF0000, 0x00FF00, 0x0000FF};
        return IL_OK;
    case BI_RLE8:  // bottom-up as the format says, or top-down as the height's sign says
        return b.fileBits == 8 ? IL_OK : FailWith(IL_BAD_BMP, "RLE8 data in a %u-bit file", b.fileBits);
    case BI_RLE4:
        return b.fileBits == 4 ? IL_OK : FailWith(IL_BAD_BMP, "RLE4 data in a %u-bit file", b.fileBits);
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (b.fileBits != 16 && b.fileBits != 32)
            return FailWith(IL_BAD_BMP, "bit-field masks in a %u-bit file", b.fileBits);
        // A Windows 3 header is followed by the masks; later headers hold them.
        if (b.headerSize < 52) {
            for (uint32_t& m : b.masks) m = r.u32le();
            if (b.compression == BI_ALPHABITFIELDS) r.skip(4);
        }
        return r.ok() ? IL_OK : IL_BAD_BMP;
    default:  // BI_JPEG (4), BI_PNG (5) and unknown methods
        return FailWith(IL_BAD_BMP, "unsupported compression %u", b.compression);
    }
}

int CheckRle(const uint8_t* data, size_t size, uint64_t length, const BmpLayout& b);

// Reads and checks everything the decoder relies on: sizes against the file's length and
// the limits, and the run-length codes when there are any. The headers come from the
// first `size` bytes of the file.
int ParseLayout(const uint8_t* data, size_t size, uint64_t length, BmpLayout& b) {
    ByteReader r(data, size);
    if (r.u8() != 'B' || r.u8() != 'M') return FailWith(IL_BAD_BMP, "no BM signature");
    // Writers get the file-size field wrong, and the pixels are placed by the pixel
    // offset and the dimensions: it only tells that run-length codes were cut short.
    const uint32_t fileSize = r.u32le();
    r.skip(4);  // reserved
    uint32_t offBits = r.u32le();
    b.headerSize = r.u32le();
    if (!r.ok()) return ShortRead(size, length, IL_BAD_BMP, "file header");
    if (b.headerSize == Os2HeaderSize) {
        b.width = r.u16le();
        b.height = r.u16le();
        b.planes = r.u16le();
        b.fileBits = r.u16le();
        b.paletteEntrySize = 3;
    } else if (b.headerSize >= 16 && b.headerSize <= LargestHeaderSize) {
        if (r.left() < b.headerSize - 4) return ShortRead(size, length, IL_BAD_BMP, "bitmap header");
        ReadInfoHeader(r, b);
        r.seek(FileHeaderSize + b.headerSize);
    } else {
        return FailWith(IL_BAD_BMP, "unknown header size %u", b.headerSize);
    }
    if (!r.ok()) return ShortRead(size, length, IL_BAD_BMP, "bitmap header");
    if (b.height == INT32_MIN || b.width <= 0 || b.height == 0)
        return FailWith(IL_BAD_BMP, "invalid picture size %d x %d", b.width, b.height);
    if (b.planes != 1) return FailWith(IL_BAD_BMP, "%u planes where 1 is allowed", b.planes);
    b.topDown = b.height < 0;
    if (b.topDown) b.height = -b.height;
    switch (b.fileBits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return FailWith(IL_BAD_BMP, "unsupported depth of %u bits", b.fileBits);
    }
    if (int rc = CheckCompression(b, r); rc != IL_OK)
        return r.ok() ? rc : ShortRead(size, length, rc, "bit-field masks");

    b.paletteOffset = r.pos();
    if (b.fileBits <= 8) {
        uint32_t most = 1u << b.fileBits;
        if (b.clrUsed > most)
            return FailWith(IL_BAD_BMP, "%u colours for %u-bit pixels", b.clrUsed, b.fileBits);
        b.paletteEntries = b.clrUsed == 0 ? most : b.clrUsed;
        // A pixel offset inside the nominal table means the file holds fewer entries.
        if (offBits >= b.paletteOffset && offBits < b.paletteOffset + size_t{b.paletteEntries} * b.paletteEntrySize)
            b.paletteEntries = static_cast<uint32_t>((offBits - b.paletteOffset) / b.paletteEntrySize);
        if (!r.skip(size_t{b.paletteEntries} * b.paletteEntrySize))
            return ShortRead(size, length, IL_BAD_BMP, "colour table");
    }
    b.pixelOffset = offBits ? offBits : r.pos();
    if (b.pixelOffset >= length) return FailWith(IL_BAD_BMP, "the pixel data lies past the end of the file");

    b.bits = DeliveredBits(b.fileBits);
    if (int rc = CheckDecodedSize(b.width, b.height, b.bits, IL_BAD_BMP); rc != IL_OK) return rc;
    if (!RowBytes(static_cast<uint64_t>(b.width), b.fileBits, 4, b.fileRowBytes)) return IL_NO_MEMORY;
    if (IsRle(b))
        return fileSize > length + kLostPadding ? FailWith(IL_BAD_BMP, "RLE data cut short")
                                                : CheckRle(data, size, length, b);
    // Every row inside the file; the last one may lack its padding.
    size_t needed;
    const size_t lastRowBytes = (static_cast<size_t>(b.width) * b.fileBits + 7) / 8;
    if (!CheckedMulAdd(b.fileRowBytes, static_cast<size_t>(b.height) - 1, lastRowBytes, needed) ||
        needed > length - b.pixelOffset)
        return FailWith(IL_BAD_BMP, "pixel data cut short");
    return IL_OK;
}

void LoadPalette(const uint8_t* data, const BmpLayout& b, imgdes* img) {
    ClearPalette(img);
    const uint8_t* p = data + b.paletteOffset;
    for (uint32_t i = 0; i < b.paletteEntries; ++i, p += b.paletteEntrySize)
        img->palette[i] = {p[0], p[1], p[2], 0};
}

uint8_t* DestRow(const BmpLayout& b, const imgdes* img, uint32_t fileRow) {
    return ImageRow(img, b.topDown ? fileRow : static_cast<uint32_t>(b.height) - 1 - fileRow);
}

// 1, 4, 8 and 24-bit rows have the layout of our rows already.
void DecodeDirect(const uint8_t* pixels, const BmpLayout& b, imgdes* img) {
    size_t usedBytes = (static_cast<size_t>(b.width) * b.fileBits + 7) / 8;
    for (uint32_t y = 0; y < static_cast<uint32_t>(b.height); ++y) {
        uint8_t* row = DestRow(b, img, y);
        std::memcpy(row, pixels + y * b.fileRowBytes, usedBytes);
        ClearRowTail(row, static_cast<uint32_t>(b.width), b.bits, img->buffwidth);
    }
}

// One colour channel of a bit-field pixel, read the way ImageMagick reads it: the channel
// is moved to the top of a 16-bit value; short forms are widened by repeating their top
// bits (5-bit channels, 6-bit green and anything up to 8 bits in 16-bit files; 8-bit
// channels in 32-bit files); the 16-bit value is then divided by 257.
class Channel {
public:
    Channel(uint32_t mask, int fileBits, bool green) : mask_(mask) {
        unsigned bits = 0;
        if (mask_) {
            while (!((mask_ << shift_) & 0x80000000u)) ++shift_;
            while (bits + shift_ < 32 && ((mask_ << (shift_ + bits)) & 0x80000000u)) ++bits;
        }
        widen5_ = fileBits == 16 && bits == 5;
        widen6_ = fileBits == 16 && bits == 6 && green;
        widenByte_ = fileBits == 16 ? bits <= 8 : bits == 8;
    }
    uint8_t operator()(uint32_t pixel) const {
        uint32_t q = ((pixel & mask_) << shift_) >> 16;
        if (widen5_) q |= (q & 0xE000) >> 5;
        if (widen6_) q |= (q & 0xC000) >> 6;
        if (widenByte_) q |= (q & 0xFF00) >> 8;
        return static_cast<uint8_t>(q / 257);
    }

private:
    uint32_t mask_;
    unsigned shift_ = 0;
    bool widen5_ = false, widen6_ = false, widenByte_ = false;
};

void DecodeBitfields(const uint8_t* pixels, const BmpLayout& b, imgdes* img) {
    const bool plain32 = b.fileBits == 32 && b.masks == std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    const Channel red(b.masks[0], b.fileBits, false), green(b.masks[1], b.fileBits, true),
        blue(b.masks[2], b.fileBits, false);
    const uint32_t width = static_cast<uint32_t>(b.width);
    for (uint32_t y = 0; y < static_cast<uint32_t>(b.height); ++y) {
        const uint8_t* in = pixels + y * b.fileRowBytes;
        uint8_t* out = DestRow(b, img, y);
        if (plain32) {
            for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        } else if (b.fileBits == 32) {
            for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
                uint32_t p = uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
                out[0] = blue(p);
                out[1] = green(p);
                out[2] = red(p);
            }
        } else {
            for (uint32_t x = 0; x < width; ++x, in += 2, out += 3) {
                uint32_t p = uint32_t{in[0]} | uint32_t{in[1]} << 8;
                out[0] = blue(p);
                out[1] = green(p);
                out[2] = red(p);
            }
        }
        ClearRowTail(DestRow(b, img, y), width, 24, img->buffwidth);
    }
}

// Walks RLE8 or RLE4 codes: runs, literal runs, end of line, end of bitmap and delta
// codes, handing each run and literal run to the sink with the row and column it starts
// at. IL_BAD_BMP when the data ends before the end of the bitmap or the last row.
template <class Sink>
int WalkRle(const uint8_t* p, size_t n, const BmpLayout& b, Sink& sink) {
    const bool four = b.compression == BI_RLE4;
    const uint64_t height = static_cast<uint64_t>(b.height);
    uint64_t x = 0, y = 0;
    size_t i = 0;
    while (y < height) {
        if (n - i < 2) return FailWith(IL_BAD_BMP, "RLE data cut short");
        const uint8_t count = p[i], code = p[i + 1];
        i += 2;
        if (count) {
            sink.Run(y, x, count, code);
            x += count;
        } else if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            return IL_OK;
        } else if (code == 2) {
            if (n - i < 2) return FailWith(IL_BAD_BMP, "RLE data cut short");
            x += p[i];
            y += p[i + 1];
            i += 2;
        } else {
            const size_t bytes = four ? (code + 1u) / 2 : code;
            if (n - i < bytes) return FailWith(IL_BAD_BMP, "RLE data cut short");
            sink.Literal(y, x, code, p + i);
            x += code;
            i = std::min(n, i + bytes + (bytes & 1));
        }
    }
    return IL_OK;
}

struct RleCheck {
    void Run(uint64_t, uint64_t, unsigned, uint8_t) {}
    void Literal(uint64_t, uint64_t, unsigned, const uint8_t*) {}
};

// The codes are checked before anything is allocated or cleared for the picture, which
// a few bytes can claim to be of any size. A picture larger than the codes could fill,
// at most 255 pixels for every two bytes, is refused first; smaller ones may leave
// rows and their ends to the end-of-line, delta and end-of-bitmap codes. The codes need
// the whole file.
int CheckRle(const uint8_t* data, size_t size, uint64_t length, const BmpLayout& b) {
    const uint64_t pixels = static_cast<uint64_t>(b.width) * static_cast<uint64_t>(b.height);
    if (pixels > kRlePixelsAlwaysAllowed && pixels / kLargestRun > (length - b.pixelOffset) / 2)
        return FailWith(IL_BAD_BMP, "too little RLE data for %d x %d pixels", b.width, b.height);
    if (size < length) return kNeedWholeFile;
    RleCheck check;
    return WalkRle(data + b.pixelOffset, size - b.pixelOffset, b, check);
}

// Writes runs into the picture. Pixels that no code reaches keep index 0; pixels past
// the right edge are dropped.
class RleWriter {
public:
    RleWriter(const BmpLayout& b, const imgdes* img) : b_(b), img_(img), four_(b.compression == BI_RLE4) {}
    void Run(uint64_t y, uint64_t x, unsigned count, uint8_t code) {
        uint8_t* row = DestRow(b_, img_, static_cast<uint32_t>(y));
        const uint64_t end = std::min<uint64_t>(x + count, static_cast<uint64_t>(b_.width));
        for (uint64_t k = x; k < end; ++k) Put(row, k, !four_ ? code : (k - x) & 1 ? code & 0x0F : code >> 4);
    }
    void Literal(uint64_t y, uint64_t x, unsigned count, const uint8_t* p) {
        uint8_t* row = DestRow(b_, img_, static_cast<uint32_t>(y));
        const uint64_t end = std::min<uint64_t>(x + count, static_cast<uint64_t>(b_.width));
        for (uint64_t k = x; k < end; ++k) {
            const size_t at = static_cast<size_t>(k - x);
            Put(row, k, !four_ ? p[at] : at & 1 ? p[at / 2] & 0x0F : p[at / 2] >> 4);
        }
    }

private:
    void Put(uint8_t* row, uint64_t x, unsigned index) {
        if (!four_)
            row[x] = static_cast<uint8_t>(index);
        else if (x & 1)
            row[x / 2] |= static_cast<uint8_t>(index & 0x0F);
        else
            row[x / 2] |= static_cast<uint8_t>(index << 4);
    }
    const BmpLayout& b_;
    const imgdes* img_;
    bool four_;
};

int DecodeRle(const uint8_t* p, size_t n, const BmpLayout& b, imgdes* img) {
    std::memset(img->ibuff, 0, static_cast<size_t>(img->buffwidth) * static_cast<size_t>(b.height));
    RleWriter writer(b, img);
    return WalkRle(p, n, b, writer);
}

size_t PaletteBytes(int bits) { return bits == 24 ? 0 : (size_t{1} << bits) * 4; }
size_t PixelOffset(int bits) { return FileHeaderSize + sizeof(BITMAPINFOHEADER) + PaletteBytes(bits); }

}  // namespace

// The file's size field, and the size of its pixels, are 32 bits.
int BmpFits(int width, int height, int bits) {
    size_t rowBytes, imageBytes;
    if (!RowBytes(static_cast<uint64_t>(width), static_cast<unsigned>(bits), 4, rowBytes) ||
        !CheckedMul(rowBytes, static_cast<size_t>(height), imageBytes) || imageBytes > UINT32_MAX - PixelOffset(bits))
        return FailWith(IL_NO_MEMORY, "a BMP file holds at most 4 GB");
    return IL_OK;
}

int BmpReadInfo(const uint8_t* data, size_t size, uint64_t length, BmpInfo* info) {
    if (!info) return IL_BAD_DATA;
    BmpLayout b;
    if (int rc = ParseLayout(data, size, length, b); rc != IL_OK) return rc;
    *info = {};
    info->biSize = b.headerSize;
    info->biWidth = b.width;
    info->biHeight = b.height;
    info->biPlanes = b.planes;
    info->biBitCount = static_cast<uint16_t>(b.bits);
    info->biCompression = b.compression;
    info->biSizeImage = b.sizeImage;
    info->biXPelsPerMeter = b.xPelsPerMeter;
    info->biYPelsPerMeter = b.yPelsPerMeter;
    info->biClrUsed = b.paletteEntries;
    info->biClrImportant = b.clrImportant;
    return IL_OK;
}

int BmpDecode(const uint8_t* data, size_t size, imgdes* img) {
    BmpLayout b;
    if (int rc = ParseLayout(data, size, size, b); rc != IL_OK) return rc;
    if (CheckTarget(img, b.width, b.height, b.bits) != IL_OK) return IL_BAD_DATA;
    if (b.bits <= 8) LoadPalette(data, b, img);
    const uint8_t* pixels = data + b.pixelOffset;
    if (IsRle(b)) return DecodeRle(pixels, size - b.pixelOffset, b, img);
    if (b.fileBits == 16 || b.fileBits == 32)
        DecodeBitfields(pixels, b, img);
    else
        DecodeDirect(pixels, b, img);
    return IL_OK;
}

}  // namespace imagelib

int bmpinfo(const char* path, BmpInfo* info) {
    return imagelib::WithFileHead(path, imagelib::BmpReadInfo, info, IL_BAD_BMP);
}

int loadbmp(const char* path, imgdes* img) { return imagelib::WithFile(path, imagelib::BmpDecode, img); }

// Windows 3 bitmap, uncompressed, bottom-up, with the full colour table.
int savebmp(const char* path, const imgdes* img, int /*compression*/) {
    using namespace imagelib;
    if (int rc = CheckImage(img); rc != IL_OK) return rc;
    const int bits = ImageBits(img);
    const uint32_t width = static_cast<uint32_t>(ImageWidth(img)), height = static_cast<uint32_t>(ImageHeight(img));
    if (int rc = BmpFits(ImageWidth(img), ImageHeight(img), bits); rc != IL_OK) return rc;
    const size_t paletteBytes = PaletteBytes(bits);
    const size_t offBits = PixelOffset(bits);
    const size_t imageBytes = size_t{img->buffwidth} * height;

    FileWriter out;
    if (int rc = out.Open(path); rc != IL_OK) return rc;
    out.Put8('B');
    out.Put8('M');
    out.Put32le(static_cast<uint32_t>(offBits + imageBytes));
    out.Put32le(0);
    out.Put32le(static_cast<uint32_t>(offBits));
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = static_cast<int32_t>(width);
    h.biHeight = static_cast<int32_t>(height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bits);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<uint32_t>(imageBytes);
    h.biXPelsPerMeter = h.biYPelsPerMeter = 2835;  // 72 dpi
    h.biClrUsed = static_cast<uint32_t>(paletteBytes / 4);
    out.Write(&h, sizeof h);  // the header's fields are little-endian, as on this host
    if (paletteBytes) {
        std::vector<RGBQUAD> palette(paletteBytes / 4, RGBQUAD{0, 0, 0, 0});
        for (size_t i = 0; i < palette.size() && i < static_cast<size_t>(img->colors); ++i)
            palette[i] = {img->palette[i].rgbBlue, img->palette[i].rgbGreen, img->palette[i].rgbRed, 0};
        out.Write(palette.data(), paletteBytes);
    }
    std::vector<uint8_t> row(img->buffwidth);
    for (uint32_t y = height; y-- > 0;) {
        std::memcpy(row.data(), ImageRow(img, y), row.size());
        ClearRowTail(row.data(), width, bits, row.size());
        out.Write(row.data(), row.size());
    }
    return out.Commit();
}
