#include "gdi.h"

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>

namespace {

LogicalPalette g_defaultPalette;  // its colours matter to no true-colour display
// Pictures are made of bitmaps on several threads at once, each selecting its palette into
// the screen's context for the while.
std::atomic<HPALETTE> g_screenPalette{&g_defaultPalette};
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

// A line of 32-bit pixels (B, G, R, unused) as 24-bit ones. Two pixels at a time, read as
// one little-endian word on this host, lose their unused bytes and become six bytes; four
// pixels are stored as one word and a half. The pixels left over past the last four take
// their three bytes alone.
static_assert(std::endian::native == std::endian::little);
uint64_t PackPair(const uint32_t* in) {
    uint64_t pair;
    std::memcpy(&pair, in, sizeof pair);
    return (pair & 0xFFFFFF) | ((pair >> 8) & 0xFFFFFF000000);
}

void PackLine(const uint32_t* in, int width, uint8_t* out) {
    int x = 0;
    for (; x + 4 <= width; x += 4, in += 4, out += 12) {
        const uint64_t first = PackPair(in), second = PackPair(in + 2);
        const uint64_t head = first | second << 48;
        const uint32_t tail = static_cast<uint32_t>(second >> 16);
        std::memcpy(out, &head, sizeof head);
        std::memcpy(out + 8, &tail, sizeof tail);
    }
    for (; x < width; ++x, ++in, out += 3) {
        out[0] = static_cast<uint8_t>(*in);
        out[1] = static_cast<uint8_t>(*in >> 8);
        out[2] = static_cast<uint8_t>(*in >> 16);
    }
}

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
    if (!memory) return g_screenPalette.exchange(palette);  // windows share the screen's
    HPALETTE previous = memory->palette;
    memory->palette = palette;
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
    // The window renders its own area, children included, straight into the bitmap's
    // pixels, which are laid out as a 32-bit image; what lies outside the bitmap is cut.
    GdiBitmap& bitmap = *memory->bitmap;
    QImage pixels(reinterpret_cast<uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                  static_cast<qsizetype>(bitmap.width) * 4, QImage::Format_RGB32);
    window->render(&pixels, QPoint(x, y), QRegion(sourceX, sourceY, width, height),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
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
        PackLine(&bitmap->pixels[static_cast<size_t>(row) * bitmap->width], bitmap->width, out + (line - startLine) * stride);
    }
    return end > startLine ? static_cast<int>(end - startLine) : 0;
}

namespace win {
int LiveGdiObjects() { return g_liveObjects; }
}  // namespace win
