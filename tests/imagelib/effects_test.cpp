// Geometry, effects and pixels: against ImageMagick where it does the same operation,
// against hand-worked 3 x 3 pictures for the rest, and at every depth the library keeps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jpg_tif_support.h"

namespace {

// An 8-bit grey picture (the allocation's grey ramp) from rows of levels.
void FillGrey(imgdes& img, const std::vector<std::vector<int>>& levels) {
    // A failed ASSERT in a helper returns from the helper alone, so the calling test goes on. The
    // width is taken from the first row, so there must be at least one row and no later row may be
    // longer.
    ASSERT_EQ(allocimage(&img, static_cast<int>(levels[0].size()), static_cast<int>(levels.size()), 8), IL_OK);
    for (size_t y = 0; y < levels.size(); ++y)
        for (size_t x = 0; x < levels[y].size(); ++x)
            ImageRow(&img, static_cast<uint32_t>(y))[x] = static_cast<uint8_t>(levels[y][x]);
}

// These are the stored bytes, which are palette indices. They equal grey levels only while the
// colour table is the grey ramp.
std::vector<std::vector<int>> GreyLevels(const imgdes& img) {
    std::vector<std::vector<int>> levels(static_cast<size_t>(ImageHeight(&img)));
    for (size_t y = 0; y < levels.size(); ++y)
        for (int x = 0; x < ImageWidth(&img); ++x) levels[y].push_back(ImageRow(&img, static_cast<uint32_t>(y))[x]);
    return levels;
}

using Effect = std::function<int(const imgdes*, imgdes*)>;
// The name is more than a trace label: IsNeighbourhood and the check on mismatched sizes choose
// their expectations by comparing it, so renaming an effect can change what is expected of it.
struct NamedEffect {
    const char* name;
    Effect run;
};

// Every effect that keeps the size, with amounts that change something.
const std::vector<NamedEffect>& SameSizeEffects() {
    // Built on the first call and shared by the tests that loop over it. The lambdas fix the extra
    // amounts so that each entry fits the common source and target signature.
    static const std::vector<NamedEffect> effects = {
        {"flip", flipimage},
        {"mirror", mirrorimage},
        {"negative", negative},
        {"removenoise", removenoise},
        {"sharpen", sharpen},
        {"sharpengentle", sharpengentle},
        {"outline", outline},
        {"histoequalize", histoequalize},
        {"histobrighten", histobrighten},
        {"gamma", [](const imgdes* s, imgdes* d) { return gammabrighten(0.35, s, d); }},
        {"blur", [](const imgdes* s, imgdes* d) { return blurthresh(40, s, d); }},
        {"brightness", [](const imgdes* s, imgdes* d) { return changebright(60, s, d); }},
        {"contrast", [](const imgdes* s, imgdes* d) { return expandcontrast(40, 180, s, d); }},
        {"kodalith", [](const imgdes* s, imgdes* d) { return kodalith(128, s, d); }},
        {"pixellize", [](const imgdes* s, imgdes* d) { return pixellize(4, s, d); }},
        {"filterred", [](const imgdes* s, imgdes* d) { return filtercolor(IL_RED, 0x5A, s, d); }},
        {"resize", resize},
    };
    return effects;
}

// Effects that mix the levels of several pixels. Palette indices cannot be averaged, so
// TargetMayBeTheSource expects IL_BAD_BPP for these at 4 bits. A new effect of this kind has to be
// named here as well as in the list.
bool IsNeighbourhood(const std::string& name) {
    return name == "removenoise" || name == "sharpen" || name == "sharpengentle" || name == "outline" ||
           name == "blur" || name == "pixellize";
}

class PeerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp keeps the test body from running, but TearDown still
        // runs.
        if (ImageMagick().empty()) GTEST_SKIP() << "/usr/bin/convert is not installed; skipping";
        WriteSourcePpm(Source(), 37, 23);
        ASSERT_TRUE(ReadPnm(Source(), original));
        FillFromRgb(src, original);
    }
    void TearDown() override { freeimage(&src); }
    std::string Source() const { return dir.File("src.ppm"); }

    // ImageMagick's result of `options` on the source picture.
    RgbPicture Theirs(const std::string& options) {
        // The options go into the command as they stand, so an argument with spaces or an
        // exclamation mark brings its own quotes. The output file is reused by each call, and the
        // picture is returned by value.
        const std::string out = dir.File("im.ppm");
        RgbPicture picture;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns a picture.
        EXPECT_TRUE(RunTool(ImageMagick() + " '" + Source() + "' " + options + " -depth 8 '" + out + "'"));
        EXPECT_TRUE(ReadPnm(out, picture));
        return picture;
    }

    TempFolder dir;
    RgbPicture original;
    // Zeroed so that TearDown hands freeimage an empty descriptor when SetUp stopped before
    // filling it.
    imgdes src{};
};

TEST_F(PeerFixture, SameSizeEffectsEqualImageMagick) {
    struct {
        const char* name;
        Effect run;
        // The two 3 x 3 operations ask for the edge virtual pixel, so neighbours outside the
        // picture repeat the border pixel. The sharpen kernel sums to 1 and leaves flat areas
        // alone: 5 x 100 - 4 x 100 = 100.
        std::string options;
    } cases[] = {
        {"flip", flipimage, "-flip"},
        {"mirror", mirrorimage, "-flop"},
        {"negative", negative, "-negate"},
        {"removenoise", removenoise, "-virtual-pixel edge -statistic Median 3x3"},
        {"sharpen", sharpen, "-virtual-pixel edge -morphology Convolve '3x3: 0,-1,0 -1,5,-1 0,-1,0'"},
        {"histoequalize", histoequalize, "-channel RGB -equalize"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imgdes dst{};
        ASSERT_EQ(allocimage(&dst, original.width, original.height, 24), IL_OK);
        ASSERT_EQ(c.run(&src, &dst), IL_OK);
        // No tolerance here: these operations must agree in each pixel and channel.
        EXPECT_TRUE(SamePicture(ExpandToRgb(dst), Theirs(c.options)));
        freeimage(&dst);
    }
}

TEST_F(PeerFixture, TurnsAndScalesLikeImageMagick) {
    struct {
        const char* name;
        // The size of the target. A quarter turn swaps the 37 x 23 source to 23 x 37, and 74 x 69
        // is twice the width and three times the height.
        int width, height;
        std::function<int(const imgdes*, imgdes*)> run;
        std::string options;
        int tolerance;  // ImageMagick computes in 16 bits and rounds once more
    } cases[] = {
        {"clockwise", 23, 37, [](const imgdes* s, imgdes* d) { return rotate90(0, s, d); }, "-rotate 90", 0},
        {"anticlockwise", 23, 37, [](const imgdes* s, imgdes* d) { return rotate90(1, s, d); }, "-rotate -90", 0},
        {"enlarged", 74, 69, resize, "-filter Triangle -resize '74x69!'", 1},
        {"reduced by whole factors", 12, 7, resize, "-crop 36x21+0+0 -filter Box -resize '12x7!'", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imgdes dst{}, from{};
        ASSERT_EQ(allocimage(&dst, c.width, c.height, 24), IL_OK);
        const imgdes* source = &src;
        // The width of 12 marks the reducing case. 37 x 23 does not divide by 3, so both sides
        // work on the top left 36 x 21, which gives 12 x 7 whole blocks. ImageMagick gets the same
        // part through its crop option.
        if (c.width == 12) {  // the area average of 3 x 3 blocks, where ImageMagick's box agrees
            ASSERT_EQ(allocimage(&from, 36, 21, 24), IL_OK);
            // Copied row by row because the two pictures differ in width; 36 pixels of 3 bytes
            // leave out the last column.
            for (uint32_t y = 0; y < 21; ++y) std::memcpy(ImageRow(&from, y), ImageRow(&src, y), 36 * 3);
            source = &from;
        }
        ASSERT_EQ(c.run(source, &dst), IL_OK);
        const Difference d = Compare(ExpandToRgb(dst), Theirs(c.options));
        EXPECT_LE(d.largest, c.tolerance);
        freeimage(&dst);
        // In the cases that use src directly, this is still the zeroed descriptor.
        freeimage(&from);
    }
}

TEST(EffectsTest, HandWorkedThreeByThreeGreyPictures) {
    // Gentle sharpening is twice the level less the mean of the four direct neighbours, with the
    // edge repeated: 60 at the right has 30, 50, 200 and itself, mean 85, so 120 - 85 = 35.
    // Outline is eight times the level less its eight neighbours, clamped: 70 gives 560 - 500 =
    // 60.
    const std::vector<std::vector<int>> a = {{10, 20, 30}, {40, 50, 60}, {70, 80, 200}};
    // The levels sit on and beside the limits used below. Kodalith at 101 turns 101 white, while
    // contrast at 100 leaves 100 black and turns 101 white. With 150 and 20 reversed, the first
    // amount is the limit: 150 stays black and 200 turns white.
    const std::vector<std::vector<int>> levels = {{0, 50, 64}, {100, 150, 255}, {30, 101, 200}};
    struct {
        const char* name;
        // A reference, so a and levels are not copied. The pictures written inside the braces live
        // as long as this array, because it is an aggregate; moving the cases into a std::vector
        // would leave those references dangling.
        const std::vector<std::vector<int>>& input;
        Effect run;
        // Halves round up. Blur averages the pixels of the 3 x 3 window whose level is near the
        // centre's: at 25, the 60 takes 50, 60, 60 and 80, and 250 / 4 = 62.5 gives 63. Contrast
        // from 50 to 150 takes 64 to 14 x 255 / 100 = 35.7, so 36.
        std::vector<std::vector<int>> expected;
    } cases[] = {
        {"sharpengentle", a, sharpengentle, {{0, 13, 25}, {38, 50, 35}, {75, 60, 255}}},
        {"outline", a, outline, {{0, 0, 0}, {0, 0, 0}, {60, 0, 255}}},
        {"blur 25", a, [](const imgdes* s, imgdes* d) { return blurthresh(25, s, d); },
         {{13, 23, 30}, {38, 50, 63}, {70, 72, 200}}},
        {"blur 1 keeps the picture", a, [](const imgdes* s, imgdes* d) { return blurthresh(1, s, d); }, a},
        {"blur 300 takes every neighbour", a, [](const imgdes* s, imgdes* d) { return blurthresh(300, s, d); },
         {{23, 30, 37}, {43, 62, 81}, {63, 94, 126}}},
        {"pixellize 2 with partial blocks", a, [](const imgdes* s, imgdes* d) { return pixellize(2, s, d); },
         {{30, 30, 45}, {30, 30, 45}, {75, 75, 200}}},
        {"pixellize larger than the picture", a, [](const imgdes* s, imgdes* d) { return pixellize(63, s, d); },
         {{62, 62, 62}, {62, 62, 62}, {62, 62, 62}}},
        {"gamma 0.5", levels, [](const imgdes* s, imgdes* d) { return gammabrighten(0.5, s, d); },
         {{0, 113, 128}, {160, 196, 255}, {87, 160, 226}}},
        {"brightness -30", levels, [](const imgdes* s, imgdes* d) { return changebright(-30, s, d); },
         {{0, 20, 34}, {70, 120, 225}, {0, 71, 170}}},
        {"brightness 100", levels, [](const imgdes* s, imgdes* d) { return changebright(100, s, d); },
         {{100, 150, 164}, {200, 250, 255}, {130, 201, 255}}},
        {"contrast 50 to 150", levels, [](const imgdes* s, imgdes* d) { return expandcontrast(50, 150, s, d); },
         {{0, 0, 36}, {128, 255, 255}, {0, 130, 255}}},
        {"contrast at one level is a threshold", levels,
         [](const imgdes* s, imgdes* d) { return expandcontrast(100, 100, s, d); },
         {{0, 0, 0}, {0, 255, 255}, {0, 255, 255}}},
        {"contrast reversed is a threshold at the low end", levels,
         [](const imgdes* s, imgdes* d) { return expandcontrast(150, 20, s, d); },
         {{0, 0, 0}, {0, 0, 255}, {0, 0, 255}}},
        {"kodalith 101", levels, [](const imgdes* s, imgdes* d) { return kodalith(101, s, d); },
         {{0, 0, 0}, {0, 255, 255}, {0, 255, 255}}},
        {"histobrighten", {{50, 100}, {150, 100}}, histobrighten, {{0, 128}, {255, 128}}},
        {"histobrighten of one level", {{77, 77}}, histobrighten, {{77, 77}}},
        {"negative", levels, negative, {{255, 205, 191}, {155, 105, 0}, {225, 154, 55}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imgdes src{}, dst{};
        FillGrey(src, c.input);
        // The target starts with the input's levels and grey ramp, so an effect that wrote nothing
        // would fail wherever the expected picture differs from the input.
        FillGrey(dst, c.input);
        ASSERT_EQ(c.run(&src, &dst), IL_OK);
        EXPECT_EQ(GreyLevels(dst), c.expected);
        freeimage(&src);
        freeimage(&dst);
    }
}

TEST(EffectsTest, ColourPixelsUseLumaAndTheirOwnChannels) {
    // Pure red has luma 76.245: kodalith at 76 makes it white, at 77 black.
    imgdes img{};
    ASSERT_EQ(allocimage(&img, 2, 1, 24), IL_OK);
    // Colours are packed with red in the low byte, then green, then blue, so 0x0000FF is pure red.
    ASSERT_EQ(setpixelcolor(&img, 0, 0, 0x0000FF), IL_OK);
    ASSERT_EQ(setpixelcolor(&img, 1, 0, 0x966432), IL_OK);  // R 50, G 100, B 150
    EXPECT_EQ(getpixelcolor(&img, 1, 0), 0x966432);
    EXPECT_EQ(ImageRow(&img, 0)[3], 150) << "24-bit pixels are stored B, G, R";

    imgdes out{};
    ASSERT_EQ(allocimage(&out, 2, 1, 24), IL_OK);
    ASSERT_EQ(kodalith(76, &img, &out), IL_OK);
    EXPECT_EQ(getpixelcolor(&out, 0, 0), 0xFFFFFF);
    ASSERT_EQ(kodalith(77, &img, &out), IL_OK);
    EXPECT_EQ(getpixelcolor(&out, 0, 0), 0);
    // The stretch takes the darkest and brightest level of any channel: 0 and 255 here...
    ASSERT_EQ(histobrighten(&img, &out), IL_OK);
    // The red pixel holds both 0 and 255, so the stretch has nothing to widen and the other pixel
    // keeps its colour.
    EXPECT_EQ(getpixelcolor(&out, 1, 0), 0x966432);
    // ... and 50 and 150 without the red pixel, every channel alike.
    ASSERT_EQ(setpixelcolor(&img, 0, 0, 0x966432), IL_OK);
    ASSERT_EQ(histobrighten(&img, &out), IL_OK);
    // From 50..150 to 0..255: red 50 becomes 0, green 100 becomes 127.5, rounded to 128, and blue
    // 150 becomes 255.
    EXPECT_EQ(getpixelcolor(&out, 1, 0), 0xFF8000);
    freeimage(&img);
    freeimage(&out);
}

TEST(EffectsTest, ColourFilterAndsTheChannelWithTheAmount) {
    imgdes img{};
    ASSERT_EQ(allocimage(&img, 3, 1, 24), IL_OK);
    const int32_t before[] = {0x6432C8, 0xC86464, 0x7F0000};  // red 200, 100, 0
    for (int x = 0; x < 3; ++x) setpixelcolor(&img, x, 0, before[x]);
    // The calls work in place, so each step starts from the last result. 200 & 128 is 128 (0x80),
    // while 100 has no bit in common with 128 and becomes 0.
    ASSERT_EQ(filtercolor(IL_RED, 128, &img, &img), IL_OK);
    EXPECT_EQ(getpixelcolor(&img, 0, 0), 0x643280);
    EXPECT_EQ(getpixelcolor(&img, 1, 0), 0xC86400);
    EXPECT_EQ(getpixelcolor(&img, 2, 0), 0x7F0000);
    ASSERT_EQ(filtercolor(IL_BLUE, 0, &img, &img), IL_OK);
    EXPECT_EQ(getpixelcolor(&img, 0, 0), 0x003280);
    // 255 keeps all eight bits, so the picture must not change. It is the largest amount accepted,
    // as 256 is refused below.
    ASSERT_EQ(filtercolor(IL_GREEN, 255, &img, &img), IL_OK);
    EXPECT_EQ(getpixelcolor(&img, 0, 0), 0x003280);
    EXPECT_EQ(filtercolor(IL_GREEN, 256, &img, &img), IL_BAD_DATA);
    EXPECT_EQ(filtercolor(3, 10, &img, &img), IL_BAD_DATA);
    freeimage(&img);
}

TEST(EffectsTest, PalettePicturesTakeTheNearestEntry) {
    imgdes img{};
    ASSERT_EQ(allocimage(&img, 5, 2, 4), IL_OK);
    // The quad's order is blue, green, red, reserved. Entry 15 would be red 255 and is replaced by
    // white on the next line.
    for (int i = 0; i < 16; ++i) img.palette[i] = {0, 0, static_cast<uint8_t>(i * 17), 0};  // reds
    img.palette[15] = {255, 255, 255, 0};
    ASSERT_EQ(setpixelcolor(&img, 3, 1, 0x00004A), IL_OK);  // red 74: entry 4 (68)
    // Reading gives the colour of the stored entry, not the one asked for: 74 is 6 away from 68
    // and 11 away from entry 5 (85).
    EXPECT_EQ(getpixelcolor(&img, 3, 1), 68);
    ASSERT_EQ(setpixelcolor(&img, 4, 1, 0xFFFFFF), IL_OK);
    EXPECT_EQ(getpixelcolor(&img, 4, 1), 0xFFFFFF);
    EXPECT_EQ(ImageRow(&img, 1)[2], 0xF0) << "pixel 4 in the high nibble of byte 2";
    // The filter works per pixel through the palette: 68 & 0x30 = 0 is entry 0, and white
    // loses its red to the nearest of the reds and white.
    ASSERT_EQ(filtercolor(IL_RED, 0x30, &img, &img), IL_OK);
    EXPECT_EQ(getpixelcolor(&img, 3, 1), 0);
    // White becomes red 48 with full green and blue. That is 207 away from white in red alone, but
    // 255 away in both green and blue from any of the reds, so white stays nearest.
    EXPECT_EQ(getpixelcolor(&img, 4, 1), 0xFFFFFF);
    // The coordinates lie just outside the 5 x 2 picture: column 5, row -1 and row 2. A negative
    // result cannot be mistaken for a colour.
    EXPECT_LT(getpixelcolor(&img, 5, 0), 0);
    EXPECT_LT(getpixelcolor(&img, 0, -1), 0);
    EXPECT_LT(setpixelcolor(&img, 0, 2, 0), 0);
    freeimage(&img);
}

TEST(EffectsTest, FourTurnsGiveThePictureBackAtEveryDepth) {
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        imgdes original{}, a{}, b{};
        // 13 pixels fill no whole number of bytes at 1 or 4 bits, so the turns also meet a partly
        // used last byte.
        ASSERT_EQ(allocimage(&original, 13, 6, bits), IL_OK);
        FillPattern(original, 3);
        ASSERT_EQ(allocimage(&a, 13, 6, bits), IL_OK);
        // The sides are swapped, since a quarter turn of 13 x 6 is 6 x 13. Each pass of the loop
        // below goes to b and back, which makes two turns.
        ASSERT_EQ(allocimage(&b, 6, 13, bits), IL_OK);
        ASSERT_EQ(copyimage(&original, &a), IL_OK);
        for (int turn = 0; turn < 2; ++turn) {
            ASSERT_EQ(rotate90(0, &a, &b), IL_OK);
            ASSERT_EQ(rotate90(0, &b, &a), IL_OK);
        }
        EXPECT_TRUE(SamePicture(ExpandToRgb(a), ExpandToRgb(original)));
        // The first turn put the bottom-left pixel at the top left.
        ASSERT_EQ(rotate90(0, &original, &b), IL_OK);
        EXPECT_EQ(getpixelcolor(&b, 0, 0), getpixelcolor(&original, 0, 5));
        // Clockwise, the pixel at (x, y) goes to (5 - y, x), so the top right (12, 0) lands at the
        // bottom right (5, 12).
        EXPECT_EQ(getpixelcolor(&b, 5, 12), getpixelcolor(&original, 12, 0));
        // Anticlockwise undoes it; mirror and flip twice are no change either.
        ASSERT_EQ(rotate90(1, &b, &a), IL_OK);
        ASSERT_EQ(mirrorimage(&a, &a), IL_OK);
        ASSERT_EQ(flipimage(&a, &a), IL_OK);
        // Mirror and flip together are a half turn, so the top left now shows the original's
        // bottom right. Undoing them in the other order works because neither depends on the
        // other.
        ASSERT_EQ(getpixelcolor(&a, 0, 0), getpixelcolor(&original, 12, 5));
        ASSERT_EQ(flipimage(&a, &a), IL_OK);
        ASSERT_EQ(mirrorimage(&a, &a), IL_OK);
        EXPECT_TRUE(SamePicture(ExpandToRgb(a), ExpandToRgb(original)));
        for (imgdes* img : {&original, &a, &b}) freeimage(img);
    }
}

TEST(EffectsTest, TargetMayBeTheSource) {
    // Every effect gives the same picture in place as into a second picture, at every depth
    // where it applies; a square picture turns in place too.
    for (int bits : {24, 8, 4}) {
        for (const NamedEffect& e : SameSizeEffects()) {
            SCOPED_TRACE(std::string(e.name) + " at " + std::to_string(bits));
            imgdes src{}, dst{}, inPlace{};
            for (imgdes* img : {&src, &dst, &inPlace}) ASSERT_EQ(allocimage(img, 11, 11, bits), IL_OK);
            FillPattern(src, 5);
            // The neighbourhood effects are expected to succeed at 8 bits, which needs levels
            // rather than arbitrary palette colours. The table is set before the copy so that
            // inPlace gets it too.
            if (bits == 8)  // grey: the allocation's ramp
                for (int i = 0; i < 256; ++i) src.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
            ASSERT_EQ(copyimage(&src, &inPlace), IL_OK);
            const int rc = e.run(&src, &dst);
            // The refusal must match as well, not just the picture. src stays untouched by this
            // call, so both runs start from the same pixels.
            EXPECT_EQ(e.run(&inPlace, &inPlace), rc);
            if (bits == 4 && IsNeighbourhood(e.name)) EXPECT_EQ(rc, IL_BAD_BPP) << "a palette picture is refused";
            else EXPECT_EQ(rc, IL_OK);
            if (rc == IL_OK) {
                EXPECT_TRUE(SamePicture(ExpandToRgb(inPlace), ExpandToRgb(dst)));
            }
            for (imgdes* img : {&src, &dst, &inPlace}) freeimage(img);
        }
    }
    imgdes square{}, turned{};
    ASSERT_EQ(allocimage(&square, 9, 9, 24), IL_OK);
    ASSERT_EQ(allocimage(&turned, 9, 9, 24), IL_OK);
    FillPattern(square, 2);
    ASSERT_EQ(rotate90(0, &square, &turned), IL_OK);
    // The sides must be equal for a picture to be its own target. Source pixels are overwritten
    // while others still wait to be moved.
    ASSERT_EQ(rotate90(0, &square, &square), IL_OK);
    EXPECT_TRUE(SamePicture(ExpandToRgb(square), ExpandToRgb(turned)));
    freeimage(&square);
    freeimage(&turned);
}

TEST(EffectsTest, PalettePicturesChangeTheirColourTableOnly) {
    imgdes src{}, dst{};
    ASSERT_EQ(allocimage(&src, 7, 3, 8), IL_OK);
    ASSERT_EQ(allocimage(&dst, 7, 3, 8), IL_OK);
    FillPattern(src, 9);
    ASSERT_EQ(negative(&src, &dst), IL_OK);
    // One byte per pixel, so 7 bytes compare the indices and leave out any row padding. The
    // hand-worked grey case differs: there the stored bytes themselves are expected to be
    // inverted.
    for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(ImageRow(&src, y), ImageRow(&dst, y), 7), 0);
    EXPECT_EQ(dst.palette[17].rgbGreen, 255 - src.palette[17].rgbGreen);
    // A resize takes the nearest pixel: doubling repeats each index twice.
    imgdes big{};
    ASSERT_EQ(allocimage(&big, 14, 6, 8), IL_OK);
    ASSERT_EQ(resize(&src, &big), IL_OK);
    // Halving the target position gives the source: (13, 5) comes from (6, 2), and (4, 2) below
    // from (2, 1).
    EXPECT_EQ(ImageRow(&big, 5)[13], ImageRow(&src, 2)[6]);
    EXPECT_EQ(ImageRow(&big, 2)[4], ImageRow(&src, 1)[2]);
    EXPECT_EQ(std::memcmp(big.palette, src.palette, 256 * sizeof(RGBQUAD)), 0);
    for (imgdes* img : {&src, &dst, &big}) freeimage(img);
}

TEST(EffectsTest, MismatchedPicturesAndAmountsAreRefused) {
    // none is never allocated and stands for a source without a picture.
    imgdes a{}, small{}, grey{}, none{};
    ASSERT_EQ(allocimage(&a, 4, 4, 24), IL_OK);
    ASSERT_EQ(allocimage(&small, 4, 3, 24), IL_OK);
    ASSERT_EQ(allocimage(&grey, 4, 4, 8), IL_OK);
    for (const NamedEffect& e : SameSizeEffects()) {
        SCOPED_TRACE(e.name);
        // Same size but 24 against 8 bits, so the depth alone causes the refusal.
        EXPECT_EQ(e.run(&a, &grey), IL_BAD_BPP);
        EXPECT_EQ(e.run(&none, &a), IL_BAD_DATA);
        // resize takes its scale from the target's size, so 4 x 3 is a valid target for it.
        if (std::string(e.name) != "resize") {
            EXPECT_EQ(e.run(&a, &small), IL_BAD_DATA);
        }
    }
    // A turned 4 x 4 picture needs a 4 x 4 target. The calls below use a matching target, so the
    // refusal comes from the amount: a direction other than 0 or 1, a gamma of 0, a block size of
    // 0.
    EXPECT_EQ(rotate90(0, &a, &small), IL_BAD_DATA);
    EXPECT_EQ(rotate90(2, &a, &a), IL_BAD_DATA);
    EXPECT_EQ(gammabrighten(0, &a, &a), IL_BAD_DATA);
    EXPECT_EQ(pixellize(0, &a, &a), IL_BAD_DATA);
    for (imgdes* img : {&a, &small, &grey}) freeimage(img);
}

}  // namespace
