/*
 * Paints a picture through a device context, either pixel for pixel or scaled. Both functions work
 * out which part of the picture the device can show, fetch just that area as a Qt image and draw
 * it with the context's painter. Painter coordinates are logical, so device sizes are multiplied
 * by the pixel ratio going in and positions divided by it coming out.
 */
#include "view.h"

#include <QPaintDevice>
#include <algorithm>
#include <cmath>

#include "platform/imagelib/display/qimage.h"
#include "platform/imagelib/internal.h"

int viewimageex(HWND, HDC dc, HPALETTE* palette, int x, int y, const imgdes* img, int screenX, int screenY, int) {
    if (palette) *palette = nullptr;
    if (imagelib::CheckImage(img) != IL_OK || !dc || screenX != 0 || screenY != 0) return IL_BAD_DATA;
    const int width = ImageWidth(img), height = ImageHeight(img);
    if (x < 0 || y < 0 || x >= width || y >= height) return IL_BAD_DATA;
    QPainter* painter = dc->Painter();
    if (!painter) return IL_BAD_DATA;

    // The device's size in device pixels, which are picture pixels here.
    const qreal ratio = dc->PixelRatio();
    const QPaintDevice* device = dc->Device();
    // Rounded up so a partly covered last pixel is still painted: 101 logical units at ratio 1.5
    // are 151.5, so 152 pixels.
    const int shownWidth = std::min(width - x, int(std::ceil(device->width() * ratio)));
    const int shownHeight = std::min(height - y, int(std::ceil(device->height() * ratio)));
    if (shownWidth <= 0 || shownHeight <= 0) return IL_OK;

    QImage area = ImageAreaAsQImage(img, QRect(x, y, shownWidth, shownHeight));
    // The picture and the area have already been checked, so a null image is reported as lack of
    // memory.
    if (area.isNull()) return IL_NO_MEMORY;
    area.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), area);
    return IL_OK;
}

int viewimagescaled(HDC dc, const imgdes* img, double x, double y, double scale) {
    // Written as a negation so that a NaN scale is refused too.
    if (imagelib::CheckImage(img) != IL_OK || !dc || !(scale > 0)) return IL_BAD_DATA;
    QPainter* painter = dc->Painter();
    if (!painter) return IL_BAD_DATA;
    const qreal ratio = dc->PixelRatio();
    const QPaintDevice* device = dc->Device();
    // The picture's part that the device shows, widened to whole pixels.
    const QRectF seen = QRectF(x, y, device->width() * ratio / scale, device->height() * ratio / scale) &
                        QRectF(0, 0, ImageWidth(img), ImageHeight(img));
    if (seen.isEmpty()) return IL_OK;
    const QRect area = seen.toAlignedRect();
    const QImage part = ImageAreaAsQImage(img, area);
    if (part.isNull()) return IL_NO_MEMORY;
    // Placed from the widened area, not from x and y, so the extra part pixels fall off the edge.
    // With x = 10.5, scale 2 and ratio 1, the area starts at 10 and the target at -1.
    const QRectF target((area.x() - x) * scale / ratio, (area.y() - y) * scale / ratio, area.width() * scale / ratio,
                        area.height() * scale / ratio);
    painter->save();
    // Smooths when shrinking; at scale 1 or above picture pixels keep hard edges. The save and
    // restore keep this hint from leaking into later drawing.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, scale < 1);
    painter->drawImage(target, part);
    painter->restore();
    return IL_OK;
}
