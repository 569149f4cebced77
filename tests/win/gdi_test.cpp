// The drawing layer's bitmaps as device-independent pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/win/gdi.h"

namespace {

// Every pixel of a bitmap a colour of its own, with its unused fourth byte set, so that a
// byte taken from the wrong place or the unused byte kept shows.
uint32_t PixelAt(int x, int y) {
    return 0xEE000000u | static_cast<uint32_t>(y * 40 + x) << 16 | static_cast<uint32_t>(x * 7 + 1) << 8 |
           static_cast<uint32_t>(200 - y);
}

// The widths cover lines of whole groups of four pixels, shorter ones, and groups with
// one, two or three pixels after them; a line is padded to four bytes.
TEST(GdiBitmaps, TwentyFourBitLinesHoldEachPixelsThreeBytesInEitherRowOrder) {
    for (const int width : {1, 2, 3, 4, 5, 6, 7, 8, 13}) {
        for (const bool topDown : {false, true}) {
            const int height = 3;
            HBITMAP bitmap = CreateCompatibleBitmap(nullptr, width, height);
            ASSERT_NE(bitmap, nullptr);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) bitmap->pixels[static_cast<size_t>(y) * width + x] = PixelAt(x, y);

            BITMAPINFO info{};
            info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, topDown ? -height : height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
            const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
            std::vector<uint8_t> bits(stride * height + 1, 0x5A);  // a byte past the end stays
            EXPECT_EQ(GetDIBits(nullptr, bitmap, 0, height, bits.data(), &info, DIB_RGB_COLORS), height);

            for (int line = 0; line < height; ++line) {
                const int y = topDown ? line : height - 1 - line;
                for (int x = 0; x < width; ++x) {
                    const uint8_t* pixel = &bits[line * stride + x * 3];
                    const uint32_t expected = PixelAt(x, y);
                    EXPECT_EQ(pixel[0], static_cast<uint8_t>(expected)) << width << " wide, " << x << "," << y;
                    EXPECT_EQ(pixel[1], static_cast<uint8_t>(expected >> 8)) << width << " wide, " << x << "," << y;
                    EXPECT_EQ(pixel[2], static_cast<uint8_t>(expected >> 16)) << width << " wide, " << x << "," << y;
                }
            }
            EXPECT_EQ(bits.back(), 0x5A) << width << " wide";
            DeleteObject(bitmap);
        }
    }
}

}  // namespace
