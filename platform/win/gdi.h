// Memory contexts, bitmaps and palettes: the drawing objects of the frame capture.
//
// The display is true colour: it has no palette (SIZEPALETTE is 0, the system palette has
// no entries, realizing a palette maps nothing), and a bitmap compatible with it has 32
// bits per pixel. Copying from a window's context takes the window's own rendering of
// that area, children included, not the screen's pixels. The screen's context (GetDC of
// no window) stands for the display.
//
// What turns a bitmap into a picture (GetObject, GetStockObject, GetDC and ReleaseDC of the
// screen, SelectPalette and RealizePalette on it, GetDIBits) may run on several threads at
// once, each with a bitmap of its own; every other call, and a bitmap's making and release,
// belongs to the user-interface thread.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/devicecaps.h"
#include "platform/win/printer.h"
#include "platform/win/wintypes.h"

// A bitmap compatible with the display: 32-bit pixels (B, G, R, unused), top row first.
struct GdiBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
using HBITMAP = GdiBitmap*;

struct BITMAP {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits;
};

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

constexpr int SIZEPALETTE = 104;  // GetDeviceCaps: entries in the display's palette
constexpr int DEFAULT_PALETTE = 15;
constexpr unsigned DIB_RGB_COLORS = 0;
constexpr uint32_t SRCCOPY = 0x00CC0020;

// A memory context, released with DeleteDC (printer.h) like every context made.
HDC CreateCompatibleDC(HDC dc);
// The screen's context, for no window; a window's context is its canvas handle.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
bool DeleteObject(HBITMAP bitmap);
// Fills a BITMAP for a bitmap; returns the bytes written, 0 for no bitmap.
int GetObject(HBITMAP bitmap, int bytes, void* out);
// Selects a bitmap into a memory context; returns the one selected before (nullptr: none).
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);

// No palette for no entries, as on a display without a palette.
HPALETTE CreatePalette(const LOGPALETTE* palette);
unsigned GetSystemPaletteEntries(HDC dc, unsigned start, unsigned count, PALETTEENTRY* entries);
// The stock default palette for DEFAULT_PALETTE; it is never deleted.
void* GetStockObject(int object);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
unsigned RealizePalette(HDC dc);

// Copies an area of a window into the bitmap of a memory context. SRCCOPY only.
bool BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, uint32_t rop);
// Reads a bitmap's lines into a 24-bit DIB laid out by `info` (top-down when its height is
// negative); returns the lines read, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, unsigned startLine, unsigned lines, void* bits, BITMAPINFO* info,
              unsigned usage);

namespace win {
// The memory contexts and bitmaps alive now (for tests of leaks).
int LiveGdiObjects();
}  // namespace win
