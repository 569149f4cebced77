/*
 * Copies the movie picture out of the player window and turns it into an image that can be written
 * to disk. Grab is the shared first step: Prepare makes the drawing objects once, FitBitmap sizes
 * the bitmap, and BitBlt fills it. Save then converts the pixels into Image1 and writes them at
 * once, while Copy leaves them in an ExportFrame for FillFramePicture to convert later. Both
 * routes meet in BitmapToVicImage, and both set ImageDesc.
 */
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
void Describe(int width, int height, int bitsPerPixel) {
    ImageDesc.iWidth = width;
    ImageDesc.iHeight = height;
    ImageDesc.iBitsPerPixel = bitsPerPixel;
}

// A bitmap for the window's area, the one given while it has the area's size.
void FitBitmap(HBITMAP& bitmap, HDC windowDC, int width, int height) {
    BITMAP description;
    if (bitmap && GetObject(bitmap, sizeof description, &description) != 0 && description.bmWidth == width &&
        description.bmHeight == height)
        return;
    // The old bitmap can be deleted here because Grab never leaves one selected in the memory
    // context.
    if (bitmap) DeleteObject(bitmap);
    bitmap = CreateCompatibleBitmap(windowDC, width, height);
}

// A bitmap into a picture of its size and depth: the palette's colours, then the pixels.
bool FillPicture(HBITMAP bitmap, HPALETTE palette, imgdes* picture) {
    if (palette) {
        wintovicpal(palette, picture);
        picture->imgtype = 0;
    }
    return BitmapToVicImage(bitmap, palette, picture) == 0;
}

}  // namespace

FrameCapture::~FrameCapture() {
    Release();
    FreeImageMemory({kImage1, kEndOfSlots});
}

// Clearing the handles matters as much as deleting them: a null memoryDC_ makes Prepare build
// everything again, and a second Release, as from the destructor, finds nothing to delete.
void FrameCapture::Release() {
    if (palette_) DeleteObject(palette_);
    if (bitmap_) DeleteObject(bitmap_);
    if (memoryDC_) DeleteDC(memoryDC_);
    memoryDC_ = nullptr;
    palette_ = nullptr;
    bitmap_ = nullptr;
}

bool FrameCapture::Prepare(HDC windowDC) {
    failure_ = nullptr;
    if (memoryDC_) return true;
    memoryDC_ = CreateCompatibleDC(windowDC);
    // failure_ stays null here, so Save returns 1 without showing a message.
    if (!memoryDC_) return false;

    paletteSize_ = GetDeviceCaps(windowDC, SIZEPALETTE);
    // Four bytes for each entry plus eight, so 256 entries take 1032 bytes, and a display without
    // a palette still gets room for the header fields.
    auto* block = static_cast<LOGPALETTE*>(std::calloc(1, static_cast<size_t>(paletteSize_) * 4 + 8));
    if (!block) {
        // Without this the next call would find memoryDC_ set and return true with no palette
        // made.
        Release();
        return Failed(kNoMemory);
    }
    block->palVersion = 0x300;
    block->palNumEntries = static_cast<uint16_t>(paletteSize_);
    GetSystemPaletteEntries(windowDC, 0, static_cast<unsigned>(paletteSize_), block->palPalEntry);
    palette_ = CreatePalette(block);
    std::free(block);
    return true;
}

bool FrameCapture::Grab(HBITMAP& bitmap, int& width, int& height, int& bitsPerPixel) {
    // The movie's own picture at its full size, also when the window shows it scaled down.
    HDC windowDC = frmAvi->media1->MovieCanvas()->Handle();
    // Right and Bottom serve as width and height, which relies on the rectangle starting at 0,0,
    // where BitBlt also starts copying.
    const TRect area = frmAvi->media1->DisplayRect();
    width = area.Right;
    height = area.Bottom;
    if (!Prepare(windowDC)) return false;
    FitBitmap(bitmap, windowDC, width, height);

    // The bitmap stands alone once the memory context has its own bitmap back.
    HBITMAP previous = SelectObject(memoryDC_, bitmap);
    BitBlt(memoryDC_, 0, 0, width, height, windowDC, 0, 0, SRCCOPY);
    SelectObject(memoryDC_, previous);
    // The palette size decides the depth: 0 entries give 24 bits, 256 give 8, and 2 give 1.
    bitsPerPixel = paletteSize_ == 0 ? 24 : paletteSize_ >= 16 ? 8 : 1;
    return true;
}

int32_t FrameCapture::Save(const std::string& fileName, int32_t announce) {
    if (!TakeIntoImage1()) {
        if (failure_) ErrorMessage(failure_);
        return 1;
    }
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
    if (!Grab(bitmap_, width, height, bitsPerPixel)) return false;
    FreeImageMemory({kImage1, kEndOfSlots});
    if (!AllocateSlot(kImage1, width, height, bitsPerPixel)) return Failed(kNoMemory);
    // BitmapToVicImage may reallocate Image1 at the bitmap's own depth, so the description below
    // is read from the image and not from Grab's values.
    if (!FillPicture(bitmap_, palette_, &Image1)) {
        FreeImageMemory({kImage1, kEndOfSlots});
        return Failed(kCannotProcess);
    }
    // The saving step writes by the captured picture's size and depth.
    Describe(ImageWidth(&Image1), ImageHeight(&Image1), ImageBits(&Image1));
    return true;
}

bool FrameCapture::Copy(ExportFrame& frame) {
    if (!Grab(frame.bitmap, frame.width, frame.height, frame.bitsPerPixel)) return false;
    frame.palette = palette_;
    Describe(frame.width, frame.height, frame.bitsPerPixel);
    return true;
}

// Keeps the pointer, not a copy, so the message must outlive the capture's use of it; the
// constants above do. Prepare clears it at the start of each grab.
bool FrameCapture::Failed(const char* message) {
    failure_ = message;
    return false;
}

const char* FillFramePicture(ExportFrame& frame) {
    if (!HasShape(&frame.picture, frame.width, frame.height, frame.bitsPerPixel)) {
        freeimage(&frame.picture);
        if (allocimage(&frame.picture, frame.width, frame.height, frame.bitsPerPixel) != IL_OK) return kNoMemory;
    }
    return FillPicture(frame.bitmap, frame.palette, &frame.picture) ? nullptr : kCannotProcess;
}

// The palette is not deleted here, since the frame only borrows it from the capture, whose Release
// deletes it.
void ReleaseExportFrame(ExportFrame& frame) {
    if (frame.bitmap) DeleteObject(frame.bitmap);
    frame.bitmap = nullptr;
    freeimage(&frame.picture);
    freeimage(&frame.eightBits);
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

    // Depths above 8 are all fetched as 24 bits, so a 16-bit or 32-bit bitmap gives a 24-bit
    // image, while 8 bits or fewer stay as they are.
    int bitsPerPixel = description.bmPlanes * description.bmBitsPixel;
    if (bitsPerPixel > 8) bitsPerPixel = 24;
    // A second allocation over the first would leak it.
    if (img->ibuff && !HasShape(img, description.bmWidth, description.bmHeight, bitsPerPixel)) freeimage(img);
    int32_t result = 0;
    if (!img->ibuff && allocimage(img, description.bmWidth, description.bmHeight, bitsPerPixel) != IL_OK) {
        result = -14;
    } else if (GetDIBits(screen, bitmap, 0, static_cast<unsigned>(ImageHeight(img)), img->ibuff,
                         reinterpret_cast<BITMAPINFO*>(img->bmh), DIB_RGB_COLORS) == 0) {
        // An image that could not be filled is released, even one the caller passed in already
        // allocated.
        freeimage(img);
        result = -14;
    }

    // Both failures above set result instead of returning, so the screen context gets its former
    // palette back and is released on every path from here.
    SelectPalette(screen, previous, true);
    RealizePalette(screen);
    ReleaseDC(nullptr, screen);
    return result;
}
