// The program's icon.
#pragma once
#include <QIcon>
#include <QImage>

class QPainter;

// Paints the icon on a 32 x 32 grid, in the 16 colours of the standard palette: a framed
// landscape. Any device will do: a picture of any size (scaled), or an SVG document.
void DrawZelkIcon(QPainter& painter);
// The icon as a `size` x `size` picture. It needs no window system (the build writes it
// out as the installed icons); the QIcon needs the application.
QImage ZelkIconImage(int size = 32);
QIcon ZelkIcon();
