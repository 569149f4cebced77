#include "print.h"

#include <QHash>
#include <QPainter>
#include <QPaintDevice>
#include <algorithm>
#include <array>
#include <vector>

#include "platform/imagelib/display/qimage.h"
#include "platform/imagelib/internal.h"
#include "platform/imagelib/rowexpand.h"

namespace {

constexpr int32_t kLargestPaper = 100'000;  // thousandths of an inch

// An 8 x 8 clustered-dot screen: a dot grows from the middle of each cell, one printer
// pixel per level, giving 65 levels at 1/8 of the printer's resolution.
constexpr uint8_t kClusteredDot[8][8] = {
    {62, 57, 48, 36, 37, 49, 58, 63}, {56, 47, 35, 21, 22, 38, 50, 59}, {46, 34, 20, 10, 11, 23, 39, 51},
    {33, 19, 9, 3, 0, 4, 12, 24},     {32, 18, 8, 2, 1, 5, 13, 25},     {45, 31, 17, 7, 6, 14, 26, 40},
    {55, 44, 30, 16, 15, 27, 41, 52}, {61, 54, 43, 29, 28, 42, 53, 60},
};

std::array<uint8_t, 256> PaletteGreys(const imgdes* img) {
    std::array<uint8_t, 256> greys{};
    for (int i = 0; i < img->colors && i < 256; ++i)
        greys[i] = imagelib::Luma(img->palette[i].rgbRed, img->palette[i].rgbGreen, img->palette[i].rgbBlue);
    return greys;
}

bool IsGreyPicture(const imgdes* img) {
    if (ImageBits(img) == 24) return false;
    for (int i = 0; i < img->colors; ++i) {
        const RGBQUAD& c = img->palette[i];
        if (c.rgbRed != c.rgbGreen || c.rgbGreen != c.rgbBlue) return false;
    }
    return true;
}

// The picture's grey levels sampled onto a box of printer pixels (nearest picture pixel),
// one printer row at a time.
class GreySampler {
public:
    GreySampler(const imgdes* img, int boxWidth, int boxHeight)
        : img_(img), boxHeight_(boxHeight), greys_(PaletteGreys(img)), pictureRow_(ImageWidth(img)),
          column_(boxWidth) {
        for (int x = 0; x < boxWidth; ++x) column_[x] = static_cast<int>(int64_t(x) * ImageWidth(img) / boxWidth);
    }

    // Fills `out` (boxWidth levels) for printer row y of the box.
    void Row(int y, std::vector<uint8_t>& out) {
        const int pictureY = static_cast<int>(int64_t(y) * ImageHeight(img_) / boxHeight_);
        if (pictureY != cachedY_) ReadPictureRow(pictureY);
        for (size_t x = 0; x < column_.size(); ++x) out[x] = pictureRow_[column_[x]];
    }

private:
    void ReadPictureRow(int y) {
        const uint8_t* in = ImageRow(img_, y);
        const int width = ImageWidth(img_), bits = ImageBits(img_);
        for (int x = 0; x < width; ++x)
            pictureRow_[x] = bits == 24 ? imagelib::Luma(in[3 * x + 2], in[3 * x + 1], in[3 * x])
                                        : greys_[imagelib::PixelIndex(in, x, bits)];
        cachedY_ = y;
    }

    const imgdes* img_;
    int boxHeight_;
    std::array<uint8_t, 256> greys_;
    std::vector<uint8_t> pictureRow_;
    std::vector<int> column_;  // picture column of each printer column
    int cachedY_ = -1;
};

// A black-and-white printer image: index 0 black, 1 white; pixels start black.
QImage BlankScreen(int width, int height) {
    QImage screen(width, height, QImage::Format_Mono);
    if (screen.isNull()) return screen;
    screen.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    screen.fill(0);
    return screen;
}

inline void SetWhite(uchar* row, int x) { row[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7)); }

QImage Halftone(const imgdes* img, int width, int height) {
    QImage screen = BlankScreen(width, height);
    if (screen.isNull()) return screen;
    GreySampler sampler(img, width, height);
    std::vector<uint8_t> grey(width);
    for (int y = 0; y < height; ++y) {
        sampler.Row(y, grey);
        uchar* row = screen.scanLine(y);
        const uint8_t* cell = kClusteredDot[y & 7];
        for (int x = 0; x < width; ++x) {
            const int darkness = ((255 - grey[x]) * 64 + 127) / 255;  // black pixels per cell
            if (cell[x & 7] >= darkness) SetWhite(row, x);
        }
    }
    return screen;
}

// Floyd-Steinberg error diffusion, serpentine, so no direction leaves a grain.
QImage Scatter(const imgdes* img, int width, int height) {
    QImage screen = BlankScreen(width, height);
    if (screen.isNull()) return screen;
    GreySampler sampler(img, width, height);
    std::vector<uint8_t> grey(width);
    // Errors carried to this row and the next, with a spare cell at either end.
    std::vector<int> here(width + 2, 0), next(width + 2, 0);
    for (int y = 0; y < height; ++y) {
        sampler.Row(y, grey);
        uchar* row = screen.scanLine(y);
        const bool forward = (y & 1) == 0;
        const int step = forward ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int x = forward ? i : width - 1 - i;
            const int value = grey[x] + here[x + 1] / 16;
            int error = value;
            if (value >= 128) {
                SetWhite(row, x);
                error = value - 255;
            }
            here[x + 1 + step] += error * 7;
            next[x + 1 - step] += error * 3;
            next[x + 1] += error * 5;
            next[x + 1 + step] += error;
        }
        here.swap(next);
        std::fill(next.begin(), next.end(), 0);
    }
    return screen;
}

void DrawBorder(QPainter& painter, const QRect& box, int border) {
    if (border == 0) return;
    const QRect inner = box.adjusted(border, border, -border, -border);
    if (!inner.isValid()) {
        painter.fillRect(box, Qt::black);
        return;
    }
    painter.fillRect(QRect(box.left(), box.top(), box.width(), border), Qt::black);
    painter.fillRect(QRect(box.left(), inner.bottom() + 1, box.width(), border), Qt::black);
    painter.fillRect(QRect(box.left(), inner.top(), border, inner.height()), Qt::black);
    painter.fillRect(QRect(inner.right() + 1, inner.top(), border, inner.height()), Qt::black);
}

// What a page's picture is made from: the technique, the size of its screen, and the
// picture's size, depth, colours and pixels.
size_t PageKey(const imgdes* img, int technique, const QSize& screen) {
    const int width = ImageWidth(img), height = ImageHeight(img), bits = ImageBits(img);
    size_t key = qHashMulti(0, technique, screen.width(), screen.height(), width, height, bits);
    key = qHashBits(img->palette, sizeof(RGBQUAD) * std::clamp(img->colors, 0, 256), key);
    const size_t rowBytes = (size_t(width) * bits + 7) / 8;
    for (int y = 0; y < height; ++y) key = qHashBits(ImageRow(img, y), rowBytes, key);
    return key;
}

// The picture a page draws in `box`: a copy of the picture itself for Color (at any box),
// else its printer screen for the box. A job makes it once for all the pages that show
// the same picture the same way, and the PDF then holds it once.
QImage PagePicture(HDC printer, const imgdes* img, int technique, const QSize& box) {
    const size_t key = PageKey(img, technique, technique == PRT_COLOR ? QSize() : box);
    if (const QImage* kept = KeptPicture(printer, key)) return *kept;
    const QImage picture = technique == PRT_COLOR      ? ImageAsQImage(img).copy()
                           : technique == PRT_HALFTONE ? Halftone(img, box.width(), box.height())
                                                       : Scatter(img, box.width(), box.height());
    if (!picture.isNull()) KeepPicture(printer, key, picture);
    return picture;
}

}  // namespace

int printimage(HWND /*window*/, HDC printer, int technique, const imgdes* img, const RECT* rect,
               int border, int (* /*callback*/)()) {
    if (int rc = imagelib::CheckImage(img); rc != IL_OK) return rc;
    if (!rect || rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        rect->right > kLargestPaper || rect->bottom > kLargestPaper || border < 0 || technique < PRT_COLOR ||
        technique > PRT_SCATTER)
        return IL_BAD_DATA;
    if (!StartPage(printer, IsGreyPicture(img) || technique != PRT_COLOR)) return IL_PRINT_FAILED;
    QPainter* painter = printer->Painter();

    // Thousandths of an inch to printer pixels.
    const int64_t dpi = painter->device()->logicalDpiX();
    const auto pixels = [dpi](int32_t thousandths) { return static_cast<int>(thousandths * dpi / 1000); };
    const QRect box(QPoint(pixels(rect->left), pixels(rect->top)),
                    QPoint(pixels(rect->right) - 1, pixels(rect->bottom) - 1));
    const QRect inner = box.adjusted(border, border, -border, -border);
    if (inner.isValid()) {
        // The picture is smoothed as it is scaled; a screen is placed dot for dot.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, technique == PRT_COLOR);
        const QImage picture = PagePicture(printer, img, technique, inner.size());
        if (picture.isNull()) return IL_NO_MEMORY;
        if (technique == PRT_COLOR) painter->drawImage(inner, picture);
        else painter->drawImage(inner.topLeft(), picture);
    }
    DrawBorder(*painter, box, border);
    return IL_OK;
}
