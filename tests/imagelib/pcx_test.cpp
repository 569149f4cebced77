// PCX reading against ImageMagick, writing round trips and hostile files.
#include "picture_compare.h"

namespace {

using PcxTest = PlasmaFixture;

struct PcxParts {
    unsigned bitsPerPlane = 8, planes = 1;
    unsigned width = 0, height = 0, bytesPerLine = 0;
    std::vector<unsigned char> headerPalette;
    std::vector<unsigned char> stream;  // already encoded
    std::vector<unsigned char> tail;
};

std::vector<unsigned char> MakePcx(const PcxParts& p) {
    Bytes f;
    f.u8(0x0A).u8(5).u8(1).u8(p.bitsPerPlane).u16(0).u16(0).u16(p.width - 1).u16(p.height - 1).u16(72).u16(72);
    std::vector<unsigned char> palette = p.headerPalette;
    palette.resize(48);
    f.raw(palette).u8(0).u8(p.planes).u16(p.bytesPerLine).u16(1).fill(58, 0);
    return f.raw(p.stream).raw(p.tail).b;
}

// Encodes bytes as single literals (escaping values of 0xC0 and above).
std::vector<unsigned char> Literals(const std::vector<unsigned char>& raw) {
    std::vector<unsigned char> out;
    for (unsigned char c : raw) {
        if (c >= 0xC0) out.push_back(0xC1);
        out.push_back(c);
    }
    return out;
}

std::vector<unsigned char> Pattern(size_t n, unsigned seed) {
    std::vector<unsigned char> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(i * 29 + seed * 53 + i / 7);
    return out;
}

TEST_F(PcxTest, ToolVariantsDecodeLikeImageMagick) {
    REQUIRE_TOOL(ppmtopcx, "ppmtopcx");
    const std::string im = "/usr/bin/convert '" + Src() + "' ";
    CheckToolVariants(dir.path(), "pcx", {
        {"netpbm-8bit", im + "-colors 200 +dither ppm:- | ppmtopcx -8bit > OUT", 8},
        {"netpbm-24bit", "ppmtopcx -24bit '" + Src() + "' > OUT", 24},
        {"netpbm-planes4", im + "-colors 16 +dither ppm:- | ppmtopcx -planes=4 > OUT", 4},
        {"netpbm-planes3", im + "-colors 8 +dither ppm:- | ppmtopcx -planes=3 > OUT", 4},
        {"netpbm-packed1", im + "-colors 2 +dither ppm:- | ppmtopcx -packed > OUT", 1},
        {"netpbm-packed2", im + "-colors 4 +dither ppm:- | ppmtopcx -packed > OUT", 4},
        {"netpbm-packed4", im + "-colors 16 +dither ppm:- | ppmtopcx -packed > OUT", 4},
        {"im-palette", im + "-colors 100 +dither -type Palette OUT", 8},
        {"im-truecolour", im + "OUT", 24},
    }, 37, 23);
}

TEST_F(PcxTest, HandMadeVariantsDecodeLikeImageMagick) {
    const std::vector<unsigned char> cga = {0, 0, 0, 200, 30, 60, 20, 180, 90, 250, 250, 40};
    std::vector<unsigned char> vga = {0x0C};
    for (int i = 0; i < 768; ++i) vga.push_back(static_cast<unsigned char>(i * 7 + i / 3));
    // One run of 0xC0|20 copies that spans the end of the first 10-byte line.
    std::vector<unsigned char> crossing = {0xD4, 0x33};
    for (unsigned char c : Literals(Pattern(40, 3))) crossing.push_back(c);
    struct Case {
        const char* name;
        PcxParts parts;
        int bits;
    } cases[] = {
        {"two-bit-cga", {2, 1, 13, 5, 4, cga, Literals(Pattern(20, 1)), {}}, 4},
        {"mono-wide-lines", {1, 1, 13, 5, 6, cga, Literals(Pattern(30, 2)), {}}, 1},
        {"eight-bit-padded-lines", {8, 1, 7, 6, 10, {}, crossing, vga}, 8},
        {"rgb-padded-lines", {8, 3, 5, 4, 8, {}, Literals(Pattern(96, 4)), {}}, 24},
        {"eight-bit-without-table", {8, 1, 7, 3, 8, cga, Literals(Pattern(24, 5)), {}}, 8},
    };
    for (unsigned char& c : cases[4].parts.stream) c = c >= 0xC0 ? c : c % 4;  // header colours only
    std::vector<std::string> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = dir.File(std::string(c.name) + ".pcx");
        WriteBytes(out, MakePcx(c.parts));
        CheckDecodesLikeImageMagick(out, dir.path(), static_cast<int>(c.parts.width),
                                    static_cast<int>(c.parts.height), c.bits);
        files.push_back(out);
    }
    EXPECT_TRUE(SameUnderEveryMallocFill(files, dir.path()));
}

// The colours of a picture with black and white swapped.
RgbPicture Inverted(RgbPicture picture) {
    for (uint8_t& v : picture.rgb) v = static_cast<uint8_t>(255 - v);
    return picture;
}

TEST_F(PcxTest, EveryDepthRoundTripsThroughOurReaderAndThePeers) {
    REQUIRE_PILLOW();
    struct Case {
        int bits;
        bool whiteFirst;  // 1 bit: the picture's colour 0 is white
    } cases[] = {{1, false}, {1, true}, {4, false}, {8, false}, {24, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        imgdes img{};
        ASSERT_EQ(allocimage(&img, 37, 23, c.bits), IL_OK);
        FillPattern(img, static_cast<unsigned>(c.bits));
        if (c.bits == 1) {
            img.palette[c.whiteFirst ? 1 : 0] = {0, 0, 0, 0};
            img.palette[c.whiteFirst ? 0 : 1] = {255, 255, 255, 0};
        }
        std::string out = dir.File("round" + std::to_string(c.bits) + ".pcx");
        ASSERT_EQ(savepcx(WinPath(out).c_str(), &img), IL_OK);
        PcxInfo info{};
        ASSERT_EQ(pcxinfo(WinPath(out).c_str(), &info), IL_OK);
        EXPECT_EQ(info.bytesPerLine % 2, 0);
        imgdes back{};
        ASSERT_EQ(LoadPicture(out, back), IL_OK);
        // A 1-bit file is black and white, so it is compared by colour.
        const RgbPicture written = ExpandToRgb(img);
        EXPECT_TRUE(SamePicture(ExpandToRgb(back), written));
        if (c.bits > 1) EXPECT_EQ(0, std::memcmp(img.ibuff, back.ibuff, size_t{img.buffwidth} * 23));
        RgbPicture magick, pillow;
        // Pillow reads a line of four 1-bit planes as if no plane had a padding byte: it
        // has one here (37 pixels in 6 bytes), as the format asks.
        ASSERT_TRUE(PillowRgb(out, pillow, dir.path()));
        if (c.bits != 4) EXPECT_TRUE(SamePicture(pillow, written));
        // ImageMagick 6 shows every 1-bit PCX as white (0) and black (1), whatever its
        // header says; Pillow and ffmpeg, as black and white.
        ASSERT_TRUE(ImageMagickRgb(out, magick, dir.path()));
        EXPECT_TRUE(SamePicture(magick, c.bits == 1 ? Inverted(written) : written));
        freeimage(&back);
        freeimage(&img);
    }
}

// 1-bit files as other programs write them: white and black in the header (ours
// before, netpbm's), or no colours at all (Pillow's), read as ImageMagick shows them.
TEST_F(PcxTest, MonoFilesOfEveryHeaderReadAsImageMagickShowsThem) {
    const std::vector<unsigned char> whiteBlack = {255, 255, 255, 0, 0, 0}, none(6, 0);
    for (const auto& header : {whiteBlack, none}) {
        const std::string file = dir.File(header == none ? "no-colours.pcx" : "white-black.pcx");
        WriteBytes(file, MakePcx({1, 1, 13, 5, 2, header, Literals(Pattern(10, 3)), {}}));
        EXPECT_TRUE(DecodesLikeImageMagick(file, dir.path()));
    }
}

TEST_F(PcxTest, HostileFilesFailCleanly) {
    const std::vector<unsigned char> good = MakePcx({8, 1, 7, 6, 8, {}, Literals(Pattern(48, 1)), {}});
    std::vector<unsigned char> overrun = good;
    overrun.resize(128);
    overrun.insert(overrun.end(), {0xFF, 0x01});  // one run of 63 for a picture of 48 bytes
    CheckHostileFiles(dir.path(), "pcx", {
        {"empty", {}, {IL_BAD_PCX}},
        {"cut-in-header", Cut(good, 60), {IL_BAD_PCX}},
        {"header-only", Cut(good, 128), {IL_BAD_PCX}},
        {"cut-in-pixels", Cut(good, good.size() - 5), {IL_BAD_PCX}},
        {"not-pcx", WithValue(good, 0, 0x0B), {IL_BAD_PCX}},
        {"x-max-before-x-min", WithValue(good, 4, 100), {IL_BAD_PCX}},
        {"huge", WithValue(WithValue(good, 8, 0xFFFF), 10, 0xFFFF), {IL_BAD_PCX, IL_NO_MEMORY}},
        {"line-shorter-than-width", WithValue(good, 66, 3), {IL_BAD_PCX}},
        {"zero-line", WithValue(good, 66, 0), {IL_BAD_PCX}},
        {"bits-3", WithValue(good, 3, 3), {IL_BAD_PCX}},
        {"planes-9", WithValue(good, 65, 9), {IL_BAD_PCX}},
        {"run-longer-than-the-picture", overrun, {IL_OK}},
    });
}

}  // namespace
