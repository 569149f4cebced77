#include "qimage.h"

#include <QColor>
#include <cstring>

#include "platform/imagelib/internal.h"

namespace {

QList<QRgb> ColourTable(const imgdes* img) {
    QList<QRgb> table;
    table.reserve(img->colors);
    for (int i = 0; i < img->colors; ++i) {
        const RGBQUAD& c = img->palette[i];
        table.push_back(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    }
    return table;
}

// QImage has no 4-bit format: spread each nibble into a byte.
QImage ExpandFourBit(const imgdes* img) {
    const int width = ImageWidth(img), height = ImageHeight(img);
    QImage out(width, height, QImage::Format_Indexed8);
    if (out.isNull()) return out;
    out.setColorTable(ColourTable(img));
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = ImageRow(img, y);
        uint8_t* row = out.scanLine(y);
        for (int x = 0; x < width; ++x) row[x] = (x & 1) ? (in[x / 2] & 0x0F) : (in[x / 2] >> 4);
    }
    return out;
}

}  // namespace

QImage ImageAsQImage(const imgdes* img) {
    if (imagelib::CheckImage(img) != IL_OK) return {};
    const int width = ImageWidth(img), height = ImageHeight(img);
    const auto stride = static_cast<qsizetype>(img->buffwidth);
    switch (ImageBits(img)) {
        case 24: return QImage(img->ibuff, width, height, stride, QImage::Format_BGR888);
        case 8: {
            QImage out(img->ibuff, width, height, stride, QImage::Format_Indexed8);
            out.setColorTable(ColourTable(img));
            return out;
        }
        case 1: {
            QImage out(img->ibuff, width, height, stride, QImage::Format_Mono);
            out.setColorTable(ColourTable(img));
            return out;
        }
        case 4: return ExpandFourBit(img);
        default: return {};
    }
}

int QImageToImage(const QImage& source, imgdes* img) {
    if (imagelib::CheckImage(img) != IL_OK || source.width() != ImageWidth(img) ||
        source.height() != ImageHeight(img))
        return IL_BAD_DATA;
    const int width = ImageWidth(img), height = ImageHeight(img);
    switch (ImageBits(img)) {
        case 24: {
            const QImage bgr = source.convertToFormat(QImage::Format_BGR888);
            for (int y = 0; y < height; ++y) std::memcpy(ImageRow(img, y), bgr.constScanLine(y), size_t(width) * 3);
            return IL_OK;
        }
        case 8: {
            const QImage eight = source.format() == QImage::Format_Indexed8
                                     ? source
                                     : source.convertToFormat(QImage::Format_Grayscale8);
            for (int y = 0; y < height; ++y) std::memcpy(ImageRow(img, y), eight.constScanLine(y), size_t(width));
            return IL_OK;
        }
        default: return IL_BAD_BPP;
    }
}
