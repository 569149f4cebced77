// TGA reading against ImageMagick, writing round trips and hostile files.
#include "picture_compare.h"

namespace {

using TgaTest = PlasmaFixture;

// The test tables fill this positionally, so the field order is part of their meaning: a new field
// in the middle would shift each row. The defaults describe an uncompressed 24-bit file without a
// colour map.
struct TgaParts {
    unsigned imageType = 2, mapType = 0, mapFirst = 0, mapLength = 0, mapEntrySize = 0;
    unsigned width = 0, height = 0, depth = 24, descriptor = 0;
    std::vector<unsigned char> id, map, pixels;
};

std::vector<unsigned char> MakeTga(const TgaParts& p) {
    // The fixed header comes to 18 bytes, followed by id, map and pixels. Its lengths are written
    // as given and not checked against the vectors, which lets a test declare a map of 60000
    // entries and supply three bytes. Only the id length is taken from its vector, and it has one
    // byte to fit in.
    Bytes f;
    f.u8(static_cast<unsigned>(p.id.size())).u8(p.mapType).u8(p.imageType).u16(p.mapFirst).u16(p.mapLength);
    f.u8(p.mapEntrySize).u16(0).u16(0).u16(p.width).u16(p.height).u8(p.depth).u8(p.descriptor);
    return f.raw(p.id).raw(p.map).raw(p.pixels).b;
}

std::vector<unsigned char> Pattern(size_t n, unsigned seed) {
    std::vector<unsigned char> out(n);
    // Only the low eight bits are kept. The i / 5 term stops the sequence from simply repeating
    // every 256 bytes. Seed 1 gives 71, 102, 133, 164, 195, 227.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(i * 31 + seed * 71 + i / 5);
    return out;
}

TEST_F(TgaTest, ToolVariantsDecodeLikeImageMagick) {
    REQUIRE_TOOL(ppmtotga, "ppmtotga");
    const std::string im = "/usr/bin/convert '" + Src() + "' ";
    // Ends at the options so that the two map rows can append -norle or just the output file.
    const std::string cmap = im + "-colors 60 +dither ppm:- | ppmtotga -cmap";
    // The last number is the depth our library must deliver, not the one stored: the files with
    // alpha still have to come out as 24 bits.
    CheckToolVariants(dir.path(), "tga", {
        {"netpbm-rgb", "ppmtotga -rgb -norle '" + Src() + "' > OUT", 24},
        {"netpbm-rgb-rle", "ppmtotga -rgb '" + Src() + "' > OUT", 24},
        {"netpbm-cmap", cmap + " -norle > OUT", 8},
        {"netpbm-cmap-rle", cmap + " > OUT", 8},
        {"netpbm-mono", im + "-colorspace Gray ppm:- | ppmtotga -mono -norle > OUT", 8},
        {"netpbm-mono-rle", im + "-colorspace Gray ppm:- | ppmtotga -mono > OUT", 8},
        {"im-rgb", im + "OUT", 24},
        {"im-rle", im + "-compress RLE OUT", 24},
        {"im-rgba", im + "-alpha set -channel A -fx 0.5 +channel OUT", 24},
        {"im-rgba-rle", im + "-alpha set -compress RLE OUT", 24},
        {"im-palette", im + "-colors 60 +dither -type Palette OUT", 8},
        {"im-grey", im + "-colorspace Gray OUT", 8},
        {"im-grey-rle", im + "-colorspace Gray -compress RLE OUT", 8},
    }, 37, 23);
}

TEST_F(TgaTest, HandMadeVariantsDecodeLikeImageMagick) {
    std::vector<unsigned char> map16 = Pattern(2 * 40, 1), map32 = Pattern(4 * 20, 2);
    // Entries are little-endian, so the odd bytes are the high ones; this clears bit 15 and leaves
    // 5-5-5 colour.
    for (size_t i = 1; i < map16.size(); i += 2) map16[i] &= 0x7F;
    std::vector<unsigned char> indexes = Pattern(11 * 4, 3);
    // The map of this case starts at index 5 and has 40 entries, so valid indexes run from 5 to
    // 44. A pattern byte of 213 becomes 5 + 13 = 18, which means stored entry 13.
    for (unsigned char& v : indexes) v = static_cast<unsigned char>(5 + v % 40);
    // Packets that cross rows: a run of 7 and raw packets of 5 over rows of 4 pixels.
    std::vector<unsigned char> rle15 = {0x86, 0x1F, 0x7C, 0x04};
    for (unsigned char c : Pattern(10, 4)) rle15.push_back(c & 0x7F);
    // The run of 7 and the raw packet of 5 already fill the 4 x 3 picture, so this run of one
    // pixel lies past its end and must not upset the decoding.
    rle15.insert(rle15.end(), {0x80, 0xE0, 0x03});
    struct Case {
        const char* name;
        TgaParts parts;
        int bits;
    } cases[] = {
        {"cmap16-first-5", {1, 1, 5, 40, 16, 11, 4, 8, 0x00, {}, map16, indexes}, 8},
        {"cmap32-top-right", {1, 1, 0, 20, 32, 11, 4, 8, 0x30, {1, 2, 3}, map32, Pattern(44, 5)}, 8},
        {"rgb16-bottom-right", {2, 0, 0, 0, 0, 9, 3, 16, 0x10, {}, {}, Pattern(54, 6)}, 24},
        {"rgb15-rle-top", {10, 0, 0, 0, 0, 4, 3, 15, 0x20, {9, 9}, {}, rle15}, 24},
        {"rgb32-right-to-left", {2, 0, 0, 0, 0, 5, 2, 32, 0x18, {}, {}, Pattern(40, 9)}, 24},
    };
    // Brings the indexes of cmap32-top-right within its 20 entries. It picks the case by position,
    // so reordering the table would break it.
    for (unsigned char& v : cases[1].parts.pixels) v %= 20;
    std::vector<std::string> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = dir.File(std::string(c.name) + ".tga");
        WriteBytes(out, MakeTga(c.parts));
        CheckDecodesLikeImageMagick(out, dir.path(), static_cast<int>(c.parts.width),
                                    static_cast<int>(c.parts.height), c.bits);
        files.push_back(out);
    }
    EXPECT_TRUE(SameUnderEveryMallocFill(files, dir.path()));
}

// ImageMagick reads a 16-bit grey file as 5-5-5 colour; the format's grey-and-alpha
// reading keeps the first byte of each pixel as the grey value.
TEST_F(TgaTest, SixteenBitGreyKeepsTheGreyByte) {
    std::string out = dir.File("grey16.tga");
    // Three pixels of two bytes each; the second bytes 255, 0 and 128 differ so that any influence
    // on the grey would show.
    WriteBytes(out, MakeTga({3, 0, 0, 0, 0, 3, 1, 16, 0x20, {}, {}, {10, 255, 20, 0, 200, 128}}));
    imgdes img{};
    ASSERT_EQ(LoadPicture(out, img), IL_OK);
    EXPECT_EQ(ImageBits(&img), 8);
    EXPECT_EQ(ExpandToRgb(img).rgb, (std::vector<uint8_t>{10, 10, 10, 20, 20, 20, 200, 200, 200}));
    freeimage(&img);
}

TEST_F(TgaTest, WriterRoundTripsAndRefusesLowDepths) {
    REQUIRE_PILLOW();
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        imgdes img{};
        ASSERT_EQ(allocimage(&img, 37, 23, bits), IL_OK);
        FillPattern(img, static_cast<unsigned>(bits));
        std::string out = dir.File("round" + std::to_string(bits) + ".tga");
        ASSERT_EQ(savetga(WinPath(out).c_str(), &img, 0), IL_OK);
        imgdes back{};
        ASSERT_EQ(LoadPicture(out, back), IL_OK);
        // Compares whole rows, padding included: at 8 bits a row has 37 pixel bytes in a buffer
        // width of 40.
        EXPECT_EQ(0, std::memcmp(img.ibuff, back.ibuff, size_t{img.buffwidth} * 23));
        if (img.colors) EXPECT_EQ(0, std::memcmp(img.palette, back.palette, sizeof(RGBQUAD) * img.colors));
        EXPECT_TRUE(PeersRead(out, ExpandToRgb(img), dir.path()));
        freeimage(&back);
        freeimage(&img);
    }
    for (int bits : {1, 4}) {
        imgdes img{};
        ASSERT_EQ(allocimage(&img, 5, 5, bits), IL_OK);
        EXPECT_EQ(savetga(WinPath(dir.File("low.tga")).c_str(), &img, 0), IL_BAD_BPP);
        freeimage(&img);
    }
}

TEST_F(TgaTest, HostileFilesFailCleanly) {
    // 5 x 4 pixels of 3 bytes make the 60 pattern bytes, so the file is exactly as long as its
    // header asks and losing one byte must fail. The patches below use header offsets: 0 id
    // length, 2 image type, 12 width, 14 height, 16 depth. WithValue writes two bytes, so a
    // patched depth also rewrites the descriptor with the 0 it already had.
    const std::vector<unsigned char> good = MakeTga({2, 0, 0, 0, 0, 5, 4, 24, 0, {}, {}, Pattern(60, 1)});
    CheckHostileFiles(dir.path(), "tga", {
        {"empty", {}, {IL_BAD_TGA}},
        {"cut-in-header", Cut(good, 10), {IL_BAD_TGA}},
        {"cut-in-pixels", Cut(good, good.size() - 1), {IL_BAD_TGA}},
        {"width-0", WithValue(good, 12, 0), {IL_BAD_TGA}},
        {"height-0", WithValue(good, 14, 0), {IL_BAD_TGA}},
        {"huge", WithValue(WithValue(good, 12, 0xFFFF), 14, 0xFFFF), {IL_BAD_TGA, IL_NO_MEMORY}},
        {"type-4", WithValue(good, 2, 4), {IL_BAD_TGA}},
        {"type-32", WithValue(good, 2, 32), {IL_BAD_TGA}},
        {"depth-12", WithValue(good, 16, 12), {IL_BAD_TGA}},
        {"map-type-2", WithValue(good, 1, 2), {IL_BAD_TGA}},
        {"mapped-without-map", MakeTga({1, 0, 0, 0, 0, 2, 2, 8, 0, {}, {}, {0, 1, 2, 3}}), {IL_BAD_TGA}},
        {"map-past-the-end", MakeTga({1, 1, 0, 60000, 24, 2, 2, 8, 0, {}, {1, 2, 3}, {0, 0, 0, 0}}), {IL_BAD_TGA}},
        {"id-past-the-end", WithValue(good, 0, 200), {IL_BAD_TGA}},
        {"rle-cut-in-packet", MakeTga({10, 0, 0, 0, 0, 5, 4, 24, 0, {}, {}, {0x84, 1, 2}}), {IL_BAD_TGA}},
        {"rle-short", MakeTga({10, 0, 0, 0, 0, 5, 4, 24, 0, {}, {}, {0x84, 1, 2, 3, 0x01, 4, 5, 6}}), {IL_BAD_TGA}},
    });
}

}  // namespace
