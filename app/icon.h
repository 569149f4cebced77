// The program's icon.
#pragma once
#include <QIcon>
#include <QImage>

// A 32 x 32 picture in the 16 colours of the standard palette: a framed landscape. The
// image needs no window system (the build writes it out as the installed icon); the
// icon needs the application.
QImage ZelkIconImage();
QIcon ZelkIcon();
