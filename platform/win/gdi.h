// Device contexts, bitmaps and palettes: the drawing objects the frame capture uses.
//
// The display is true colour: it has no palette (SIZEPALETTE is 0, the system palette has
// no entries, realizing a palette maps nothing), and a bitmap compatible with it has 32
// bits per pixel. A window's device context is its canvas handle (the window itself):
// copying from it takes the window's own rendering of that area, not the screen's pixels.
// The screen's context (GetDC of no window) stands for the display.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win/windows.h"
#include "platform/win/wintypes.h"

// A bitmap compatible with the display: 32-bit pixels (B, G, R, unused), top row first.
struct GdiBitmap : GdiObject {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
using HBITMAP = GdiBitmap*;
using HWND = void*;

struct BITMAP {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits;
};

constexpr int SIZEPALETTE = 104;  // GetDeviceCaps: entries in the display's palette
constexpr int DEFAULT_PALETTE = 15;
constexpr unsigned DIB_RGB_COLORS = 0;
constexpr uint32_t SRCCOPY = 0x00CC0020;

HDC CreateCompatibleDC(HDC dc);
bool DeleteDC(HDC dc);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HPALETTE CreatePalette(const LOGPALETTE* palette);
unsigned GetSystemPaletteEntries(HDC dc, unsigned start, unsigned count, PALETTEENTRY* entries);
HGDIOBJ GetStockObject(int object);
// Selects a bitmap into a memory context; returns the one selected before (nullptr: none).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
unsigned RealizePalette(HDC dc);
// Fills a BITMAP for a bitmap; returns the bytes written, 0 for no bitmap.
int GetObject(HGDIOBJ object, int bytes, void* out);
bool DeleteObject(HGDIOBJ object);

// Copies an area of a window into the bitmap of a memory context. SRCCOPY only.
bool BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, uint32_t rop);
// Reads a bitmap's lines into a 24-bit DIB laid out by `info` (top-down when its height is
// negative); returns the lines read, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, unsigned startLine, unsigned lines, void* bits, BITMAPINFO* info,
              unsigned usage);

// The drawing objects and memory contexts alive now (for tests of leaks).
namespace win {
int LiveGdiObjects();
}
