// Colour reduction: the rainbow reduction dithers as well as ImageMagick's Floyd-Steinberg
// onto the same palette, its palette and indexes agree, and grey uses Rec. 601 luma.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jpg_tif_support.h"

namespace {

// The mean difference of the 4 x 4 block averages of two pictures, over every channel:
// how well a reduction keeps the picture's local tones. Error diffusion keeps them (it
// scatters each pixel's error over its neighbours), mapping each pixel to its nearest
// colour does not.
double BlockAverageError(const RgbPicture& a, const RgbPicture& b) {
    constexpr int kBlock = 4;
    double total = 0;
    int blocks = 0;
    for (int by = 0; by + kBlock <= a.height; by += kBlock)
        for (int bx = 0; bx + kBlock <= a.width; bx += kBlock, ++blocks)
            for (int c = 0; c < 3; ++c) {
                int sumA = 0, sumB = 0;
                for (int y = by; y < by + kBlock; ++y)
                    for (int x = bx; x < bx + kBlock; ++x) {
                        const size_t at = (static_cast<size_t>(y) * a.width + x) * 3 + c;
                        sumA += a.rgb[at];
                        sumB += b.rgb[at];
                    }
                total += std::abs(sumA - sumB) / double(kBlock * kBlock);
            }
    return total / (blocks * 3);
}

// The largest difference, over the channels, between the mean colours of rows first to
// last (not included) of a 24-bit picture and of its reduction.
double ToneError(const imgdes& source, const imgdes& reduced, int first, int last) {
    const int width = ImageWidth(&source);
    double worst = 0;
    for (int c = 0; c < 3; ++c) {
        long difference = 0;
        for (int y = first; y < last; ++y) {
            const uint8_t* in = ImageRow(&source, static_cast<uint32_t>(y));
            const uint8_t* out = ImageRow(&reduced, static_cast<uint32_t>(y));
            for (int x = 0; x < width; ++x) {
                const RGBQUAD& entry = reduced.palette[out[x]];
                difference += (c == 0 ? entry.rgbBlue : c == 1 ? entry.rgbGreen : entry.rgbRed) - in[3 * x + c];
            }
        }
        worst = std::max(worst, std::abs(difference) / double(static_cast<long>(last - first) * width));
    }
    return worst;
}

// A 24-bit picture whose pixel at (x, y) has the colour colour(x, y) as B, G, R.
template <typename Colour>
void FillBgr(imgdes& img, int width, int height, Colour colour) {
    ASSERT_EQ(allocimage(&img, width, height, 24), IL_OK);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::array<uint8_t, 3> bgr = colour(x, y);
            std::copy(bgr.begin(), bgr.end(), ImageRow(&img, static_cast<uint32_t>(y)) + 3 * x);
        }
}

TEST(RainbowTest, DithersAsWellAsImageMagickOntoTheSamePalette) {
    REQUIRE_TOOL(convert, "/usr/bin/convert");
    TempFolder dir;
    // Photo-like: plasma clouds over a smooth gradient band.
    const std::string source = dir.File("source.ppm"), palette = dir.File("palette.ppm"), theirs = dir.File("im.ppm");
    ASSERT_TRUE(RunTool(convert + " -seed 7 -size 320x200 plasma:fractal -size 320x56 gradient:'#204080-#f0d0a0' -append -depth 8 '" +
                        source + "'"));
    RgbPicture original;
    ASSERT_TRUE(ReadPnm(source, original));

    imgdes src{}, dst{};
    FillFromRgb(src, original);
    ASSERT_EQ(allocimage(&dst, original.width, original.height, 8), IL_OK);
    ASSERT_EQ(colorscatter(&src, &dst, 1), IL_OK);
    ASSERT_EQ(rainbowpalette(&dst), IL_OK);
    const double ours = BlockAverageError(ExpandToRgb(dst), original);

    std::string ppm = "P6\n256 1\n255\n";
    for (int i = 0; i < 256; ++i)
        ppm += {static_cast<char>(dst.palette[i].rgbRed), static_cast<char>(dst.palette[i].rgbGreen),
                static_cast<char>(dst.palette[i].rgbBlue)};
    WriteBytes(palette, std::vector<unsigned char>(ppm.begin(), ppm.end()));
    ASSERT_TRUE(RunTool(convert + " '" + source + "' -dither FloydSteinberg -remap '" + palette + "' -depth 8 '" + theirs + "'"));
    RgbPicture reduced;
    ASSERT_TRUE(ReadPnm(theirs, reduced));
    const double imageMagick = BlockAverageError(reduced, original);

    // Without diffusion the same palette keeps the local tones far worse: the measure
    // tells dithering from none.
    ASSERT_EQ(colorscatter(&src, &dst, 0), IL_OK);
    const double nearest = BlockAverageError(ExpandToRgb(dst), original);
    RecordProperty("ours", std::to_string(ours));
    RecordProperty("imagemagick", std::to_string(imageMagick));
    RecordProperty("nearest", std::to_string(nearest));
    EXPECT_LE(ours, imageMagick * 1.25) << "ours " << ours << ", ImageMagick " << imageMagick;
    EXPECT_GT(nearest, imageMagick * 2) << "nearest colour " << nearest << ", ImageMagick " << imageMagick;
    freeimage(&src);
    freeimage(&dst);
}

TEST(RainbowTest, NoPairOfRowsOfAFlatColourStandsOut) {
    // Error diffusion keeps a flat colour's tone in every pair of rows, also where a tall
    // picture's bands meet: a band that started cold there would show a line.
    const int width = 1000, height = 512;
    imgdes src{}, dst{};
    FillBgr(src, width, height, [](int, int) { return std::array<uint8_t, 3>{90, 140, 200}; });
    ASSERT_EQ(allocimage(&dst, width, height, 8), IL_OK);
    ASSERT_EQ(colorscatter(&src, &dst, 1), IL_OK);
    for (int y = 0; y + 2 <= height; ++y) EXPECT_LE(ToneError(src, dst, y, y + 2), 5.0) << "rows " << y << " and " << y + 1;
    freeimage(&src);
    freeimage(&dst);
}

TEST(RainbowTest, PicturesOfEveryShapeKeepTheirToneInEveryStrip) {
    // Red falls from top to bottom and blue rises from left to right, so that a row left
    // out or taken from elsewhere in the picture is off in tone. A picture of one row or
    // one or two columns passes much of its error out at its sides and may be off by up to
    // half a step of the cube, as a lone pixel may; a larger one keeps its tone closely.
    struct Shape {
        int width, height;
    };
    for (Shape shape : {Shape{1, 1}, {1, 300}, {300, 1}, {2, 100000}, {100000, 2}, {3, 128}, {7, 129}, {513, 131},
                        {1030, 130}, {1030, 1027}}) {
        SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
        imgdes src{}, dst{};
        FillBgr(src, shape.width, shape.height, [&](int x, int y) {
            return std::array<uint8_t, 3>{static_cast<uint8_t>(60 + 150 * x / shape.width), 140,
                                          static_cast<uint8_t>(220 - 180 * y / shape.height)};
        });
        ASSERT_EQ(allocimage(&dst, shape.width, shape.height, 8), IL_OK);
        ASSERT_EQ(colorscatter(&src, &dst, 1), IL_OK);
        const int strip = std::max(2, (64 + shape.width - 1) / shape.width);  // rows of at least 64 pixels
        const double bound = shape.height == 1 || shape.width <= 2 ? 25.5 : 8;
        for (int y = 0; y < shape.height; y += strip)
            EXPECT_LE(ToneError(src, dst, y, std::min(shape.height, y + strip)), bound) << "rows from " << y;
        freeimage(&src);
        freeimage(&dst);
    }
}

TEST(RainbowTest, MappingFindsTheNearestEntry) {
    // Without diffusion every colour takes an entry at the least Euclidean distance, near
    // the grey axis (where a grey of the ramp may be nearer than the cube's colour) and
    // away from it; colours in steps of 5, which meet every cube level and ramp grey.
    constexpr int kStep = 5, kSide = 255 / kStep + 1;
    imgdes src{}, dst{};
    FillBgr(src, kSide * kSide, kSide, [](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x % kSide * kStep), static_cast<uint8_t>(x / kSide * kStep),
                                      static_cast<uint8_t>(y * kStep)};
    });
    ASSERT_EQ(allocimage(&dst, kSide * kSide, kSide, 8), IL_OK);
    ASSERT_EQ(colorscatter(&src, &dst, 0), IL_OK);
    const auto distance = [](const uint8_t* bgr, const RGBQUAD& entry) {
        const int b = bgr[0] - entry.rgbBlue, g = bgr[1] - entry.rgbGreen, r = bgr[2] - entry.rgbRed;
        return b * b + g * g + r * r;
    };
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide * kSide; ++x) {
            const uint8_t* bgr = ImageRow(&src, static_cast<uint32_t>(y)) + 3 * x;
            int least = distance(bgr, dst.palette[0]);
            for (int i = 1; i < 256; ++i) least = std::min(least, distance(bgr, dst.palette[i]));
            const int got = distance(bgr, dst.palette[ImageRow(&dst, static_cast<uint32_t>(y))[x]]);
            if (got != least && wrong++ < 5)
                ADD_FAILURE() << "B, G, R " << int(bgr[0]) << ", " << int(bgr[1]) << ", " << int(bgr[2]) << ": distance "
                              << got << ", nearest " << least;
        }
    EXPECT_EQ(wrong, 0);
    freeimage(&src);
    freeimage(&dst);
}

TEST(RainbowTest, EveryPaletteColourMapsToItself) {
    // Without error to carry, dithering and nearest-colour mapping both find each entry.
    imgdes palette{}, src{}, dst{};
    ASSERT_EQ(allocimage(&palette, 1, 1, 8), IL_OK);
    ASSERT_EQ(rainbowpalette(&palette), IL_OK);
    ASSERT_EQ(allocimage(&src, 256, 1, 24), IL_OK);
    ASSERT_EQ(allocimage(&dst, 256, 1, 8), IL_OK);
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& c = palette.palette[i];
        uint8_t* p = ImageRow(&src, 0) + 3 * i;
        p[0] = c.rgbBlue, p[1] = c.rgbGreen, p[2] = c.rgbRed;
        for (int j = 0; j < i; ++j)
            ASSERT_FALSE(std::memcmp(&palette.palette[j], &c, 3) == 0) << "entries " << j << " and " << i << " repeat";
    }
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(colorscatter(&src, &dst, mode), IL_OK);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(ImageRow(&dst, 0)[i], i);
        EXPECT_EQ(std::memcmp(dst.palette, palette.palette, 256 * sizeof(RGBQUAD)), 0);
    }
    freeimage(&palette);
    freeimage(&src);
    freeimage(&dst);
}

TEST(RainbowTest, PaletteSourcesAndInPlaceReduction) {
    // A 4-bit picture, its 8-bit copy and its 24-bit copy reduce alike, and an 8-bit
    // picture can be its own target, also when tall enough to be reduced in bands.
    for (uint32_t height : {9u, 131u}) {
        SCOPED_TRACE(height);
        const uint32_t width = 37;
        imgdes four{}, eight{}, colour{}, a{}, b{}, c{};
        ASSERT_EQ(allocimage(&four, width, height, 4), IL_OK);
        ASSERT_EQ(allocimage(&eight, width, height, 8), IL_OK);
        FillPattern(four, 5);
        std::copy(four.palette, four.palette + 16, eight.palette);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) ImageRow(&eight, y)[x] = (ImageRow(&four, y)[x / 2] >> (x & 1 ? 0 : 4)) & 15;
        ASSERT_EQ(allocimage(&a, width, height, 8), IL_OK);
        ASSERT_EQ(colorscatter(&four, &a, 1), IL_OK);
        FillFromRgb(colour, ExpandToRgb(four));
        ASSERT_EQ(allocimage(&c, width, height, 8), IL_OK);
        ASSERT_EQ(colorscatter(&colour, &c, 1), IL_OK);
        ASSERT_EQ(colorscatter(&eight, &eight, 1), IL_OK);
        EXPECT_TRUE(SamePicture(ExpandToRgb(a), ExpandToRgb(eight)));
        EXPECT_TRUE(SamePicture(ExpandToRgb(a), ExpandToRgb(c)));
        ASSERT_EQ(allocimage(&b, width, height, 8), IL_OK);
        EXPECT_EQ(colortogray(&four, &b), IL_OK);
        for (imgdes* img : {&four, &eight, &colour, &a, &b, &c}) freeimage(img);
    }
}

TEST(GreyTest, LumaOfATableOfColours) {
    struct Case {
        uint8_t r, g, b, grey;
    };
    const Case cases[] = {{0, 0, 0, 0},       {255, 255, 255, 255}, {255, 0, 0, 76},   {0, 255, 0, 150},
                          {0, 0, 255, 29},    {128, 128, 128, 128}, {10, 20, 30, 18},  {1, 1, 2, 1},
                          {200, 100, 50, 124}, {3, 0, 0, 1}};
    const int n = static_cast<int>(std::size(cases));
    imgdes colour{}, palette{}, grey{};
    ASSERT_EQ(allocimage(&colour, n, 1, 24), IL_OK);
    ASSERT_EQ(allocimage(&palette, n, 1, 8), IL_OK);
    ASSERT_EQ(allocimage(&grey, n, 1, 8), IL_OK);
    for (int i = 0; i < n; ++i) {
        uint8_t* p = ImageRow(&colour, 0) + 3 * i;
        p[0] = cases[i].b, p[1] = cases[i].g, p[2] = cases[i].r;
        palette.palette[i] = {cases[i].b, cases[i].g, cases[i].r, 0};
        ImageRow(&palette, 0)[i] = static_cast<uint8_t>(i);
    }
    ASSERT_EQ(colortogray(&colour, &grey), IL_OK);
    ASSERT_EQ(colortogray(&palette, &palette), IL_OK);  // in place, through the colour table
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ImageRow(&grey, 0)[i], cases[i].grey);
        EXPECT_EQ(ImageRow(&palette, 0)[i], cases[i].grey);
    }
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(grey.palette[i].rgbRed == i && grey.palette[i].rgbGreen == i);
    freeimage(&colour);
    freeimage(&palette);
    freeimage(&grey);
}

TEST(GreyTest, ReductionsCheckDepthAndSize) {
    imgdes src{}, eight{}, wrongSize{}, four{}, empty{};
    ASSERT_EQ(allocimage(&src, 10, 10, 24), IL_OK);
    ASSERT_EQ(allocimage(&eight, 10, 10, 8), IL_OK);
    ASSERT_EQ(allocimage(&wrongSize, 10, 11, 8), IL_OK);
    ASSERT_EQ(allocimage(&four, 10, 10, 4), IL_OK);
    for (auto reduce : {+[](const imgdes* s, imgdes* d) { return colorscatter(s, d, 1); },
                        +[](const imgdes* s, imgdes* d) { return colortogray(s, d); }}) {
        EXPECT_EQ(reduce(&src, &four), IL_BAD_BPP);
        EXPECT_EQ(reduce(&src, &src), IL_BAD_BPP);
        EXPECT_EQ(reduce(&src, &wrongSize), IL_BAD_DATA);
        EXPECT_EQ(reduce(&empty, &eight), IL_BAD_DATA);
        EXPECT_EQ(reduce(&src, &empty), IL_BAD_DATA);
        EXPECT_EQ(reduce(&src, &eight), IL_OK);
    }
    EXPECT_EQ(rainbowpalette(&four), IL_BAD_BPP);
    EXPECT_EQ(rainbowpalette(&empty), IL_BAD_DATA);
    freeimage(&src);
    freeimage(&eight);
    freeimage(&wrongSize);
    freeimage(&four);
}

}  // namespace
