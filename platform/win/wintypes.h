// Windows data types that the system and the imaging library exchange.
#pragma once
#include <cstdint>
#include <vector>

struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;  // negative: rows are stored top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

struct PALETTEENTRY {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};

struct LOGPALETTE {
    uint16_t palVersion;
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

// The drawing objects of the device-context layer (platform/win/gdi.h) begin with their
// kind, so that one handle type can carry any of them. A palette's colours are open to
// the imaging library, which copies them into pictures.
enum class GdiKind { Bitmap, Palette };
struct GdiObject {
    GdiKind kind;
};
struct GdiPalette : GdiObject {
    std::vector<PALETTEENTRY> entries;
};
using HGDIOBJ = GdiObject*;
using HPALETTE = GdiPalette*;
