// The frame on screen in the AVI player, as a picture file.
#pragma once
#include <cstdint>
#include <string>

#include "platform/imagelib/imagelib.h"
#include "platform/win/gdi.h"

// One frame of an export on its way to its file: the window's pixels as the capture
// copied them, and the pictures made of them beside the user-interface thread.
struct ExportFrame {
    HBITMAP bitmap = nullptr;    // made by the capture at the movie's size
    HPALETTE palette = nullptr;  // the capture's, or none
    int width = 0, height = 0, bitsPerPixel = 0;  // of the picture made of the bitmap
    imgdes picture{};
    imgdes eightBits{};  // the picture's 8-bit copy, for BMP files
};

// Takes the frames shown in the player one after another. The drawing objects of the
// capture are made for the first frame and kept for the next ones, so that an export of
// every frame does not make them for each; they, and the picture that Save puts in
// Image1, are released when the capture ends.
class FrameCapture {
public:
    FrameCapture() = default;
    ~FrameCapture();
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    // Copies the movie's area of the player window into Image1 and writes it in the format
    // of the name's extension; a non-zero announce flag then says "Saved frame N!". 0 when
    // the picture was written (or the saving step reported its own failure), 1 when the
    // capture failed.
    int32_t Save(const std::string& fileName, int32_t announce);
    // The first half of Save for a frame of an export, on the user-interface thread: copies
    // the movie's area of the window into the frame's bitmap (made anew unless it has the
    // area's size) and describes the picture to be made of it in ImageDesc, as Save does.
    // The frame keeps the capture's palette, so it is written before the capture ends.
    // False when the drawing objects cannot be made: Failure() is then the message that
    // Save would have shown (nullptr for none).
    bool Copy(ExportFrame& frame);
    const char* Failure() const { return failure_; }

private:
    // The memory context and palette for the window; false when they cannot be made.
    bool Prepare(HDC windowDC);
    void Release();
    // Copies the movie's area of the window into a bitmap of the area's size, made anew
    // unless it has that size; false when the drawing objects cannot be made. The size
    // and depth of the picture to be made of it are then set.
    bool Grab(HBITMAP& bitmap, int& width, int& height, int& bitsPerPixel);
    // The frame into Image1, as Save writes it; false with failure_ set when it fails.
    bool TakeIntoImage1();
    bool Failed(const char* message);

    HDC memoryDC_ = nullptr;
    HPALETTE palette_ = nullptr;
    HBITMAP bitmap_ = nullptr;  // Save's
    int paletteSize_ = 0;       // entries of the display's palette: 0 on a true-colour display
    const char* failure_ = nullptr;
};

// The second half of Save for a frame of an export, on any thread: the frame's bitmap into
// its picture, made unless it has the size and depth already. nullptr, or the message that
// Save would have shown.
const char* FillFramePicture(ExportFrame& frame);
// Releases the frame's bitmap and pictures.
void ReleaseExportFrame(ExportFrame& frame);

// One frame by a capture of its own.
int32_t SaveCanvasAsBMP(const std::string& fileName, int32_t announce);

// Fills img with the bitmap's pixels and the palette's colours (none: the default palette),
// at the bitmap's size and depth: an image img holds at that size and depth is filled
// again, any other is released and img allocated anew. 0, -5 when there is no bitmap or it
// cannot be described, -14 when the image cannot be allocated or filled. It may run on
// several threads at once, each with bitmaps and images of its own.
int32_t BitmapToVicImage(HBITMAP bitmap, HPALETTE palette, imgdes* img);
