// The frame on screen in the AVI player, as a picture file.
#pragma once
#include <cstdint>
#include <string>

#include "platform/imagelib/imagelib.h"
#include "platform/win/gdi.h"

// Copies the movie's area of the player window into Image1 and writes it in the format of
// the name's extension; a non-zero announce flag then says "Saved frame N!". 0 when the
// picture was written (or the saving step reported its own failure), 1 when the capture
// failed.
int32_t SaveCanvasAsBMP(const std::string& fileName, int32_t announce);

// Allocates img at the bitmap's size and depth (an image it holds is released first) and
// fills it with the bitmap's pixels and the palette's colours (none: the default palette).
// 0, -5 when there is no bitmap or it cannot be described, -14 when the image cannot be
// allocated or filled.
int32_t BitmapToVicImage(HBITMAP bitmap, HPALETTE palette, imgdes* img);
