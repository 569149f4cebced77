#include "gdi.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <new>

namespace {

LogicalPalette g_defaultPalette;  // its colours matter to no true-colour display
HPALETTE g_screenPalette = &g_defaultPalette;
DeviceContext g_screen(nullptr);

int g_liveObjects = 0;

// A memory context holds the bitmap and the palette selected into it.
class MemoryDC : public DeviceContext {
public:
    MemoryDC() : DeviceContext(nullptr) { ++g_liveObjects; }
    ~MemoryDC() override { --g_liveObjects; }
    HBITMAP bitmap = nullptr;
    HPALETTE palette = &g_defaultPalette;
};

MemoryDC* AsMemoryDC(HDC dc) { return dynamic_cast<MemoryDC*>(dc); }

// The largest bitmap made: as large as the biggest picture a window could show.
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 28;

}  // namespace

HDC CreateCompatibleDC(HDC) { return new (std::nothrow) MemoryDC; }

// Only the screen's context is asked for here; a window's context is its canvas handle.
HDC GetDC(HWND window) { return window ? nullptr : &g_screen; }

int ReleaseDC(HWND, HDC) { return 1; }

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxBitmapPixels) return nullptr;
    auto* bitmap = new (std::nothrow) GdiBitmap;
    if (!bitmap) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    try {
        bitmap->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    ++g_liveObjects;
    return bitmap;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0) return nullptr;
    auto* made = new (std::nothrow) LogicalPalette;
    if (!made) return nullptr;
    for (int i = 0; i < palette->palNumEntries; ++i) {
        const PALETTEENTRY& entry = palette->palPalEntry[i];
        made->entries.push_back({entry.peBlue, entry.peGreen, entry.peRed, 0});
    }
    return made;
}

unsigned GetSystemPaletteEntries(HDC, unsigned, unsigned, PALETTEENTRY*) { return 0; }

void* GetStockObject(int object) { return object == DEFAULT_PALETTE ? &g_defaultPalette : nullptr; }

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
    MemoryDC* memory = AsMemoryDC(dc);
    if (!memory) return nullptr;
    HBITMAP previous = memory->bitmap;
    memory->bitmap = bitmap;
    return previous;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool) {
    MemoryDC* memory = AsMemoryDC(dc);
    HPALETTE& selected = memory ? memory->palette : g_screenPalette;  // windows share the screen's
    HPALETTE previous = selected;
    selected = palette;
    return previous;
}

unsigned RealizePalette(HDC) { return 0; }

int GetObject(HBITMAP bitmap, int bytes, void* out) {
    if (!bitmap || !out || bytes < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP description{0, bitmap->width, bitmap->height, bitmap->width * 4, 1, 32, nullptr};
    std::memcpy(out, &description, sizeof description);
    return sizeof description;
}

bool DeleteObject(HBITMAP bitmap) {
    if (!bitmap) return false;
    delete bitmap;
    --g_liveObjects;
    return true;
}

bool BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, uint32_t rop) {
    MemoryDC* memory = AsMemoryDC(target);
    auto* window = source ? dynamic_cast<QWidget*>(source->Device()) : nullptr;
    if (!memory || !memory->bitmap || rop != SRCCOPY || width <= 0 || height <= 0 || !window) return false;
    // The window's own rendering of the area, children included.
    const QImage area = window->grab(QRect(sourceX, sourceY, width, height))
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    GdiBitmap& bitmap = *memory->bitmap;
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min({bitmap.width, x + width, x + area.width()});
    const int bottom = std::min({bitmap.height, y + height, y + area.height()});
    for (int row = top; row < bottom; ++row) {
        const auto* line = reinterpret_cast<const uint32_t*>(area.constScanLine(row - y));
        std::copy(line + (left - x), line + (right - x), &bitmap.pixels[static_cast<size_t>(row) * bitmap.width + left]);
    }
    return true;
}

int GetDIBits(HDC, HBITMAP bitmap, unsigned startLine, unsigned lines, void* bits, BITMAPINFO* info, unsigned) {
    if (!bitmap || !bits || !info) return 0;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biBitCount != 24 || header.biCompression != BI_RGB || header.biWidth != bitmap->width ||
        header.biHeight == 0 || std::abs(header.biHeight) != bitmap->height)
        return 0;
    const bool topDown = header.biHeight < 0;
    const size_t stride = (static_cast<size_t>(bitmap->width) * 3 + 3) & ~size_t{3};
    const unsigned end = std::min<unsigned>(static_cast<unsigned>(bitmap->height), startLine + lines);
    auto* out = static_cast<uint8_t*>(bits);
    for (unsigned line = startLine; line < end; ++line) {
        // DIB line numbers count from the bottom unless the DIB is top-down.
        const unsigned row = topDown ? line : static_cast<unsigned>(bitmap->height) - 1 - line;
        const uint32_t* in = &bitmap->pixels[static_cast<size_t>(row) * bitmap->width];
        uint8_t* to = out + (line - startLine) * stride;
        for (int x = 0; x < bitmap->width; ++x) {
            to[3 * x] = static_cast<uint8_t>(in[x]);
            to[3 * x + 1] = static_cast<uint8_t>(in[x] >> 8);
            to[3 * x + 2] = static_cast<uint8_t>(in[x] >> 16);
        }
    }
    return end > startLine ? static_cast<int>(end - startLine) : 0;
}

namespace win {
int LiveGdiObjects() { return g_liveObjects; }
}  // namespace win
