// The clipboard, on the desktop's own clipboard (X11 or Wayland) through QClipboard. A
// bitmap placed there is an image that other programs paste.
#pragma once
#include <QImage>

#include "platform/win/dc.h"

constexpr unsigned CF_BITMAP = 2;
using HBITMAP = const QImage*;

// Opens the clipboard for the window; false when the desktop offers none or it is open.
bool OpenClipboard(HWND owner);
bool EmptyClipboard();
// Places a copy of the bitmap, which the clipboard then owns; false for another format, a
// null bitmap or a closed clipboard.
bool SetClipboardData(unsigned format, HBITMAP bitmap);
bool CloseClipboard();
