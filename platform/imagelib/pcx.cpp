// ZSoft PCX: 1, 2, 4 (planar or packed), 8 and 24-bit pictures, run-length encoded.
#include <algorithm>
#include <vector>

#include "codec_util.h"
#include "codecs.h"

namespace imagelib {
namespace {

constexpr size_t HeaderSize = 128;
constexpr size_t HeaderPaletteOffset = 16;
constexpr size_t VgaPaletteSize = 769;  // 0x0C marker and 256 RGB entries
constexpr uint8_t VgaPaletteMarker = 0x0C;
// The most pixels bytes a run of two file bytes can stand for.
constexpr size_t LargestRun = 63;
// The header's first two colours in the 1-bit files we write.
constexpr uint8_t kMonoBlackWhite[6] = {0, 0, 0, 255, 255, 255};

enum class Layout { Mono, TwoBit, PackedFour, Planes, Indexed8, Rgb };

struct PcxLayout {
    uint8_t version = 0;
    bool rle = false;
    unsigned bitsPerPlane = 0;
    unsigned planes = 0;
    uint32_t width = 0, height = 0;
    uint32_t bytesPerLine = 0;
    uint16_t paletteInfo = 0;
    size_t lineBytes = 0;  // bytesPerLine * planes: one line of the decoded stream
    Layout layout = Layout::Mono;
    int bits = 0;  // delivered depth
};

bool ClassifyDepth(PcxLayout& p) {
    const unsigned bpp = p.bitsPerPlane, planes = p.planes;
    if (bpp == 1 && planes == 1) p.layout = Layout::Mono, p.bits = 1;
    else if (bpp == 1 && planes >= 2 && planes <= 4) p.layout = Layout::Planes, p.bits = 4;
    else if (bpp == 2 && planes == 1) p.layout = Layout::TwoBit, p.bits = 4;
    else if (bpp == 4 && planes == 1) p.layout = Layout::PackedFour, p.bits = 4;
    else if (bpp == 8 && planes == 1) p.layout = Layout::Indexed8, p.bits = 8;
    else if (bpp == 8 && (planes == 3 || planes == 4)) p.layout = Layout::Rgb, p.bits = 24;
    else return false;
    return true;
}

// The header comes from the first `size` bytes; the data is checked against the file's length.
int ParseLayout(const uint8_t* data, size_t size, uint64_t length, PcxLayout& p) {
    ByteReader r(data, size);
    if (size < HeaderSize) return ShortRead(size, length, IL_BAD_PCX, "header");
    if (r.u8() != 0x0A) return FailWith(IL_BAD_PCX, "no PCX signature");
    p.version = r.u8();
    uint8_t encoding = r.u8();
    p.bitsPerPlane = r.u8();
    uint16_t xMin = r.u16le(), yMin = r.u16le(), xMax = r.u16le(), yMax = r.u16le();
    r.seek(65);
    p.planes = r.u8();
    p.bytesPerLine = r.u16le();
    p.paletteInfo = r.u16le();
    if (encoding > 1) return FailWith(IL_BAD_PCX, "unknown encoding %u", encoding);
    if (xMax < xMin || yMax < yMin)
        return FailWith(IL_BAD_PCX, "the picture's window %u,%u to %u,%u is empty", xMin, yMin, xMax, yMax);
    if (!ClassifyDepth(p))
        return FailWith(IL_BAD_PCX, "unsupported depth of %u planes of %u bits", p.planes, p.bitsPerPlane);
    p.rle = encoding == 1;
    p.width = uint32_t{xMax} - xMin + 1;
    p.height = uint32_t{yMax} - yMin + 1;
    if (uint64_t{p.bytesPerLine} * 8 < uint64_t{p.width} * p.bitsPerPlane)
        return FailWith(IL_BAD_PCX, "%u bytes a line for %u pixels", p.bytesPerLine, p.width);
    if (int rc = CheckDecodedSize(p.width, p.height, p.bits, IL_BAD_PCX); rc != IL_OK) return rc;
    p.lineBytes = size_t{p.bytesPerLine} * p.planes;
    // The data must be able to hold the picture: raw, or at best 63 bytes per two.
    const uint64_t stream = uint64_t{p.lineBytes} * p.height, left = length - HeaderSize;
    if (p.rle && stream / LargestRun > left / 2 + 1)
        return FailWith(IL_BAD_PCX, "too little RLE data for %u x %u pixels", p.width, p.height);
    if (!p.rle && stream > left) return FailWith(IL_BAD_PCX, "pixel data cut short");
    return IL_OK;
}

// Hands out the decoded stream one line at a time; runs may cross line ends.
class LineReader {
public:
    LineReader(const uint8_t* data, size_t size, bool rle) : data_(data), size_(size), rle_(rle) {}
    size_t pos() const { return pos_; }

    bool Fill(uint8_t* line, size_t n) {
        size_t i = 0;
        while (i < n) {
            if (runLeft_) {
                size_t take = std::min<size_t>(runLeft_, n - i);
                std::memset(line + i, runValue_, take);
                i += take;
                runLeft_ -= static_cast<unsigned>(take);
                continue;
            }
            // Literal bytes up to the next run.
            while (i < n && pos_ < size_ && (!rle_ || data_[pos_] < 0xC0)) line[i++] = data_[pos_++];
            if (i == n) break;
            if (size_ - pos_ < 2) return false;
            runLeft_ = data_[pos_] & 0x3F;
            runValue_ = data_[pos_ + 1];
            pos_ += 2;
        }
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = HeaderSize;
    bool rle_;
    unsigned runLeft_ = 0;
    uint8_t runValue_ = 0;
};

void ConvertLine(const PcxLayout& p, const uint8_t* line, uint8_t* row) {
    const uint32_t w = p.width, bpl = p.bytesPerLine;
    switch (p.layout) {
    case Layout::Mono:
        std::memcpy(row, line, (w + 7) / 8);
        break;
    case Layout::PackedFour:
        std::memcpy(row, line, (w + 1) / 2);
        break;
    case Layout::Indexed8:
        std::memcpy(row, line, w);
        break;
    case Layout::TwoBit:
        for (uint32_t x = 0; x < w; x += 2) {
            uint8_t pair = static_cast<uint8_t>(line[x / 4] << (2 * (x % 4)));  // x is even: 2 pixels
            row[x / 2] = static_cast<uint8_t>((pair >> 6) << 4 | ((pair >> 4) & 3));
        }
        break;
    case Layout::Planes:
        std::memset(row, 0, (w + 1) / 2);
        for (unsigned plane = 0; plane < p.planes; ++plane) {
            const uint8_t* bits = line + size_t{plane} * bpl;
            for (uint32_t x = 0; x < w; ++x) {
                unsigned bit = (bits[x / 8] >> (7 - x % 8)) & 1;
                row[x / 2] |= static_cast<uint8_t>(bit << plane << (x & 1 ? 0 : 4));
            }
        }
        break;
    case Layout::Rgb:
        for (uint32_t x = 0; x < w; ++x) {
            row[3 * x] = line[2 * bpl + x];
            row[3 * x + 1] = line[bpl + x];
            row[3 * x + 2] = line[x];
        }
        break;
    }
}

void SetRgbEntries(imgdes* img, const uint8_t* rgb, size_t entries) {
    for (size_t i = 0; i < entries; ++i, rgb += 3) img->palette[i] = {rgb[2], rgb[1], rgb[0], 0};
}

// A 1-bit file whose header gives black and then white for its two values, as our
// writer writes them: read as Pillow and ffmpeg read every 1-bit file.
bool MonoBlackIsZero(const uint8_t* headerPalette) {
    return std::memcmp(headerPalette, kMonoBlackWhite, sizeof kMonoBlackWhite) == 0;
}

// The colour table, as ImageMagick reads these files: white and black for 1 bit (black
// and white when the header says so); the header's entries for 2 to 4 bits; for 8 bits
// the 256 entries at the end of the file (marked by 0x0C), else those right after the
// pixel data, else the header's 16.
void LoadPalette(const PcxLayout& p, const uint8_t* data, size_t size, size_t dataEnd, imgdes* img) {
    ClearPalette(img);
    const uint8_t* header = data + HeaderPaletteOffset;
    switch (p.layout) {
    case Layout::Mono:
        img->palette[MonoBlackIsZero(header) ? 1 : 0] = {255, 255, 255, 0};
        break;
    case Layout::TwoBit:
        SetRgbEntries(img, header, 4);
        break;
    case Layout::Planes:
        SetRgbEntries(img, header, size_t{1} << p.planes);
        break;
    case Layout::PackedFour:
        SetRgbEntries(img, header, 16);
        break;
    case Layout::Indexed8:
        if (size >= HeaderSize + VgaPaletteSize && data[size - VgaPaletteSize] == VgaPaletteMarker)
            SetRgbEntries(img, data + size - VgaPaletteSize + 1, 256);
        else if (size - dataEnd >= VgaPaletteSize)
            SetRgbEntries(img, data + dataEnd + 1, 256);
        else
            SetRgbEntries(img, header, 16);
        break;
    case Layout::Rgb:
        break;
    }
}

// Run-length encodes one plane of a line into out (room for 2 * n bytes); returns the
// bytes written.
size_t EncodeRle(const uint8_t* in, size_t n, uint8_t* out) {
    uint8_t* o = out;
    for (size_t i = 0; i < n;) {
        const uint8_t v = in[i];
        const size_t most = std::min(n - i, LargestRun);
        size_t run = 1;
        while (run < most && in[i + run] == v) ++run;
        if (run > 1 || v >= 0xC0) *o++ = static_cast<uint8_t>(0xC0 | run);
        *o++ = v;
        i += run;
    }
    return static_cast<size_t>(o - out);
}

unsigned Luma(const RGBQUAD& c) { return 299u * c.rgbRed + 587u * c.rgbGreen + 114u * c.rgbBlue; }

// Splits a row of our layout into the file's planes.
void SplitRow(const uint8_t* row, uint32_t width, int bits, uint32_t bpl, bool invert, uint8_t* line) {
    switch (bits) {
    case 1:
        for (uint32_t i = 0; i < (width + 7) / 8; ++i) line[i] = invert ? static_cast<uint8_t>(~row[i]) : row[i];
        ClearRowTail(line, width, 1, 0);
        break;
    case 8:
        std::memcpy(line, row, width);
        break;
    case 4:
        for (uint32_t x = 0; x < width; ++x) {
            unsigned index = (row[x / 2] >> (x & 1 ? 0 : 4)) & 0x0F;
            for (unsigned plane = 0; plane < 4; ++plane)
                line[plane * bpl + x / 8] |= static_cast<uint8_t>(((index >> plane) & 1) << (7 - x % 8));
        }
        break;
    case 24:
        for (uint32_t x = 0; x < width; ++x) {
            line[x] = row[3 * x + 2];
            line[bpl + x] = row[3 * x + 1];
            line[2 * bpl + x] = row[3 * x];
        }
        break;
    }
}

// Bytes of one plane of a line as the writer stores it: an even number.
uint32_t BytesPerLine(uint32_t width, unsigned bitsPerPlane) { return (width * bitsPerPlane + 15) / 16 * 2; }
unsigned BitsPerPlane(int bits) { return bits == 1 || bits == 4 ? 1 : 8; }

}  // namespace

// The header keeps each side, less one, and the bytes of a line's plane in 16 bits.
int PcxFits(int width, int height, int bits) {
    if (width > 65535 || height > 65535 ||
        BytesPerLine(static_cast<uint32_t>(width), BitsPerPlane(bits)) > UINT16_MAX)
        return FailWith(IL_BAD_DATA,
                        "a PCX file holds pictures of at most 65535 pixels a side, 65534 wide at 8 and 24 bits per pixel");
    return IL_OK;
}

int PcxReadInfo(const uint8_t* data, size_t size, uint64_t length, PcxInfo* info) {
    if (!info) return IL_BAD_DATA;
    PcxLayout p;
    if (int rc = ParseLayout(data, size, length, p); rc != IL_OK) return rc;
    *info = {p.version,
             static_cast<int32_t>(p.width),
             static_cast<int32_t>(p.height),
             static_cast<int32_t>(p.planes),
             static_cast<int32_t>(p.bitsPerPlane),
             static_cast<int32_t>(p.bytesPerLine),
             p.paletteInfo,
             p.bits};
    return IL_OK;
}

int PcxDecode(const uint8_t* data, size_t size, imgdes* img) {
    PcxLayout p;
    if (int rc = ParseLayout(data, size, size, p); rc != IL_OK) return rc;
    if (CheckTarget(img, static_cast<int>(p.width), static_cast<int>(p.height), p.bits) != IL_OK) return IL_BAD_DATA;
    std::vector<uint8_t> line(p.lineBytes);
    LineReader reader(data, size, p.rle);
    for (uint32_t y = 0; y < p.height; ++y) {
        if (!reader.Fill(line.data(), line.size())) return FailWith(IL_BAD_PCX, "RLE data cut short");
        uint8_t* row = ImageRow(img, y);
        ConvertLine(p, line.data(), row);
        ClearRowTail(row, p.width, p.bits, img->buffwidth);
    }
    LoadPalette(p, data, size, reader.pos(), img);
    return IL_OK;
}

}  // namespace imagelib

int pcxinfo(const char* path, PcxInfo* info) {
    return imagelib::WithFileHead(path, imagelib::PcxReadInfo, info, IL_BAD_PCX);
}

int loadpcx(const char* path, imgdes* img) { return imagelib::WithFile(path, imagelib::PcxDecode, img); }

// Version 5, run-length encoded: 1 bit in one plane, 4 bits in four planes of one bit,
// 8 bits in one plane with the 256-colour table at the end, 24 bits in three planes.
int savepcx(const char* path, const imgdes* img) {
    using namespace imagelib;
    if (int rc = CheckImage(img); rc != IL_OK) return rc;
    const int bits = ImageBits(img);
    const int32_t width = ImageWidth(img), height = ImageHeight(img);
    if (int rc = PcxFits(width, height, bits); rc != IL_OK) return rc;
    const unsigned bitsPerPlane = BitsPerPlane(bits);
    const unsigned planes = bits == 4 ? 4 : bits == 24 ? 3 : 1;
    const uint32_t bpl = BytesPerLine(static_cast<uint32_t>(width), bitsPerPlane);

    uint8_t header[HeaderSize] = {0x0A, 5, 1, static_cast<uint8_t>(bitsPerPlane)};
    auto put16 = [&](size_t at, uint32_t v) {
        header[at] = static_cast<uint8_t>(v);
        header[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(8, static_cast<uint32_t>(width - 1));
    put16(10, static_cast<uint32_t>(height - 1));
    put16(12, 72);
    put16(14, 72);
    // A 1-bit file is black (0) and white (1), as most readers show it whatever its
    // header says, and the header says so too: the bits are inverted when the picture's
    // first colour is the lighter one, so that it keeps its look.
    const bool invertMono = bits == 1 && Luma(img->palette[0]) > Luma(img->palette[1]);
    if (bits == 1) std::memcpy(header + HeaderPaletteOffset, kMonoBlackWhite, sizeof kMonoBlackWhite);
    for (int i = 0; bits == 4 && i < img->colors && i < 16; ++i) {
        header[HeaderPaletteOffset + 3 * i] = img->palette[i].rgbRed;
        header[HeaderPaletteOffset + 3 * i + 1] = img->palette[i].rgbGreen;
        header[HeaderPaletteOffset + 3 * i + 2] = img->palette[i].rgbBlue;
    }
    header[65] = static_cast<uint8_t>(planes);
    put16(66, bpl);
    put16(68, 1);

    FileWriter out;
    if (int rc = out.Open(path); rc != IL_OK) return rc;
    out.Write(header, sizeof header);
    std::vector<uint8_t> line(size_t{bpl} * planes), encoded(line.size() * 2);
    for (int32_t y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0);
        SplitRow(ImageRow(img, static_cast<uint32_t>(y)), static_cast<uint32_t>(width), bits, bpl, invertMono,
                 line.data());
        size_t used = 0;
        for (unsigned plane = 0; plane < planes; ++plane)
            used += EncodeRle(line.data() + size_t{plane} * bpl, bpl, encoded.data() + used);
        out.Write(encoded.data(), used);
    }
    if (bits == 8) {
        uint8_t table[VgaPaletteSize] = {VgaPaletteMarker};
        for (int i = 0; i < img->colors && i < 256; ++i) {
            table[1 + 3 * i] = img->palette[i].rgbRed;
            table[2 + 3 * i] = img->palette[i].rgbGreen;
            table[3 + 3 * i] = img->palette[i].rgbBlue;
        }
        out.Write(table, sizeof table);
    }
    return out.Commit();
}
