// Windows data types that the system and the imaging library exchange.
#pragma once
#include <cstdint>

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
// Three 4-byte fields, two 2-byte fields and six more 4-byte fields make 12 + 4 + 24 = 40 bytes,
// so no padding may slip in.
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Only the first colour is declared; a longer table runs on behind the struct, so memory for
    // it must be allocated beyond sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
};

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
