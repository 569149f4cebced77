// BMP reading against ImageMagick, writing round trips and hostile files.
#include <algorithm>
#include <climits>

#include "picture_compare.h"

namespace {

using BmpTest = PlasmaFixture;

// Builds BMP files byte by byte from a description and checks how the library's reader and writer
// handle them. A test fills a BmpParts, MakeBmp turns it into bytes with offsets and sizes derived
// from the parts, and the bytes go to disk under the fixture's folder to be loaded. Good files are
// compared with ImageMagick, with a reference picture or with pixel values worked out by hand.
// Broken ones are made by cutting a good file or overwriting a header field, and must give the
// listed error code.
struct BmpParts {
    uint32_t headerSize = 40;
    // A negative height marks a file whose rows are stored top first; a positive one is stored
    // bottom row first.
    int32_t width = 0, height = 0;
    uint16_t bits = 24;
    uint32_t compression = BI_RGB;
    std::vector<uint32_t> masks;  // after a 40-byte header, or inside a larger one
    // Entries take 3 bytes after a 12-byte header and 4 bytes after the larger ones, blue first.
    // MakeBmp copies them without checking that the size fits the header.
    std::vector<unsigned char> palette;  // entries as stored
    // Copied as given, so rows must already carry their padding to 4 bytes, or be run-length codes
    // when the compression asks for them.
    std::vector<unsigned char> pixels;
    // Not derived from the palette: 0 stands for a full palette of the depth, so a shorter palette
    // needs its count set here, or a reader would take pixel bytes for palette entries.
    uint32_t colorsUsed = 0;
};

std::vector<unsigned char> MakeBmp(const BmpParts& p) {
    Bytes info;
    if (p.headerSize == 12) {
        // The 12-byte header has 16-bit sizes and no room for compression, masks or a colour
        // count, so those parts are ignored in this branch.
        info.u32(12).u16(static_cast<unsigned>(p.width)).u16(static_cast<unsigned>(p.height)).u16(1).u16(p.bits);
    } else {
        info.u32(p.headerSize).u32(static_cast<uint32_t>(p.width)).u32(static_cast<uint32_t>(p.height)).u16(1);
        info.u16(p.bits).u32(p.compression).u32(static_cast<uint32_t>(p.pixels.size())).u32(2835).u32(2835);
        info.u32(p.colorsUsed).u32(0);
        for (uint32_t m : p.masks) info.u32(m);
        // With a 40-byte header the masks come after it, so three masks make 52 bytes and nothing
        // is filled. In a larger header the masks are part of its size: 40 + 4 * 4 is exactly 56.
        // A header size above 40 but too small for its masks would make this unsigned subtraction
        // wrap round.
        info.fill(p.headerSize + (p.headerSize == 40 ? p.masks.size() * 4 : 0) - info.b.size(), 0);
    }
    info.raw(p.palette);
    Bytes file;
    // The palette is already in info here, so the offset points past it. For 8 bits with 256
    // entries it is 14 + 40 + 1024 = 1078.
    uint32_t offBits = static_cast<uint32_t>(14 + info.b.size());
    file.u8('B').u8('M').u32(offBits + static_cast<uint32_t>(p.pixels.size())).u32(0).u32(offBits);
    return file.raw(info.b).raw(p.pixels).b;
}

// Rows of `width` pixels of `bytesPerPixel` bytes each, padded to 4 bytes.
std::vector<unsigned char> PatternRows(int width, int height, int bytesPerPixel) {
    std::vector<unsigned char> out;
    // Rounds up to a multiple of 4: 13 pixels of 3 bytes are 39 bytes and give a stride of 40, 13
    // pixels of 1 byte give 16. For depths below 8 the caller passes bytes as the width, as with
    // 35 pixels of 1 bit in 5 bytes.
    size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) / 4 * 4;
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < stride; ++i)
            out.push_back(i < static_cast<size_t>(width) * bytesPerPixel ? static_cast<unsigned char>(i * 37 + y * 101)
                                                                        : 0);
    return out;
}

// The entries are not really grey: the second and third bytes are XORed with 40 and 80, so swapped
// channels show up. Entry 1 of 16 is stored as 17, 57, 65, 0. At least two entries are needed,
// since the step divides by entries - 1.
std::vector<unsigned char> GreyPalette(int entries, int bytesPerEntry) {
    std::vector<unsigned char> out;
    for (int i = 0; i < entries; ++i)
        for (int c = 0; c < bytesPerEntry; ++c) out.push_back(static_cast<unsigned char>(c == 3 ? 0 : i * 255 / (entries - 1) ^ c * 40));
    return out;
}

TEST_F(BmpTest, ToolVariantsDecodeLikeImageMagick) {
    REQUIRE_TOOL(ppmtobmp, "ppmtobmp");
    const std::string im = "/usr/bin/convert '" + Src() + "' ";
    // At 37 pixels wide, rows need padding at 1, 4, 8 and 24 bits: 5, 19, 37 and 111 bytes become
    // 8, 20, 40 and 112. The 16- and 32-bit files are expected as 24 bits.
    CheckToolVariants(dir.path(), "bmp", {
        {"netpbm-1", im + "-colors 2 +dither ppm:- | ppmtobmp -bpp=1 > OUT", 1},
        {"netpbm-4", im + "-colors 16 +dither ppm:- | ppmtobmp -bpp=4 > OUT", 4},
        {"netpbm-8", im + "-colors 200 +dither ppm:- | ppmtobmp -bpp=8 > OUT", 8},
        {"netpbm-24", "ppmtobmp -bpp=24 '" + Src() + "' > OUT", 24},
        {"netpbm-os2-4", im + "-colors 16 +dither ppm:- | ppmtobmp -os2 -bpp=4 > OUT", 4},
        {"netpbm-os2-24", "ppmtobmp -os2 -bpp=24 '" + Src() + "' > OUT", 24},
        {"im-rle8", im + "-colors 200 +dither -compress RLE bmp3:OUT", 8},
        {"im-v5-24", im + "OUT", 24},
        {"im-rgb565", im + "-define bmp:subtype=RGB565 OUT", 24},
        {"im-rgb555", im + "-define bmp:subtype=RGB555 OUT", 24},
        {"im-argb4444", im + "-alpha set -define bmp:subtype=ARGB4444 OUT", 24},
        {"im-argb1555", im + "-alpha set -define bmp:subtype=ARGB1555 OUT", 24},
        {"im-argb32", im + "-alpha set OUT", 24},
        {"im-v4-argb32", im + "-alpha set -define bmp:format=bmp4 OUT", 24},
    }, 37, 23);
}

// Variants no tool here writes: built byte by byte.
TEST_F(BmpTest, HandMadeVariantsDecodeLikeImageMagick) {
    // For rows of 13 pixels. The first two codes fill columns 0 to 9 and the delta moves to column
    // 12 of the next row, where just the first pixel of the run of 3 fits. ImageMagick carries the
    // other two into the following row, but the full row of 9,10 overwrites them, so both decoders
    // still agree.
    std::vector<unsigned char> rle4 = {
        0x05, 0x12,                    // run of 5: 1,2,1,2,1
        0x00, 0x05, 0x34, 0x56, 0x70, 0x00,  // literal 3,4,5,6,7 (padded to a word)
        0x00, 0x02, 0x02, 0x01,        // delta: right 2, up 1
        0x03, 0xF0,                    // run of 3: 15,0,15
        0x00, 0x00,                    // end of line
        0x0D, 0x9A,                    // a full row of 9,10
        0x00, 0x00, 0x00, 0x01,        // end of line, end of bitmap: the last rows stay 0
        0x00, 0x00,                    // padding after the end, as encoders write it
    };
    // For rows of 11 pixels: a run of 4, a padded literal of 3, then a delta of 3 right and 2 up
    // to column 10. One pixel of the run of 2 passes the edge, and the run of 9 after the end of
    // line covers the place where ImageMagick would put it.
    std::vector<unsigned char> rle8 = {0x04, 0x07, 0x00, 0x03, 0x10, 0x20, 0x30, 0x00, 0x00, 0x02, 0x03, 0x02,
                                       0x02, 0xFF, 0x00, 0x00, 0x09, 0x01, 0x00, 0x01, 0x00, 0x00};
    struct Case {
        const char* name;
        BmpParts parts;
        int bits;
    } cases[] = {
        {"top-down-24", {40, 13, -5, 24, BI_RGB, {}, {}, PatternRows(13, 5, 3)}, 24},
        {"top-down-8", {40, 13, -5, 8, BI_RGB, {}, GreyPalette(256, 4), PatternRows(13, 5, 1)}, 8},
        {"os2-1", {12, 35, 4, 1, BI_RGB, {}, {10, 20, 30, 200, 150, 100}, PatternRows(5, 4, 1)}, 1},
        {"short-palette-8", {40, 13, 5, 8, BI_RGB, {}, GreyPalette(256, 4), PatternRows(13, 5, 1)}, 8},
        {"rle4-delta", {40, 13, 6, 4, BI_RLE4, {}, GreyPalette(16, 4), rle4}, 4},
        {"rle8-delta", {40, 11, 5, 8, BI_RLE8, {}, GreyPalette(256, 4), rle8}, 8},
        {"rle4-top-down", {40, 13, -6, 4, BI_RLE4, {}, GreyPalette(16, 4), rle4}, 4},
        {"rle8-top-down", {40, 11, -5, 8, BI_RLE8, {}, GreyPalette(256, 4), rle8}, 8},
        {"rgb32", {40, 13, 5, 32, BI_RGB, {}, {}, PatternRows(13, 5, 4)}, 24},
        {"rgb16", {40, 13, 5, 16, BI_RGB, {}, {}, PatternRows(13, 5, 2)}, 24},
        {"fields-16-6-6-4", {40, 13, 5, 16, BI_BITFIELDS, {0xFC00, 0x03F0, 0x000F}, {}, PatternRows(13, 5, 2)}, 24},
        {"fields-16-3-7-6", {40, 13, 5, 16, BI_BITFIELDS, {0xE000, 0x1FC0, 0x003F}, {}, PatternRows(13, 5, 2)}, 24},
        {"fields-16-blue-top", {40, 13, 5, 16, BI_BITFIELDS, {0x001F, 0x07E0, 0xF800}, {}, PatternRows(13, 5, 2)}, 24},
        {"fields-32-10-10-10", {40, 13, 5, 32, BI_BITFIELDS, {0x3FF00000, 0x000FFC00, 0x000003FF}, {},
                                PatternRows(13, 5, 4)}, 24},
        {"fields-32-bgr", {56, 13, 5, 32, BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, {},
                           PatternRows(13, 5, 4)}, 24},
        {"fields-32-12-4-16", {40, 13, 5, 32, BI_BITFIELDS, {0xFFF00000, 0x000F0000, 0x0000FFFF}, {},
                               PatternRows(13, 5, 4)}, 24},
    };
    // A palette of 7 entries, shorter than the file's depth: the rest are black.
    cases[3].parts.palette.resize(7 * 4);
    // Index 3 is short-palette-8, so a case inserted before it must move these lines too. The
    // count has to match the 28 bytes of palette left, as the pixels follow them directly.
    cases[3].parts.colorsUsed = 7;
    // Keeps the pixels within the 7 stored entries.
    for (unsigned char& index : cases[3].parts.pixels) index %= 7;
    std::vector<std::string> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = dir.File(std::string(c.name) + ".bmp");
        WriteBytes(out, MakeBmp(c.parts));
        // The sign of the height gives just the row order, so the picture is as high as its
        // absolute value.
        CheckDecodesLikeImageMagick(out, dir.path(), c.parts.width, std::abs(c.parts.height), c.bits);
        files.push_back(out);
    }
    // The run-length files leave pixels that no code writes, which would show memory contents if
    // the loader did not clear them.
    EXPECT_TRUE(SameUnderEveryMallocFill(files, dir.path()));
}

TEST_F(BmpTest, EveryDepthRoundTripsThroughOurReaderAndThePeers) {
    REQUIRE_PILLOW();
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        imgdes img{};
        ASSERT_EQ(allocimage(&img, 37, 23, bits), IL_OK);
        FillPattern(img, static_cast<unsigned>(bits));
        std::string out = dir.File("round" + std::to_string(bits) + ".bmp");
        ASSERT_EQ(savebmp(WinPath(out).c_str(), &img, 0), IL_OK);
        imgdes back{};
        ASSERT_EQ(LoadPicture(out, back), IL_OK);
        ASSERT_EQ(ImageBits(&back), bits);
        // Compares whole rows of the buffer, so padding bytes have to survive the round trip as
        // well as the pixels.
        EXPECT_EQ(0, std::memcmp(img.ibuff, back.ibuff, size_t{img.buffwidth} * 23));
        if (img.colors) {
            EXPECT_EQ(0, std::memcmp(img.palette, back.palette, sizeof(RGBQUAD) * img.colors));
        }
        EXPECT_TRUE(PeersRead(out, ExpandToRgb(img), dir.path()));
        freeimage(&back);
        freeimage(&img);
    }
}

TEST_F(BmpTest, WriterRefusesBadDescriptors) {
    imgdes empty{};
    EXPECT_EQ(savebmp(WinPath(dir.File("x.bmp")).c_str(), &empty, 0), IL_BAD_DATA);
    imgdes img{};
    // A valid picture, so the codes expected below come from the paths and not from the
    // descriptor.
    ASSERT_EQ(allocimage(&img, 4, 4, 8), IL_OK);
    EXPECT_EQ(savebmp(WinPath(dir.path() + "/missing/x.bmp").c_str(), &img, 0), IL_CANNOT_CREATE);
    EXPECT_EQ(loadbmp(WinPath(dir.File("none.bmp")).c_str(), &img), IL_CANNOT_OPEN);
    freeimage(&img);
}

TEST_F(BmpTest, LoaderRefusesATargetOfAnotherShape) {
    std::string file = dir.File("a.bmp");
    WriteBytes(file, MakeBmp({40, 13, 5, 24, BI_RGB, {}, {}, PatternRows(13, 5, 3)}));
    imgdes img{};
    // Width and height match the 24-bit file; just the depth differs, and that alone must be
    // refused.
    ASSERT_EQ(allocimage(&img, 13, 5, 8), IL_OK);
    EXPECT_EQ(loadbmp(WinPath(file).c_str(), &img), IL_BAD_DATA);
    freeimage(&img);
}

// ImageMagick lets a run that passes the right edge go on into the next row; here the
// pixels past the edge are dropped, so a bad run cannot disturb the rows after it.
TEST_F(BmpTest, RleRunsStopAtTheRightEdge) {
    std::string file = dir.File("overrun.bmp");
    WriteBytes(file, MakeBmp({40, 3, 2, 8, BI_RLE8, {}, GreyPalette(256, 4), {0x05, 0x09, 0x00, 0x00, 0x02, 0x04, 0x00, 0x01}}));
    imgdes img{};
    ASSERT_EQ(LoadPicture(file, img), IL_OK);
    // Row 1 is the bottom row, stored first. Three pixels of the run of 5 fit, and the fourth byte
    // checks that the row's padding was left alone.
    EXPECT_EQ(std::vector<uint8_t>(ImageRow(&img, 1), ImageRow(&img, 1) + 4), (std::vector<uint8_t>{9, 9, 9, 0}));
    // The end of line puts the run of 2 at column 0 of the upper row; its third pixel has no code
    // and stays 0.
    EXPECT_EQ(std::vector<uint8_t>(ImageRow(&img, 0), ImageRow(&img, 0) + 4), (std::vector<uint8_t>{4, 4, 0, 0}));
    freeimage(&img);
}

TEST_F(BmpTest, HostileFilesFailCleanly) {
    // The file is 1158 bytes: 1078 before the pixels and 5 rows of 16. The offsets patched below
    // are file size at 2, pixel offset at 10, header size at 14, width at 18, height at 22, planes
    // at 26, bits at 28, compression at 30 and colours used at 46. Cutting 4 bytes removes the
    // last row's 3 padding bytes and one real pixel.
    const std::vector<unsigned char> good8 = MakeBmp({40, 13, 5, 8, BI_RGB, {}, GreyPalette(256, 4), PatternRows(13, 5, 1)});
    CheckHostileFiles(dir.path(), "bmp", {
        {"empty", {}, {IL_BAD_BMP}},
        {"not-bmp", {'P', '6', ' ', '1'}, {IL_BAD_BMP}},
        {"cut-in-file-header", Cut(good8, 10), {IL_BAD_BMP}},
        {"cut-in-info-header", Cut(good8, 30), {IL_BAD_BMP}},
        {"cut-in-palette", Cut(good8, 14 + 40 + 100), {IL_BAD_BMP}},
        {"cut-in-pixels", Cut(good8, good8.size() - 4), {IL_BAD_BMP}},
        {"cut-in-pixels-size-unset", WithValue(Cut(good8, good8.size() - 4), 2, 0, 4), {IL_BAD_BMP}},
        {"width-0", WithValue(good8, 18, 0, 4), {IL_BAD_BMP}},
        {"width-negative", WithValue(good8, 18, static_cast<uint32_t>(-13), 4), {IL_BAD_BMP}},
        {"width-huge", WithValue(good8, 18, INT32_MAX, 4), {IL_BAD_BMP, IL_NO_MEMORY}},
        {"height-0", WithValue(good8, 22, 0, 4), {IL_BAD_BMP}},
        {"height-int-min", WithValue(good8, 22, static_cast<uint32_t>(INT32_MIN), 4), {IL_BAD_BMP}},
        {"height-huge", WithValue(good8, 22, INT32_MAX, 4), {IL_BAD_BMP, IL_NO_MEMORY}},
        {"top-down-huge", WithValue(good8, 22, static_cast<uint32_t>(-INT32_MAX), 4), {IL_BAD_BMP, IL_NO_MEMORY}},
        {"bits-7", WithValue(good8, 28, 7, 2), {IL_BAD_BMP}},
        {"planes-3", WithValue(good8, 26, 3, 2), {IL_BAD_BMP}},
        {"jpeg-inside", WithValue(good8, 30, 4, 4), {IL_BAD_BMP}},
        {"png-inside", WithValue(good8, 30, 5, 4), {IL_BAD_BMP}},
        {"rle8-on-24-bits", WithValue(WithValue(good8, 28, 24, 2), 30, BI_RLE8, 4), {IL_BAD_BMP}},
        {"header-size-huge", WithValue(good8, 14, 0x7FFFFFFF, 4), {IL_BAD_BMP}},
        {"pixel-offset-past-end", WithValue(good8, 10, 0xFFFFFF00, 4), {IL_BAD_BMP}},
        {"colours-used-over-depth", WithValue(good8, 46, 257, 4), {IL_BAD_BMP}},
        {"rle8-without-end", MakeBmp({40, 13, 5, 8, BI_RLE8, {}, GreyPalette(256, 4), {0x05, 0x01, 0x00}}), {IL_BAD_BMP}},
        {"rle8-literal-past-data",
         MakeBmp({40, 13, 5, 8, BI_RLE8, {}, GreyPalette(256, 4), {0x00, 0xFF, 0x01, 0x02}}), {IL_BAD_BMP}},
        {"bitfields-without-masks", Cut(MakeBmp({40, 1, 1, 16, BI_BITFIELDS, {}, {}, {}}), 56), {IL_BAD_BMP}},
    });
}

// Files whose header promises more than the file has, though every pixel is there.
TEST_F(BmpTest, PixelsInsideTheFileLoadWhateverItsSizeFieldSays) {
    const std::vector<unsigned char> good = MakeBmp({40, 13, 5, 8, BI_RGB, {}, GreyPalette(256, 4), PatternRows(13, 5, 1)});
    const std::string reference = dir.File("reference.bmp");
    WriteBytes(reference, good);
    imgdes expected{};
    ASSERT_EQ(LoadPicture(reference, expected), IL_OK);
    // The first case claims 1164 bytes where 1158 exist. The second loses just the 3 padding bytes
    // of the last row, one byte less than the cut that must be refused as a hostile file.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"size-field-past-the-end", WithValue(good, 2, static_cast<uint32_t>(good.size() + 6), 4)},
        {"last-row-without-padding", Cut(good, good.size() - 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".bmp");
        WriteBytes(file, c.bytes);
        imgdes img{};
        ASSERT_EQ(LoadPicture(file, img), IL_OK);
        EXPECT_TRUE(SamePicture(ExpandToRgb(img), ExpandToRgb(expected)));
        freeimage(&img);
    }
    freeimage(&expected);
}

// A few bytes of run-length codes can claim a picture of any size. Codes that end too
// soon, and pictures larger than the codes could fill, are refused by the information
// function, before the picture is allocated; codes that end a picture of a size they
// could fill early leave index 0, and it loads.
TEST_F(BmpTest, RunLengthCodesAreCheckedBeforeThePictureIsAllocated) {
    const std::vector<unsigned char> onePaletteEntry = {10, 20, 30, 0};
    auto rle8 = [&](int width, int height, std::vector<unsigned char> codes) {
        BmpParts parts{40, width, height, 8, BI_RLE8, {}, onePaletteEntry, std::move(codes)};
        // Without this, the header would promise 256 entries and the codes would be read as
        // palette.
        parts.colorsUsed = 1;
        return MakeBmp(parts);
    };
    const std::vector<unsigned char> unended = rle8(40000, 40000, {0x05, 0x00, 0x00, 0x00, 0x07});
    // 14 + 40 + 4 bytes of palette + 5 of codes. The last code is half a pair, so the data stops
    // without an end of bitmap.
    ASSERT_EQ(unended.size(), 63u);
    const std::string bad = dir.File("unended.bmp"), huge = dir.File("huge.bmp"), wide = dir.File("wide.bmp");
    WriteBytes(bad, unended);
    BmpInfo info{};
    EXPECT_EQ(bmpinfo(WinPath(bad).c_str(), &info), IL_BAD_BMP);

    // Gigapixels from a few codes (as RLE4 of 7274753 x 171 in 7.5 KB, found by fuzzing).
    WriteBytes(huge, rle8(40000, 40000, {0x05, 0x00, 0x00, 0x01}));
    // These codes do end properly, so the refusal must come from comparing 1.6 gigapixels with 4
    // bytes of codes.
    EXPECT_EQ(bmpinfo(WinPath(huge).c_str(), &info), IL_BAD_BMP);
    BmpParts rle4{40, 7274753, 171, 4, BI_RLE4, {}, GreyPalette(16, 4), {}};
    // A row is two runs of 255 pixels and an end of line, so 170 rows take 1020 bytes and draw 510
    // of 7274753 columns. The end of bitmap then closes the last row, left empty.
    for (int row = 0; row < 170; ++row) rle4.pixels.insert(rle4.pixels.end(), {0xFF, 0x12, 0xFF, 0x34, 0x00, 0x00});
    rle4.pixels.insert(rle4.pixels.end(), {0x00, 0x01});
    WriteBytes(huge, MakeBmp(rle4));
    EXPECT_EQ(bmpinfo(WinPath(huge).c_str(), &info), IL_BAD_BMP);

    // Of a size that codes could fill: 16 megapixels.
    WriteBytes(wide, rle8(4096, 4096, {0x05, 0x07, 0x00, 0x01}));
    imgdes img{};
    ASSERT_EQ(LoadPicture(wide, img), IL_OK);
    // The codes start at the bottom row, which is the last one in memory order; the top row
    // checked below is never reached.
    const uint8_t* bottom = ImageRow(&img, 4095);
    EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 7), (std::vector<uint8_t>{7, 7, 7, 7, 7, 0, 0}));
    EXPECT_EQ(std::count(ImageRow(&img, 0), ImageRow(&img, 0) + 4096, 0), 4096);
    freeimage(&img);
}

}  // namespace
