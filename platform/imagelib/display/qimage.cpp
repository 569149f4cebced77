/*
 * Converts between the library's packed picture buffers and Qt images. Going out, the
 * whole-picture call passes a full-size rectangle to the area call, which wraps the buffer where
 * Qt has a matching layout and otherwise unpacks pixels into a new 8-bit image. A wrapped result
 * borrows img's memory, so img's buffer must outlive it. Coming back, pixels are copied into a
 * buffer the caller has already allocated at the same size.
 */
#include "qimage.h"

#include <QColor>
#include <cstring>

#include "platform/imagelib/internal.h"

QList<QRgb> ImageColourTable(const imgdes* img) {
    QList<QRgb> table;
    table.reserve(img->colors);
    for (int i = 0; i < img->colors; ++i) {
        const RGBQUAD& c = img->palette[i];
        table.push_back(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    }
    return table;
}

QImage ImageAreaAsQImage(const imgdes* img, const QRect& area) {
    if (imagelib::CheckImage(img) != IL_OK || !QRect(0, 0, ImageWidth(img), ImageHeight(img)).contains(area))
        return {};
    // Stepping by the picture's full row width lets a view of a narrow area skip the pixels beside
    // it.
    const auto stride = static_cast<qsizetype>(img->buffwidth);
    const int bits = ImageBits(img);
    // Exact for 24- and 8-bit pictures: x = 5 at 24 bits gives byte 15. At 1 bit, x = 13 rounds
    // down to byte 1, so the pointer is used there only when x is a multiple of 8.
    const uint8_t* first = ImageRow(img, area.y()) + size_t(area.x()) * bits / 8;
    switch (bits) {
        case 24: return QImage(first, area.width(), area.height(), stride, QImage::Format_BGR888);
        case 8: {
            QImage view(first, area.width(), area.height(), stride, QImage::Format_Indexed8);
            view.setColorTable(ImageColourTable(img));
            return view;
        }
        case 1:
            if (area.x() % 8 == 0) {
                QImage view(first, area.width(), area.height(), stride, QImage::Format_Mono);
                view.setColorTable(ImageColourTable(img));
                return view;
            }
            break;
        case 4: break;
        default: return {};
    }
    // QImage has no 4-bit format, nor 1-bit rows that begin inside a byte: spread the
    // area's pixels into bytes.
    QImage copy(area.size(), QImage::Format_Indexed8);
    if (copy.isNull()) return copy;
    copy.setColorTable(ImageColourTable(img));
    for (int row = 0; row < area.height(); ++row) {
        const uint8_t* in = ImageRow(img, area.y() + row);
        uint8_t* out = copy.scanLine(row);
        for (int col = 0; col < area.width(); ++col) {
            const int x = area.x() + col;
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 5 is the low half of
            // byte 2; at 1 bit, x = 10 is byte 1 shifted right by 5.
            out[col] = bits == 4 ? ((x & 1) ? (in[x / 2] & 0x0F) : (in[x / 2] >> 4)) : (in[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return copy;
}

QImage ImageAsQImage(const imgdes* img) {
    // Checked before the rectangle is built, since that already reads the size from img.
    if (imagelib::CheckImage(img) != IL_OK) return {};
    return ImageAreaAsQImage(img, QRect(0, 0, ImageWidth(img), ImageHeight(img)));
}

int QImageToImage(const QImage& source, imgdes* img) {
    if (imagelib::CheckImage(img) != IL_OK || source.width() != ImageWidth(img) ||
        source.height() != ImageHeight(img))
        return IL_BAD_DATA;
    const int width = ImageWidth(img), height = ImageHeight(img);
    switch (ImageBits(img)) {
        case 24: {
            const QImage bgr = source.convertToFormat(QImage::Format_BGR888);
            // Row by row, because the two images may pad their rows differently.
            for (int y = 0; y < height; ++y) std::memcpy(ImageRow(img, y), bgr.constScanLine(y), size_t(width) * 3);
            return IL_OK;
        }
        case 8: {
            // Indexes are copied unchanged and img's palette is not touched, so they take on
            // whatever colours it already holds.
            const QImage eight = source.format() == QImage::Format_Indexed8
                                     ? source
                                     : source.convertToFormat(QImage::Format_Grayscale8);
            for (int y = 0; y < height; ++y) std::memcpy(ImageRow(img, y), eight.constScanLine(y), size_t(width));
            return IL_OK;
        }
        default: return IL_BAD_BPP;
    }
}
