// Painting a picture into a window through its device context.
#pragma once
#include "platform/imagelib/imagelib.h"
#include "platform/win/dc.h"

// Paints img so that its pixel (x, y) lies at the top-left corner of the context's device,
// one picture pixel on one device pixel whatever the scale factor; only the part that
// shows is drawn, and the rest of the device is left as it is. screenX and screenY must be
// 0, and mode (the colour reduction for palette displays) changes nothing on this
// true-colour display, which also needs no palette: *palette becomes nullptr.
// IL_OK; IL_BAD_DATA for a bad picture, a closed context or offsets outside the picture.
int viewimageex(HWND window, HDC dc, HPALETTE* palette, int x, int y, const imgdes* img, int screenX,
                int screenY, int mode);

// Paints img scaled by `scale` device pixels a picture pixel, smoothly, so that picture
// point (x, y), which may lie outside the picture, falls on the device's top-left corner;
// only the part that shows is drawn, and the rest of the device is left as it is.
// IL_OK; IL_BAD_DATA for a bad picture, a closed context or a scale that is not positive.
int viewimagescaled(HDC dc, const imgdes* img, double x, double y, double scale);
