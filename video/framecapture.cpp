#include "framecapture.h"

#include <cstdlib>

#include "imaging/saveimage.h"
#include "platform/imagelib/display/winpalette.h"
#include "imaging/slots.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "video/frmAvi.h"

namespace {

// The drawing objects of one capture, released together on every way out.
struct CaptureObjects {
    HDC memoryDC = nullptr;
    LOGPALETTE* paletteBlock = nullptr;
    HPALETTE palette = nullptr;
    HBITMAP bitmap = nullptr;
    ~CaptureObjects() {
        if (palette) DeleteObject(palette);
        if (bitmap) DeleteObject(bitmap);
        std::free(paletteBlock);
        if (memoryDC) DeleteDC(memoryDC);
    }
};

}  // namespace

int32_t SaveCanvasAsBMP(const std::string& fileName, int32_t announce) {
    // The movie's own picture at its full size, also when the window shows it scaled down.
    HDC windowDC = frmAvi->media1->MovieCanvas()->Handle();
    const TRect area = frmAvi->media1->DisplayRect();
    const int width = area.Right, height = area.Bottom;

    CaptureObjects objects;
    objects.memoryDC = CreateCompatibleDC(windowDC);
    if (!objects.memoryDC) return 1;

    const int paletteSize = GetDeviceCaps(windowDC, SIZEPALETTE);
    objects.paletteBlock = static_cast<LOGPALETTE*>(std::calloc(1, static_cast<size_t>(paletteSize) * 4 + 8));
    if (!objects.paletteBlock) {
        ErrorMessage("Couldn't allocate enough memory!");
        return 1;
    }
    objects.paletteBlock->palVersion = 0x300;
    objects.paletteBlock->palNumEntries = static_cast<uint16_t>(paletteSize);
    GetSystemPaletteEntries(windowDC, 0, static_cast<unsigned>(paletteSize), objects.paletteBlock->palPalEntry);
    objects.palette = CreatePalette(objects.paletteBlock);

    // The bitmap stands alone once the memory context has its own bitmap back.
    objects.bitmap = CreateCompatibleBitmap(windowDC, width, height);
    HBITMAP previous = SelectObject(objects.memoryDC, objects.bitmap);
    BitBlt(objects.memoryDC, 0, 0, width, height, windowDC, 0, 0, SRCCOPY);
    SelectObject(objects.memoryDC, previous);

    const int bitsPerPixel = paletteSize == 0 ? 24 : paletteSize >= 16 ? 8 : 1;
    if (allocimage(&Image1, width, height, bitsPerPixel) != IL_OK) {
        ErrorMessage("Couldn't allocate enough memory!");
        return 1;
    }
    MarkSlotHeld(kImage1);
    if (objects.palette) {
        wintovicpal(objects.palette, &Image1);
        Image1.imgtype = 0;
    }
    if (BitmapToVicImage(objects.bitmap, objects.palette, &Image1) != 0) {
        FreeImageMemory({kImage1, kEndOfSlots});
        ErrorMessage("Couldn't process image!");
        return 1;
    }

    // The saving step writes by the captured picture's size and depth.
    ImageDesc.iWidth = ImageWidth(&Image1);
    ImageDesc.iHeight = ImageHeight(&Image1);
    ImageDesc.iBitsPerPixel = ImageBits(&Image1);
    const bool saved = SaveImage(fileName, 97) == IL_OK;
    FreeImageMemory({kImage1, kEndOfSlots});

    // A failed write has shown its own message; it is never announced as saved.
    if (announce && saved) {
        char text[64];
        std::snprintf(text, sizeof text, "Saved frame %ld!", static_cast<long>(frmAvi->media1->Position()));
        InfoMessage(text);
    }
    return 0;
}

int32_t BitmapToVicImage(HBITMAP bitmap, HPALETTE palette, imgdes* img) {
    BITMAP description;
    if (!bitmap || GetObject(bitmap, sizeof description, &description) == 0) return -5;
    if (!palette) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));

    HDC screen = GetDC(nullptr);
    HPALETTE previous = SelectPalette(screen, palette, false);
    RealizePalette(screen);

    int bitsPerPixel = description.bmPlanes * description.bmBitsPixel;
    if (bitsPerPixel > 8) bitsPerPixel = 24;
    if (img->ibuff) freeimage(img);  // a second allocation over the first would leak it
    int32_t result = 0;
    if (allocimage(img, description.bmWidth, description.bmHeight, bitsPerPixel) != IL_OK) {
        result = -14;
    } else if (GetDIBits(screen, bitmap, 0, static_cast<unsigned>(ImageHeight(img)), img->ibuff,
                         reinterpret_cast<BITMAPINFO*>(img->bmh), DIB_RGB_COLORS) == 0) {
        freeimage(img);
        result = -14;
    }

    SelectPalette(screen, previous, true);
    RealizePalette(screen);
    ReleaseDC(nullptr, screen);
    return result;
}
