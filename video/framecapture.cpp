#include "framecapture.h"

#include <cstdlib>

#include "imaging/saveimage.h"
#include "platform/imagelib/display/winpalette.h"
#include "imaging/slots.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "video/frmAvi.h"

namespace {

bool HasShape(const imgdes* img, int width, int height, int bitsPerPixel) {
    return ImageWidth(img) == width && ImageHeight(img) == height && ImageBits(img) == bitsPerPixel;
}

const char* const kNoMemory = "Couldn't allocate enough memory!";
const char* const kCannotProcess = "Couldn't process image!";

// The captured picture becomes the current one's description, by which it is written.
void Describe(const imgdes* picture) {
    ImageDesc.iWidth = ImageWidth(picture);
    ImageDesc.iHeight = ImageHeight(picture);
    ImageDesc.iBitsPerPixel = ImageBits(picture);
}

}  // namespace

FrameCapture::~FrameCapture() {
    Release();
    FreeImageMemory({kImage1, kEndOfSlots});
}

void FrameCapture::Release() {
    if (palette_) DeleteObject(palette_);
    if (bitmap_) DeleteObject(bitmap_);
    if (memoryDC_) DeleteDC(memoryDC_);
    memoryDC_ = nullptr;
    palette_ = nullptr;
    bitmap_ = nullptr;
}

bool FrameCapture::Prepare(HDC windowDC, int width, int height) {
    failure_ = nullptr;
    if (memoryDC_ && width == width_ && height == height_) return true;
    Release();
    memoryDC_ = CreateCompatibleDC(windowDC);
    if (!memoryDC_) return false;
    width_ = width;
    height_ = height;

    paletteSize_ = GetDeviceCaps(windowDC, SIZEPALETTE);
    auto* block = static_cast<LOGPALETTE*>(std::calloc(1, static_cast<size_t>(paletteSize_) * 4 + 8));
    if (!block) {
        Release();
        failure_ = kNoMemory;
        return false;
    }
    block->palVersion = 0x300;
    block->palNumEntries = static_cast<uint16_t>(paletteSize_);
    GetSystemPaletteEntries(windowDC, 0, static_cast<unsigned>(paletteSize_), block->palPalEntry);
    palette_ = CreatePalette(block);
    std::free(block);

    bitmap_ = CreateCompatibleBitmap(windowDC, width, height);
    return true;
}

bool FrameCapture::Grab(int& width, int& height, int& bitsPerPixel) {
    // The movie's own picture at its full size, also when the window shows it scaled down.
    HDC windowDC = frmAvi->media1->MovieCanvas()->Handle();
    const TRect area = frmAvi->media1->DisplayRect();
    width = area.Right;
    height = area.Bottom;
    if (!Prepare(windowDC, width, height)) return false;

    // The bitmap stands alone once the memory context has its own bitmap back.
    HBITMAP previous = SelectObject(memoryDC_, bitmap_);
    BitBlt(memoryDC_, 0, 0, width, height, windowDC, 0, 0, SRCCOPY);
    SelectObject(memoryDC_, previous);
    bitsPerPixel = paletteSize_ == 0 ? 24 : paletteSize_ >= 16 ? 8 : 1;
    return true;
}

bool FrameCapture::Fill(imgdes* picture) {
    if (palette_) {
        wintovicpal(palette_, picture);
        picture->imgtype = 0;
    }
    return BitmapToVicImage(bitmap_, palette_, picture) == 0;
}

int32_t FrameCapture::Save(const std::string& fileName, int32_t announce) {
    if (!TakeIntoImage1()) {
        if (failure_) ErrorMessage(failure_);
        return 1;
    }

    // The saving step writes by the captured picture's size and depth.
    Describe(&Image1);
    const bool saved = SaveImage(fileName, 97) == IL_OK;

    // A failed write has shown its own message; it is never announced as saved.
    if (announce && saved) {
        char text[64];
        std::snprintf(text, sizeof text, "Saved frame %ld!", static_cast<long>(frmAvi->media1->Position()));
        InfoMessage(text);
    }
    return 0;
}

bool FrameCapture::TakeIntoImage1() {
    int width = 0, height = 0, bitsPerPixel = 0;
    if (!Grab(width, height, bitsPerPixel)) return false;
    if (!SlotHeld(kImage1) || !HasShape(&Image1, width, height, bitsPerPixel)) {
        FreeImageMemory({kImage1, kEndOfSlots});
        if (!AllocateSlot(kImage1, width, height, bitsPerPixel)) return Failed(kNoMemory);
    }
    if (!Fill(&Image1)) {
        FreeImageMemory({kImage1, kEndOfSlots});
        return Failed(kCannotProcess);
    }
    return true;
}

bool FrameCapture::Take(imgdes* picture) {
    int width = 0, height = 0, bitsPerPixel = 0;
    if (!Grab(width, height, bitsPerPixel)) return false;
    if (!HasShape(picture, width, height, bitsPerPixel)) {
        freeimage(picture);
        if (allocimage(picture, width, height, bitsPerPixel) != IL_OK) return Failed(kNoMemory);
    }
    if (!Fill(picture)) return Failed(kCannotProcess);
    Describe(picture);
    return true;
}

bool FrameCapture::Failed(const char* message) {
    failure_ = message;
    return false;
}

int32_t SaveCanvasAsBMP(const std::string& fileName, int32_t announce) {
    FrameCapture capture;
    return capture.Save(fileName, announce);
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
    // A second allocation over the first would leak it.
    if (img->ibuff && !HasShape(img, description.bmWidth, description.bmHeight, bitsPerPixel)) freeimage(img);
    int32_t result = 0;
    if (!img->ibuff && allocimage(img, description.bmWidth, description.bmHeight, bitsPerPixel) != IL_OK) {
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
