// The imaging library's pictures as Qt images, for painting, the clipboard, printing and
// capture. Only this part of the library uses Qt (QtGui, no widgets).
#pragma once
#include <QImage>

#include "platform/imagelib/imagelib.h"

// A QImage over the picture's own buffer (no copy) for 1-, 8- and 24-bit pictures; a 4-bit
// picture, which QImage cannot hold, comes back as an 8-bit copy. The wrapped image is
// valid while img is allocated and unchanged in size. A null QImage for a bad descriptor.
QImage ImageAsQImage(const imgdes* img);
// The same for the rectangle `area` of the picture: a view of its rows for 8- and 24-bit
// pictures (and 1-bit ones when the area starts on a byte), else an 8-bit copy of the area
// alone. A null QImage for a bad descriptor or an area outside the picture.
QImage ImageAreaAsQImage(const imgdes* img, const QRect& area);
// The picture's colour table as Qt colours (empty for 24-bit pictures).
QList<QRgb> ImageColourTable(const imgdes* img);

// Copies a Qt image into an allocated picture of the same size: 24-bit pictures take its
// colours, 8-bit ones its grey levels or palette indexes. IL_OK or IL_BAD_DATA.
int QImageToImage(const QImage& source, imgdes* img);
