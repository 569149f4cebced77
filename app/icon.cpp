/*
 * Draws a small landscape at fixed coordinates on a 32-unit grid and turns it into images and an
 * icon. One drawing routine serves each size: the image function scales a painter over a
 * transparent canvas, and the icon function collects five such images. Later shapes cover earlier
 * ones, so the drawing order matters.
 */
#include "icon.h"

#include <QPainter>
#include <QPixmap>

void DrawZelkIcon(QPainter& p) {
    // Colours of the 16-colour palette only.
    const QColor black(0, 0, 0), navy(0, 0, 128), green(0, 128, 0), olive(128, 128, 0);
    const QColor grey(128, 128, 128), silver(192, 192, 192), blue(0, 0, 255), yellow(255, 255, 0);
    const QColor lime(0, 255, 0), white(255, 255, 255), aqua(0, 255, 255);
    // The frame.
    p.fillRect(0, 2, 32, 28, silver);
    p.setPen(white);
    p.drawLine(0, 2, 31, 2);
    p.drawLine(0, 2, 0, 29);
    p.setPen(grey);
    p.drawLine(1, 29, 31, 29);
    p.drawLine(31, 3, 31, 29);
    // The picture: sky, sun, hills, meadow.
    p.fillRect(3, 5, 26, 22, aqua);
    p.fillRect(3, 5, 26, 6, blue);
    p.setPen(Qt::NoPen);
    p.setBrush(yellow);
    p.drawEllipse(20, 7, 6, 6);
    p.setBrush(olive);
    p.drawPolygon(QPolygon({QPoint(3, 22), QPoint(11, 12), QPoint(19, 22)}));
    p.setBrush(green);
    p.drawPolygon(QPolygon({QPoint(12, 22), QPoint(20, 14), QPoint(29, 22)}));
    p.fillRect(3, 22, 26, 5, lime);
    // The picture's edge and a shadow line under the frame.
    p.setPen(navy);
    p.setBrush(Qt::NoBrush);
    // The one-pixel pen covers columns 2 to 29 and rows 4 to 27, just outside the picture's fill.
    p.drawRect(2, 4, 27, 23);
    p.setPen(black);
    p.drawLine(1, 30, 31, 30);
}

QImage ZelkIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and the drawing leaves rows 0, 1 and 31 of the grid
    // untouched.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(size / 32.0, size / 32.0);
    DrawZelkIcon(painter);
    return image;
}

QIcon ZelkIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(ZelkIconImage(size)));
    return icon;
}
