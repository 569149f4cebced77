// Painting pictures through a device context: the part that shows, from the given point,
// one picture pixel on one device pixel.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/imagelib/display/view.h"

namespace {

constexpr QRgb kUntouched = 0xFFFF00FF;

// The colour of picture pixel (x, y) in the test pattern.
QRgb Pattern(int x, int y) { return qRgb(x * 40, y * 60, (x + y) % 2 ? 255 : 0); }

QRgb Expected(int bits, int x, int y) {
    return bits == 1 ? ((x + y) % 2 ? Pattern(1, 0) : Pattern(0, 0)) : Pattern(x, y);
}

// A 4 x 4 picture at the given depth whose pixel (x, y) shows Pattern(x, y): 24-bit
// pictures hold the colours, the others a palette of them (1-bit: the pattern's two
// blues on black).
struct Picture {
    imgdes img{};
    explicit Picture(int bits) {
        EXPECT_EQ(allocimage(&img, 4, 4, bits), IL_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) Set(bits, x, y);
    }
    ~Picture() { freeimage(&img); }
    void Set(int bits, int x, int y) {
        uint8_t* row = ImageRow(&img, y);
        const QRgb c = Expected(bits, x, y);
        if (bits == 24) {
            row[x * 3] = qBlue(c), row[x * 3 + 1] = qGreen(c), row[x * 3 + 2] = qRed(c);
            return;
        }
        const int index = bits == 1 ? (x + y) % 2 : y * 4 + x;
        img.palette[index] = {uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c)), 0};
        if (bits == 8) row[x] = uint8_t(index);
        else if (bits == 4) row[x / 2] |= uint8_t(index << (x % 2 ? 0 : 4));
        else row[x / 8] |= uint8_t(index << (7 - x % 8));
    }
};

// Paints the picture from (x, y) on a device of the given size in device pixels.
QImage Paint(const imgdes* img, int x, int y, QSize devicePixels, qreal ratio, int* rc) {
    QImage device(devicePixels, QImage::Format_RGB32);
    device.fill(kUntouched);
    device.setDevicePixelRatio(ratio);
    DeviceContext dc(&device);
    dc.Open();
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    *rc = viewimageex(nullptr, &dc, &palette, x, y, img, 0, 0, 2);
    EXPECT_EQ(palette, nullptr);
    dc.Close();
    return device;
}

TEST(Display, PaintsFromThePointOnePixelPerDevicePixelAtEveryDepthAndScale) {
    for (int bits : {1, 4, 8, 24}) {
        for (qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << bits << "-bit, scale " << ratio);
            Picture picture(bits);
            // From (2, 1) the picture shows 2 x 3 pixels, from (0, 0) all 4 x 4; the
            // device is 5 x 5.
            for (QPoint from : {QPoint(2, 1), QPoint(0, 0)}) {
                int rc = 0;
                QImage shown = Paint(&picture.img, from.x(), from.y(), QSize(5, 5), ratio, &rc);
                ASSERT_EQ(rc, IL_OK);
                for (int dy = 0; dy < 5; ++dy)
                    for (int dx = 0; dx < 5; ++dx) {
                        const int x = from.x() + dx, y = from.y() + dy;
                        EXPECT_EQ(shown.pixel(dx, dy), x < 4 && y < 4 ? Expected(bits, x, y) : kUntouched)
                            << "device pixel " << dx << "," << dy << " from " << from.x() << "," << from.y();
                    }
            }
        }
    }
}

TEST(Display, RefusesWhatCannotBePainted) {
    Picture picture(24);
    QImage device(4, 4, QImage::Format_RGB32);
    DeviceContext closed(&device);
    EXPECT_EQ(viewimageex(nullptr, &closed, nullptr, 0, 0, &picture.img, 0, 0, 2), IL_BAD_DATA);

    int rc = 0;
    Paint(&picture.img, 4, 0, QSize(4, 4), 1.0, &rc);
    EXPECT_EQ(rc, IL_BAD_DATA);
    imgdes empty{};
    Paint(&empty, 0, 0, QSize(4, 4), 1.0, &rc);
    EXPECT_EQ(rc, IL_BAD_DATA);
}

}  // namespace
