// Truevision TGA: colour-mapped, true-colour and grey pictures, raw or run-length encoded.
#include <algorithm>
#include <array>
#include <vector>

#include "codec_util.h"
#include "codecs.h"

namespace imagelib {
namespace {

// Turns TGA files into 8-bit palette or 24-bit BGR pictures, and writes such pictures back
// uncompressed. ParseLayout reads the header into a TgaLayout and checks it against the file's
// length; the info and decode paths both start there. Decoding loads the palette, then takes file
// rows in order: run-length packets are expanded, the pixels converted, mirrored if the header
// asks for it, and the row's tail cleared. RleReader carries its position and an unfinished packet
// from one row to the next, so rows cannot be skipped or taken out of order.
constexpr size_t HeaderSize = 18;
constexpr unsigned MaxPacket = 128;

enum class Kind { ColourMapped, TrueColour, Grey };

// The header's fields as read, followed by values ParseLayout derives from them. The derived ones
// hold only after it has returned IL_OK.
struct TgaLayout {
    uint8_t idLength = 0, colorMapType = 0, imageType = 0;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapEntrySize = 0;
    uint16_t xOrigin = 0, yOrigin = 0;
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, descriptor = 0;
    Kind kind = Kind::TrueColour;
    bool rle = false;
    bool topDown = false, rightToLeft = false;
    // Bytes per pixel in the file, not in the decoded picture: a 32-bit pixel takes 4 here and 3
    // once converted.
    unsigned pixelBytes = 0;
    // Both count from the start of the file.
    size_t mapOffset = 0, pixelOffset = 0;
    int bits = 0;  // delivered depth
};

// Rounds up to whole bytes, so 15 bits take 2.
unsigned BytesOf(unsigned bits) { return (bits + 7) / 8; }

bool ValidColourDepth(unsigned bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// The header comes from the first `size` bytes; the data is checked against the file's length.
int ParseLayout(const uint8_t* data, size_t size, uint64_t length, TgaLayout& t) {
    ByteReader r(data, size);
    t.idLength = r.u8();
    t.colorMapType = r.u8();
    t.imageType = r.u8();
    t.mapFirst = r.u16le();
    t.mapLength = r.u16le();
    t.mapEntrySize = r.u8();
    t.xOrigin = r.u16le();
    t.yOrigin = r.u16le();
    t.width = r.u16le();
    t.height = r.u16le();
    t.depth = r.u8();
    t.descriptor = r.u8();
    if (!r.ok()) return ShortRead(size, length, IL_BAD_TGA, "header");
    if (t.colorMapType > 1) return FailWith(IL_BAD_TGA, "unknown colour map type %u", t.colorMapType);
    if (t.imageType > 11 || (t.imageType > 3 && t.imageType < 9))
        return FailWith(IL_BAD_TGA, "unsupported image type %u", t.imageType);
    // Types 9 to 11 are the run-length forms of 1 to 3, so the low three bits give the kind for
    // both: 10 & 7 is 2, true colour. Type 0 passes the range check above and is refused by the
    // default case.
    t.rle = t.imageType >= 9;
    switch (t.imageType & 7) {
    case 1:
        t.kind = Kind::ColourMapped;
        if (t.colorMapType != 1 || t.mapLength == 0) return FailWith(IL_BAD_TGA, "colour-mapped pixels without a map");
        if (t.depth != 8) return FailWith(IL_BAD_TGA, "colour-mapped pixels of %u bits", t.depth);
        if (!ValidColourDepth(t.mapEntrySize))
            return FailWith(IL_BAD_TGA, "colour map entries of %u bits", t.mapEntrySize);
        t.bits = 8;
        break;
    case 2:
        t.kind = Kind::TrueColour;
        if (!ValidColourDepth(t.depth)) return FailWith(IL_BAD_TGA, "true-colour pixels of %u bits", t.depth);
        t.bits = 24;
        break;
    case 3:
        t.kind = Kind::Grey;
        if (t.depth != 8 && t.depth != 16) return FailWith(IL_BAD_TGA, "grey pixels of %u bits", t.depth);
        t.bits = 8;
        break;
    default:
        return FailWith(IL_BAD_TGA, "unsupported image type %u", t.imageType);
    }
    // A true-colour or grey file may carry a map too. Its entries are not used, but their size
    // must be sound because it decides where the pixels start.
    if (t.colorMapType == 1 && (t.mapEntrySize == 0 || t.mapEntrySize > 32))
        return FailWith(IL_BAD_TGA, "colour map entries of %u bits", t.mapEntrySize);
    t.topDown = t.descriptor & 0x20;
    t.rightToLeft = t.descriptor & 0x10;
    t.pixelBytes = BytesOf(t.depth);

    t.mapOffset = HeaderSize + t.idLength;
    size_t mapBytes = t.colorMapType ? size_t{t.mapLength} * BytesOf(t.mapEntrySize) : 0;
    t.pixelOffset = t.mapOffset + mapBytes;
    // Keeps the subtraction that gives `left` from wrapping below zero.
    if (t.pixelOffset > length) return FailWith(IL_BAD_TGA, "the file ends inside its colour map");
    if (int rc = CheckDecodedSize(t.width, t.height, t.bits, IL_BAD_TGA); rc != IL_OK) return rc;
    // Raw data must hold every pixel; a run packet of 1 + n bytes holds at most 128.
    const uint64_t pixels = uint64_t{t.width} * t.height, left = length - t.pixelOffset;
    // Runs are the densest packets, so this bounds the pixels the data could yield before a
    // picture is filled. For 1000 x 1000 pixels of 3 bytes, 1000000 / 128 is 7812, and fewer than
    // 31244 bytes are refused. The + 1 allows for rounding; data that passes can still run out in
    // RleReader::Fill.
    if (t.rle && pixels / MaxPacket > left / (1 + t.pixelBytes) + 1)
        return FailWith(IL_BAD_TGA, "too little RLE data for %u x %u pixels", t.width, t.height);
    if (!t.rle && pixels * t.pixelBytes > left) return FailWith(IL_BAD_TGA, "pixel data cut short");
    return IL_OK;
}

// ARRRRRGG GGGBBBBB, little-endian; 5 bits widen as v * 255 / 31 (as ImageMagick does).
void Unpack555(const uint8_t* p, uint8_t* bgr) {
    // Built on the first call and shared by later ones. 31 becomes 255 and 16 becomes 131, rounded
    // down.
    static const auto scale = [] {
        std::array<uint8_t, 32> s{};
        for (unsigned v = 0; v < 32; ++v) s[v] = static_cast<uint8_t>(v * 255 / 31);
        return s;
    }();
    // The top bit is left out of all three channels, so 15- and 16-bit pixels decode alike.
    unsigned v = p[0] | p[1] << 8;
    bgr[0] = scale[v & 31];
    bgr[1] = scale[(v >> 5) & 31];
    bgr[2] = scale[(v >> 10) & 31];
}

// Needs the whole map in memory: ParseLayout has checked that it ends within the length it was
// given, which in TgaDecode is the size of the buffer.
void LoadPalette(const uint8_t* data, const TgaLayout& t, imgdes* img) {
    if (t.kind == Kind::Grey) {
        FillGreyRamp(img);
        return;
    }
    // Pixel values outside the map's range keep the cleared entry.
    ClearPalette(img);
    const unsigned entryBytes = BytesOf(t.mapEntrySize);
    const uint8_t* p = data + t.mapOffset;
    // Pixel value first + k names map entry k.
    for (unsigned k = 0; k < t.mapLength && t.mapFirst + k < 256u; ++k, p += entryBytes) {
        uint8_t bgr[3];
        if (entryBytes == 2)
            Unpack555(p, bgr);
        else
            std::copy(p, p + 3, bgr);
        img->palette[t.mapFirst + k] = {bgr[0], bgr[1], bgr[2], 0};
    }
}

// One row of file pixels, left to right, into our layout.
void ConvertRow(const TgaLayout& t, const uint8_t* in, uint8_t* out) {
    const uint32_t w = t.width;
    if (t.bits == 8) {
        // Colour-mapped pixels come this way as well, since their depth must be 8.
        if (t.pixelBytes == 1)
            std::memcpy(out, in, w);
        else
            for (uint32_t x = 0; x < w; ++x) out[x] = in[2 * x];  // grey, then alpha
        return;
    }
    switch (t.pixelBytes) {
    case 2:
        for (uint32_t x = 0; x < w; ++x) Unpack555(in + 2 * x, out + 3 * x);
        break;
    case 3:
        std::memcpy(out, in, size_t{w} * 3);
        break;
    case 4:
        for (uint32_t x = 0; x < w; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        break;
    }
}

void MirrorRow(uint8_t* row, uint32_t width, int bits) {
    if (bits == 8) {
        std::reverse(row, row + width);
        return;
    }
    // Swaps whole pixels and keeps the byte order within each; reversing the bytes would exchange
    // blue and red.
    for (uint32_t a = 0, b = width - 1; a < b; ++a, --b)
        for (int c = 0; c < 3; ++c) std::swap(row[3 * a + c], row[3 * b + c]);
}

// Expands the run-length packets into rows of file pixels; packets may cross rows.
class RleReader {
public:
    RleReader(const uint8_t* data, size_t size, size_t pos, unsigned pixelBytes)
        : data_(data), size_(size), pos_(pos), pixelBytes_(pixelBytes) {}

    // Writes width * pixelBytes_ bytes, or returns false when the data ends first, with the row
    // perhaps partly filled. pos_ never passes size_, so the size_ - pos_ checks cannot wrap.
    bool Fill(uint8_t* row, uint32_t width) {
        uint32_t x = 0;
        while (x < width) {
            // A new header is read only once the last packet is used up. A run of 16 pixels in
            // rows of 10 fills the first row and leaves left_ at 6 for the next call.
            if (left_ == 0) {
                if (pos_ >= size_) return false;
                uint8_t header = data_[pos_++];
                // The low seven bits hold the count less one: 0x83 is a run of 4 pixels, 0x02 is 3
                // literal pixels.
                left_ = (header & 0x7F) + 1u;
                run_ = header & 0x80;
                if (run_) {
                    if (size_ - pos_ < pixelBytes_) return false;
                    std::memcpy(value_, data_ + pos_, pixelBytes_);
                    pos_ += pixelBytes_;
                }
            }
            uint32_t n = std::min(left_, width - x);
            uint8_t* at = row + size_t{x} * pixelBytes_;
            if (run_) {
                for (uint32_t k = 0; k < n; ++k) std::memcpy(at + size_t{k} * pixelBytes_, value_, pixelBytes_);
            } else {
                size_t bytes = size_t{n} * pixelBytes_;
                // Literal pixels are checked piece by piece, so a packet that crosses rows fails
                // only at the row whose bytes are absent.
                if (size_ - pos_ < bytes) return false;
                std::memcpy(at, data_ + pos_, bytes);
                pos_ += bytes;
            }
            x += n;
            left_ -= n;
        }
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_;
    unsigned pixelBytes_;
    uint32_t left_ = 0;
    bool run_ = false;
    // Holds one file pixel; the depths ParseLayout accepts need at most 4 bytes.
    uint8_t value_[4] = {};
};

}  // namespace

// The writer's two depths, and the header's 16-bit sides.
int TgaFits(int width, int height, int bits) {
    if (bits != 8 && bits != 24) return FailWith(IL_BAD_BPP, "a TGA file is written at 8 or 24 bits per pixel");
    // savetga narrows both sides to 16 bits after this check; 65536 would otherwise be written as
    // 0.
    if (width > 65535 || height > 65535)
        return FailWith(IL_BAD_DATA, "a TGA file holds pictures of at most 65535 pixels a side");
    return IL_OK;
}

// The buffer may hold just the start of the file, as long as the header is in it; length is that
// of the whole file. info is filled only on success.
int TgaReadInfo(const uint8_t* data, size_t size, uint64_t length, TgaInfo* info) {
    if (!info) return IL_BAD_DATA;
    TgaLayout t;
    if (int rc = ParseLayout(data, size, length, t); rc != IL_OK) return rc;
    *info = {t.imageType,
             static_cast<int32_t>(t.width),
             static_cast<int32_t>(t.height),
             t.depth,
             t.colorMapType,
             t.mapFirst,
             t.mapLength,
             t.mapEntrySize,
             t.bits,
             t.xOrigin,
             t.yOrigin,
             t.topDown,
             t.idLength};
    return IL_OK;
}

int TgaDecode(const uint8_t* data, size_t size, imgdes* img) {
    TgaLayout t;
    // Here the buffer is the whole file, so its size also serves as the length and the offsets
    // found can be read directly.
    if (int rc = ParseLayout(data, size, size, t); rc != IL_OK) return rc;
    if (CheckTarget(img, static_cast<int>(t.width), static_cast<int>(t.height), t.bits) != IL_OK) return IL_BAD_DATA;
    if (t.bits == 8) LoadPalette(data, t, img);
    const size_t fileRowBytes = size_t{t.width} * t.pixelBytes;
    std::vector<uint8_t> rleRow(t.rle ? fileRowBytes : 0);
    RleReader rle(data, size, t.pixelOffset, t.pixelBytes);
    for (uint32_t y = 0; y < t.height; ++y) {
        const uint8_t* in = data + t.pixelOffset + y * fileRowBytes;
        if (t.rle) {
            // A failure here leaves the rows already decoded in img.
            if (!rle.Fill(rleRow.data(), t.width)) return FailWith(IL_BAD_TGA, "RLE data cut short");
            in = rleRow.data();
        }
        // Without the top-down flag the file's first row is the bottom one: at height 10, file row
        // 0 goes to row 9.
        uint8_t* row = ImageRow(img, t.topDown ? y : t.height - 1 - y);
        ConvertRow(t, in, row);
        // Mirroring comes after conversion, so MirrorRow meets only 8- and 24-bit pixels.
        if (t.rightToLeft) MirrorRow(row, t.width, t.bits);
        ClearRowTail(row, t.width, t.bits, img->buffwidth);
    }
    return IL_OK;
}

}  // namespace imagelib

int tgainfo(const char* path, TgaInfo* info) {
    return imagelib::WithFileHead(path, imagelib::TgaReadInfo, info, IL_BAD_TGA);
}

int loadtga(const char* path, imgdes* img) { return imagelib::WithFile(path, imagelib::TgaDecode, img); }

// Uncompressed, top row first: 24-bit as type 2, 8-bit as type 1 with a 24-bit colour map.
int savetga(const char* path, const imgdes* img, int /*compression*/) {
    using namespace imagelib;
    if (int rc = CheckImage(img); rc != IL_OK) return rc;
    const int bits = ImageBits(img);
    const int32_t width = ImageWidth(img), height = ImageHeight(img);
    // Done before the file is opened, so a picture that cannot be stored does not reach the
    // writer.
    if (int rc = TgaFits(width, height, bits); rc != IL_OK) return rc;
    const bool mapped = bits == 8;
    const uint16_t mapLength = mapped ? static_cast<uint16_t>(img->colors) : 0;

    FileWriter out;
    if (int rc = out.Open(path); rc != IL_OK) return rc;
    // From here to the descriptor the fields must keep this order and width; they add up to the 18
    // bytes of HeaderSize.
    out.Put8(0);                       // no image ID
    out.Put8(mapped ? 1 : 0);          // colour map type
    out.Put8(mapped ? 1 : 2);          // image type
    out.Put16le(0);                    // first map entry
    out.Put16le(mapLength);
    out.Put8(mapped ? 24 : 0);         // map entry size
    out.Put16le(0);                    // x origin
    out.Put16le(0);                    // y origin
    out.Put16le(static_cast<uint16_t>(width));
    out.Put16le(static_cast<uint16_t>(height));
    out.Put8(static_cast<uint8_t>(bits));
    out.Put8(0x20);                    // top-left origin
    if (mapped) {
        std::vector<uint8_t> map(size_t{mapLength} * 3);
        for (size_t i = 0; i < mapLength; ++i) {
            map[3 * i] = img->palette[i].rgbBlue;
            map[3 * i + 1] = img->palette[i].rgbGreen;
            map[3 * i + 2] = img->palette[i].rgbRed;
        }
        out.Write(map.data(), map.size());
    }
    // Pixel bytes alone, without the padding a row may have in memory: 640 pixels at 24 bits give
    // 1920.
    const size_t rowBytes = size_t{static_cast<uint32_t>(width)} * (bits / 8);
    for (int32_t y = 0; y < height; ++y) out.Write(ImageRow(img, static_cast<uint32_t>(y)), rowBytes);
    // The results of the single writes are not looked at; the caller gets what Commit returns.
    return out.Commit();
}
