// Scaling the picture to a new size, for Resize and Rotate 90.
#pragma once
#include "imaging/slots.h"
#include "platform/imagelib/imagelib.h"

extern const char* const kNoMemoryForOperation;

// Gives an emptied slot back a copy of `source` at the source's size and depth.
bool RestoreSlot(Slot slot, const imgdes* source);

// Replaces Image1 by Image2 scaled to width x height, makes Image2 its copy, and sizes,
// captions and repaints the window for it, counting one change. Without memory for the
// new picture the picture is kept and the user told so.
void ResizeImage(int height, int width);
