// The frame on screen in the AVI player, as a picture file.
#pragma once
#include <cstdint>
#include <string>

#include "platform/imagelib/imagelib.h"
#include "platform/win/gdi.h"

// Takes the frames shown in the player one after another. The drawing objects of the
// capture, and the picture in Image1 of Save, are made for the first frame and kept for
// the next ones of the same size, so that an export of every frame does not allocate and
// fill fresh buffers for each; they are released when the capture ends.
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
    // Copies the movie's area of the player window into a picture of the caller's (not a
    // slot), made at the frame's size and depth unless it has them already, and describes
    // it in ImageDesc as Save does. False when the capture failed: Failure() is then the
    // message that Save would have shown (nullptr for none).
    bool Take(imgdes* picture);
    const char* Failure() const { return failure_; }

private:
    // The memory context, palette and bitmap for an area of the window's size; false when
    // they cannot be made.
    bool Prepare(HDC windowDC, int width, int height);
    void Release();
    // Copies the movie's area of the window into the bitmap; false when the drawing
    // objects cannot be made. The size and depth of the picture it makes are then set.
    bool Grab(int& width, int& height, int& bitsPerPixel);
    // The grabbed bitmap into a picture of its size and depth; false when it cannot be
    // converted.
    bool Fill(imgdes* picture);
    // The frame into Image1, as Save writes it; false with failure_ set when it fails.
    bool TakeIntoImage1();
    bool Failed(const char* message);

    HDC memoryDC_ = nullptr;
    HPALETTE palette_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    int width_ = 0, height_ = 0;
    int paletteSize_ = 0;  // entries of the display's palette: 0 on a true-colour display
    const char* failure_ = nullptr;
};

// One frame by a capture of its own.
int32_t SaveCanvasAsBMP(const std::string& fileName, int32_t announce);

// Fills img with the bitmap's pixels and the palette's colours (none: the default palette),
// at the bitmap's size and depth: an image img holds at that size and depth is filled
// again, any other is released and img allocated anew. 0, -5 when there is no bitmap or it
// cannot be described, -14 when the image cannot be allocated or filled.
int32_t BitmapToVicImage(HBITMAP bitmap, HPALETTE palette, imgdes* img);
