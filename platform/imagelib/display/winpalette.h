// A Windows palette's colours into a picture's colour table.
#pragma once
#include "platform/imagelib/imagelib.h"
#include "platform/win/dc.h"

// Copies as many of the palette's colours as the picture's table holds. IL_OK, or
// IL_BAD_DATA for no palette or a picture without a colour table.
int wintovicpal(HPALETTE palette, imgdes* img);
