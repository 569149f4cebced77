// Printing a picture on a printer's drawing context.
#pragma once
#include "platform/imagelib/imagelib.h"
#include "platform/win/printer.h"

// Printing techniques.
enum : int {
    PRT_COLOR = 0,     // the picture's own colours
    PRT_HALFTONE = 1,  // black and white through an ordered clustered-dot screen
    PRT_SCATTER = 2,   // black and white through error diffusion
};

// The print result when the printer gives no page: no context, or its job failed.
constexpr int IL_PRINT_FAILED = -30;

// Prints img once, on a page of its own, into `rect` (thousandths of an inch from the
// paper's corner) with a black border `border` printer pixels wide along the inside of
// the rectangle. The screens of Halftone and Scatter are made at the printer's resolution;
// Color embeds the picture itself. Copies of one picture in one job share the screen or
// picture, made and embedded once. The window and the callback are not used (the print
// cannot be cancelled). IL_OK, IL_BAD_DATA, IL_BAD_BPP, IL_NO_MEMORY or IL_PRINT_FAILED.
int printimage(HWND window, HDC printer, int technique, const imgdes* img, const RECT* rect, int border,
               int (*callback)());
