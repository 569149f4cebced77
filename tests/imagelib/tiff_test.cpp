// The TIFF codec: the variants ImageMagick and tiffcp write decode pixel-exact against
// ImageMagick's own reading, the writer round-trips every depth through us and
// ImageMagick, and damaged files fail with the TIFF code.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "jpg_tif_support.h"
#include "platform/imagelib/codecs.h"

namespace {

// Checks the codec from two sides: real TIFFs made by outside tools, and byte-built TIFFs whose
// fields and data can contradict each other. The fixture writes one source picture per test;
// Magick and Tiffcp derive variants from it, and a test then compares our reading with that of an
// outside reader. For damaged input, HandMadeTiff lays out a header, directory and data,
// OneChunkTiff places a single strip or tile on top of it, and DecodeBytes or TifReadInfo takes
// the bytes straight from memory. SetUp must have run before Magick or Tiffcp, since it fills the
// tool and source paths.
class TiffTest : public ::testing::Test {
protected:
    // GoogleTest calls this before each test on a fresh fixture object, so names such as rgb.tif
    // can be used in several tests without meeting each other's files.
    void SetUp() override {
        convert_ = ImageMagick();
        // The skip macro returns from SetUp and keeps the test body from running, so the bodies
        // use convert_ and tiffcp without looking for them again.
        if (convert_.empty() || FindTool("tiffcp").empty())
            GTEST_SKIP() << "ImageMagick or tiffcp is not installed; skipping";
        source_ = dir_.File("source.ppm");
        WriteSourcePpm(source_);
    }
    // A TIFF written by ImageMagick from the source picture. Its floating-point writer
    // complains about a predictor tag and exits 1 after writing a good file, so the test
    // is that the file is there.
    std::string Magick(const std::string& name, const std::string& options) {
        std::string out = dir_.File(name), messages;
        // The command's result is deliberately dropped; its output is kept in messages so that an
        // empty or absent file is reported together with what the tool said.
        RunCommand(convert_ + " '" + source_ + "' " + options + " '" + out + "'", &messages);
        EXPECT_FALSE(ReadBytes(out).empty()) << messages;
        return out;
    }
    // A TIFF rewritten by tiffcp from another.
    std::string Tiffcp(const std::string& name, const std::string& options, const std::string& from) {
        // The input is an earlier file of the same test, so a call like Tiffcp(..., Magick(...))
        // has its source on disk before tiffcp starts. Unlike Magick, this treats a failed command
        // as a test failure.
        std::string out = dir_.File(name);
        EXPECT_TRUE(RunTool("tiffcp " + options + " '" + from + "' '" + out + "'"));
        return out;
    }
    // Runs the sequence a caller has to follow: read the information, allocate an image of exactly
    // that size and depth, decode into it. The first code that is not IL_OK is returned, so a file
    // refused by TifReadInfo never causes an allocation, and a test can't tell from the code alone
    // which step refused it.
    int DecodeBytes(const std::vector<unsigned char>& bytes) {
        TifInfo info{};
        if (int rc = imagelib::TifReadInfo(bytes.data(), bytes.size(), &info); rc != IL_OK) return rc;
        imgdes img{};
        if (int rc = allocimage(&img, info.width, info.height, info.bitsPerPixel); rc != IL_OK) return rc;
        int rc = imagelib::TifDecode(bytes.data(), bytes.size(), &img);
        // Reached whether decoding worked or not, because rc is kept and returned only afterwards;
        // returning straight from TifDecode would leak the image.
        freeimage(&img);
        return rc;
    }

    TempFolder dir_;
    std::string convert_, source_;
};

// One row of the table: a label for failure messages, the file, the depth our reader should report
// and how far a sample may differ. The depth is that of the decoded image, not of the file: a
// 2-bit palette becomes 4 bits, and 16-bit or floating-point RGB becomes 24.
struct Variant {
    std::string name, file;
    int bits;
    int tolerance;  // 0: pixel-exact; JPEG-compressed files are within libjpeg's rounding
};

TEST_F(TiffTest, EveryVariantDecodesAsImageMagickReadsIt) {
    // These files are made first because most of them are also the input of the tiffcp rows below,
    // where the same pixels are repacked with another compression, byte order, strip height or
    // tile size.
    const std::string rgb = Magick("rgb.tif", "-compress None");
    const std::string rgb16 = Magick("rgb16.tif", "-depth 16");
    const std::string g4 = Magick("g4.tif", "-type Bilevel -compress Group4");
    const std::string palette = Magick("palette.tif", "-type Palette");
    const std::string grey = Magick("grey.tif", "-type Grayscale");
    // The source is 61 x 43, which leaves odd edges in many layouts. With 16 x 16 tiles the last
    // column holds 13 picture columns (61 - 3 * 16) and the last row 11 picture rows (43 - 2 *
    // 16); a bilevel row ends 5 bits into its eighth byte. A reader that ignores padding would
    // fail here. CIELab rows allow a difference of 1 and JPEG rows 8.
    const std::vector<Variant> variants = {
        {"rgb", rgb, 24, 0},
        {"lzw", Magick("lzw.tif", "-compress LZW"), 24, 0},
        {"zip", Magick("zip.tif", "-compress Zip"), 24, 0},
        {"packbits", Magick("rle.tif", "-compress RLE"), 24, 0},
        {"jpeg", Magick("jpeg.tif", "-compress JPEG"), 24, 8},
        {"rgb 16-bit", rgb16, 24, 0},
        {"rgb 16-bit big-endian", Magick("rgb16-msb.tif", "-depth 16 -define tiff:endian=msb"), 24, 0},
        {"rgb little-endian", Magick("rgb-lsb.tif", "-define tiff:endian=lsb"), 24, 0},
        {"rgba unassociated", Magick("rgba.tif", "-type TrueColorAlpha -channel A -fx 'i/w' +channel"), 24, 0},
        {"rgba associated", Magick("rgba-assoc.tif", "-alpha set -channel A -fx 'j/h' +channel -define tiff:alpha=associated"), 24, 0},
        {"rgb float big-endian", Magick("float.tif", "-define quantum:format=floating-point -depth 32 -define tiff:endian=msb"), 24, 0},
        {"grey float zip", Magick("grey-float.tif", "-type Grayscale -define quantum:format=floating-point -depth 32 -compress Zip"), 8, 0},
        {"rgb tiles", Magick("tiles.tif", "-define tiff:tile-geometry=16x16"), 24, 0},
        {"rgb planar", Magick("planar.tif", "-interlace Plane"), 24, 0},
        {"rgb planar tiles 16-bit", Magick("planar-tiles16.tif", "-depth 16 -interlace Plane -define tiff:tile-geometry=16x16 -compress Zip"), 24, 0},
        {"cielab", Magick("lab.tif", "-colorspace Lab -depth 8"), 24, 1},
        {"cielab 16-bit zip", Magick("lab16.tif", "-colorspace Lab -depth 16 -compress Zip"), 24, 1},
        {"cmyk", Magick("cmyk.tif", "-colorspace CMYK"), 24, 0},
        {"cmyk 16-bit lzw", Magick("cmyk16.tif", "-colorspace CMYK -depth 16 -compress LZW"), 24, 0},
        {"palette 8-bit", palette, 8, 0},
        {"palette 4-bit", Magick("palette4.tif", "-colors 16 -type Palette"), 4, 0},
        {"palette 2-bit", Magick("palette2.tif", "-colors 4 -type Palette"), 4, 0},
        {"palette 1-bit", Magick("palette1.tif", "-colors 2 -type Palette"), 1, 0},
        {"grey 8-bit", grey, 8, 0},
        {"grey associated alpha", Magick("grey-assoc.tif", "-type GrayscaleAlpha -channel A -fx 'j/h' +channel -define tiff:alpha=associated"), 8, 0},
        {"grey 16-bit associated alpha planar", Magick("grey16-assoc.tif", "-type GrayscaleAlpha -depth 16 -channel A -fx 'i/w' +channel -define tiff:alpha=associated -interlace Plane"), 8, 0},
        {"grey 16-bit", Magick("grey16.tif", "-type Grayscale -depth 16"), 8, 0},
        {"grey 4-bit", Magick("grey4.tif", "-type Grayscale -depth 4"), 4, 0},
        {"grey 2-bit", Magick("grey2.tif", "-type Grayscale -depth 2"), 4, 0},
        {"bilevel min-is-white G4", g4, 1, 0},
        {"bilevel min-is-white G3", Magick("g3.tif", "-type Bilevel -compress Fax"), 1, 0},
        {"bilevel min-is-black", Magick("bilevel-black.tif", "-type Bilevel -depth 1"), 1, 0},
        {"tiffcp bilevel none", Tiffcp("g4-none.tif", "-c none", g4), 1, 0},
        {"tiffcp bilevel packbits", Tiffcp("g4-packbits.tif", "-c packbits", g4), 1, 0},
        {"tiffcp bilevel g3 2d", Tiffcp("g4-g3.tif", "-c g3:2d", g4), 1, 0},
        {"tiffcp bilevel tiles", Tiffcp("g4-tiles.tif", "-t -w 16 -l 16", g4), 1, 0},
        {"tiffcp lzw predictor", Tiffcp("lzw2.tif", "-c lzw:2", rgb), 24, 0},
        {"tiffcp zip big-endian", Tiffcp("zip-msb.tif", "-c zip -B", rgb), 24, 0},
        {"tiffcp packbits little-endian", Tiffcp("packbits-lsb.tif", "-c packbits -L", rgb), 24, 0},
        {"tiffcp tiles", Tiffcp("tiffcp-tiles.tif", "-t -w 32 -l 16", rgb), 24, 0},
        {"tiffcp planar", Tiffcp("tiffcp-planar.tif", "-p separate -c lzw", rgb), 24, 0},
        {"tiffcp planar tiles big-endian", Tiffcp("tiffcp-planar-tiles.tif", "-p separate -t -B", rgb), 24, 0},
        {"grey 16-bit min-is-white", Tiffcp("grey16-white.tif", "-c none", Magick("g16w.tif", "-type Grayscale -depth 16 -define quantum:polarity=min-is-white")), 8, 0},
        {"tiffcp one-row strips", Tiffcp("rows.tif", "-r 1", palette), 8, 0},
        {"tiffcp grey tiles", Tiffcp("grey-tiles.tif", "-t -c zip", grey), 8, 0},
        {"tiffcp ycbcr jpeg", Tiffcp("ycbcr.tif", "-c jpeg", rgb), 24, 8},
    };
    // The paths are gathered so that the malloc-fill check gets the whole table in one call, ahead
    // of the pixel comparison.
    std::vector<std::string> files;
    for (const Variant& v : variants) files.push_back(v.file);
    EXPECT_TRUE(SameUnderEveryMallocFill(files, dir_.path()));
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        TifInfo info{};
        // A failed ASSERT leaves the whole test, so later variants go unchecked, while the EXPECT
        // lines let the loop go on. The trace above names the variant in either case.
        ASSERT_EQ(tiffinfo(WinPath(v.file).c_str(), &info), IL_OK);
        EXPECT_EQ(info.width, 61);
        EXPECT_EQ(info.height, 43);
        EXPECT_EQ(info.bitsPerPixel, v.bits);
        RgbPicture ours = OurRgb(v.file), theirs;
        ASSERT_TRUE(ImageMagickRgb(v.file, theirs, dir_.path()));
        if (v.tolerance == 0) {
            EXPECT_TRUE(SamePicture(ours, theirs));
        } else {
            // Both limits are needed. A single sample may be off by up to the tolerance, but an
            // even shift of 2 over the whole picture would pass a limit of 8 and is caught by the
            // mean. For CIELab even a uniform shift of 1 fails, since the mean must stay below
            // 1.0.
            Difference d = Compare(ours, theirs);
            EXPECT_LE(d.largest, v.tolerance);
            EXPECT_LT(d.mean, 1.0);
        }
    }
}

TEST_F(TiffTest, InformationDescribesTheFile) {
    TifInfo info{};
    // One file combines three settings that differ from a plain little-endian, uncompressed,
    // interleaved TIFF, so a field left at its default shows up in the checks that follow.
    ASSERT_EQ(tiffinfo(WinPath(Magick("msb.tif", "-define tiff:endian=msb -compress LZW -interlace Plane")).c_str(), &info), IL_OK);
    // The byte order is reported as the two header letters: 0x4D is M, so MM gives 0x4D4D, and the
    // II of the second file gives 0x4949.
    EXPECT_EQ(info.byteOrder, 0x4D4D);
    EXPECT_EQ(info.bitsPerSample, 8);
    EXPECT_EQ(info.samplesPerPixel, 3);
    EXPECT_EQ(info.photometric, 2);   // RGB
    EXPECT_EQ(info.compression, 5);   // LZW
    EXPECT_EQ(info.planarConfig, 2);  // separate
    // The same info is passed again without being cleared, so these checks also show that values
    // of the first file are overwritten.
    ASSERT_EQ(tiffinfo(WinPath(Magick("lsb.tif", "-define tiff:endian=lsb -type Bilevel -compress Group4")).c_str(), &info), IL_OK);
    EXPECT_EQ(info.byteOrder, 0x4949);
    EXPECT_EQ(info.photometric, 0);  // MinIsWhite
    EXPECT_EQ(info.compression, 4);  // Group 4
}

TEST_F(TiffTest, InformationReadsOnlyWhatItNeeds) {
    // A BigTIFF whose 8 x 8 picture and directory lie 256 GB into a sparse file: the
    // information comes from the header and that directory alone.
    const uint64_t far = uint64_t{1} << 38;
    Bytes head, ifd;
    // The 16-byte BigTIFF header: byte-order letters, version 43, an offset size of 8, a zero,
    // then the 64-bit directory offset with its low half first. For 2^38 the low half is 0 and the
    // high half is 64.
    head.u8('I').u8('I').u16(43).u16(8).u16(0).u32(static_cast<uint32_t>(far)).u32(static_cast<uint32_t>(far >> 32));
    // Tag and value pairs in ascending tag order. The strip offset, tag 273, holds a placeholder 0
    // because it depends on the number of fields and is filled in when the entries are written.
    const std::vector<std::array<uint32_t, 3>> fields = {{256, 8}, {257, 8}, {258, 8}, {259, 1}, {262, 1},
                                                        {273, 0}, {278, 8}, {279, 64}};
    // The pixels follow the directory: 8 bytes of entry count, 8 entries of 20 bytes and 8 bytes
    // of next-directory offset make 176, so data is far + 176. Adding a field moves it by 20.
    const uint64_t data = far + 8 + fields.size() * 20 + 8;
    ifd.u32(static_cast<uint32_t>(fields.size())).u32(0);
    for (const auto& f : fields) {
        const uint64_t value = f[0] == 273 ? data : f[1];
        // An entry is tag, type 16 (a 64-bit integer), a 64-bit count of 1 and a 64-bit value,
        // each wide number written as low half then high half. The width is needed for tag 273,
        // whose value lies above 4 GB.
        ifd.u16(f[0]).u16(16).u32(1).u32(0).u32(static_cast<uint32_t>(value)).u32(static_cast<uint32_t>(value >> 32));
    }
    // Eight zero bytes end the directory chain, and the 64 bytes after them are the 8 x 8 picture,
    // matching the byte count in tag 279.
    ifd.u32(0).u32(0).fill(64, 0x80);
    const std::string file = dir_.File("far.tif");
    {
        // The inner scope closes the stream, and so flushes the directory to disk, before tiffinfo
        // opens the file.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.b.data()), static_cast<std::streamsize>(head.b.size()));
        // Seeking past the end and then writing leaves a hole, which a file system with sparse
        // files doesn't store; only the header and the final bytes are really written.
        out.seekp(static_cast<std::streamoff>(far));
        out.write(reinterpret_cast<const char*>(ifd.b.data()), static_cast<std::streamsize>(ifd.b.size()));
        ASSERT_TRUE(out.good()) << "no sparse file of 256 GB here";
    }
    TifInfo info{};
    ASSERT_EQ(tiffinfo(WinPath(file).c_str(), &info), IL_OK);
    EXPECT_EQ(info.width, 8);
    EXPECT_EQ(info.height, 8);
    EXPECT_EQ(info.bitsPerPixel, 8);
}

TEST_F(TiffTest, OnlyTheFirstPageIsRead) {
    std::string two = dir_.File("two.tif");
    // ImageMagick writes its two input pictures as two pages of one TIFF. The second is 10 x 10
    // and plain red, so reading the wrong page would show in the width as well as in the pixels.
    ASSERT_TRUE(RunTool(convert_ + " '" + source_ + "' -size 10x10 xc:red '" + two + "'"));
    TifInfo info{};
    ASSERT_EQ(tiffinfo(WinPath(two).c_str(), &info), IL_OK);
    EXPECT_EQ(info.width, 61);
    RgbPicture theirs;
    ASSERT_TRUE(ImageMagickRgb(two, theirs, dir_.path()));
    EXPECT_TRUE(SamePicture(OurRgb(two), theirs));
}

TEST_F(TiffTest, WriterRoundTripsEveryDepthThroughUsAndThePeers) {
    REQUIRE_PILLOW();
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        imgdes img{};
        // A width of 67 fills no whole number of bytes at 1 bit (8 bytes and 3 bits) or at 4 bits
        // (33 and a half), and gives 201 bytes at 24 bits, which is no multiple of four. Mistakes
        // in row padding therefore shift or damage the picture.
        ASSERT_EQ(allocimage(&img, 67, 41, bits), IL_OK);
        FillPattern(img, static_cast<unsigned>(bits));
        // The expected pixels are copied out before the image is freed, since the comparisons
        // happen after that.
        RgbPicture original = ExpandToRgb(img);
        std::string file = dir_.File("out" + std::to_string(bits) + ".tif");
        ASSERT_EQ(savetif(WinPath(file).c_str(), &img, 0), IL_OK);
        freeimage(&img);

        TifInfo info{};
        ASSERT_EQ(tiffinfo(WinPath(file).c_str(), &info), IL_OK);
        EXPECT_EQ(info.bitsPerPixel, bits);
        EXPECT_EQ(info.compression, 1);
        // Photometric 2 is RGB and 3 is palette colour. The 1-, 4- and 8-bit images are all
        // written with their palette, so 1-bit files are expected as 3 and not as one of the
        // bilevel kinds.
        EXPECT_EQ(info.photometric, bits == 24 ? 2 : 3);
        EXPECT_TRUE(SamePicture(OurRgb(file), original));
        EXPECT_TRUE(PeersRead(file, original, dir_.path()));
    }
}

TEST_F(TiffTest, LargePictureIsWrittenInStripsOfAbout64K) {
    imgdes img{};
    // A row takes 1000 * 3 = 3000 bytes, and 21 rows are 63000 bytes, the most whole rows that fit
    // in 65536. The 300 rows make 14 full strips and a last one of 6 rows, so the short final
    // strip is tested too.
    ASSERT_EQ(allocimage(&img, 1000, 300, 24), IL_OK);
    FillPattern(img, 3);
    std::string file = dir_.File("big.tif");
    ASSERT_EQ(savetif(WinPath(file).c_str(), &img, 0), IL_OK);
    std::string listing;
    // This runs libtiff's command-line tool, not the tiffinfo function used elsewhere in these
    // tests, so the strip height is confirmed by an independent reader.
    ASSERT_EQ(RunCommand("tiffinfo '" + file + "'", &listing), 0);
    EXPECT_NE(listing.find("Rows/Strip: 21"), std::string::npos) << listing;  // 65536 / 3000
    EXPECT_TRUE(SamePicture(OurRgb(file), ExpandToRgb(img)));
    freeimage(&img);
}

// Little-endian TIFF with one IFD at offset 8 holding the given entries (tag, type,
// count, value), followed by `tail`.
std::vector<unsigned char> HandMadeTiff(const std::vector<std::array<uint32_t, 4>>& entries, uint32_t nextIfd,
                                        const std::vector<unsigned char>& tail) {
    // Entries are written in the order given, and nothing is checked or computed: callers supply
    // ascending tags and work out offsets themselves. With n entries the tail begins at 8 + 2 + 12
    // * n + 4, for example 110 for eight. This freedom is what lets the tests describe files that
    // contradict themselves.
    Bytes b;
    b.u8('I').u8('I').u16(42).u32(8).u16(static_cast<unsigned>(entries.size()));
    for (const auto& e : entries) {
        b.u16(e[0]).u16(e[1]).u32(e[2]);
        // A single 16-bit value sits in the first two bytes of the four-byte value field and is
        // padded with zeros; other entries fill all four bytes. An entry is 12 bytes either way,
        // which the offset sums rely on.
        if (e[1] == 3 && e[2] == 1)
            b.u16(e[3]).u16(0);
        else
            b.u32(e[3]);
    }
    b.u32(nextIfd).raw(tail);
    return b.b;
}

TEST_F(TiffTest, DamagedFilesFailWithTheTiffCode) {
    const std::vector<unsigned char> lzw = ReadBytes(Magick("lzw.tif", "-compress LZW"));
    // Strips of 8 rows divide the 43 rows into six strips, so cutting the file in half loses whole
    // strips while earlier ones remain readable.
    const std::vector<unsigned char> raw = ReadBytes(Tiffcp("raw.tif", "-c none -r 8", Magick("r.tif", "-compress None")));
    // The vector is taken by value, so lzw and raw stay whole for the next case; the comma
    // expression shortens the copy and then returns it.
    auto cut = [](std::vector<unsigned char> b, size_t n) { return b.resize(n), b; };
    // An 8x8 grey picture; its IFD sits at 8 and takes 2 + 8 * 12 + 4 bytes, data at 110.
    const uint32_t data = 8 + 2 + 8 * 12 + 4;
    // The declared byte count and the number of bytes really present are separate arguments, so a
    // case can make them disagree with the 8 rows or with each other. The defaults describe 64
    // bytes of mid-grey.
    auto grey = [&](uint32_t width, uint32_t offset, uint32_t count, uint32_t next, size_t present = 64) {
        return HandMadeTiff({{256, 4, 1, width}, {257, 4, 1, 8}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                             {273, 4, 1, offset}, {278, 4, 1, 8}, {279, 4, 1, count}},
                            next, std::vector<unsigned char>(present, 0x80));
    };
    // Without this baseline a mistake in the hand-made layout would make the damaged cases fail
    // for the wrong reason and still look right.
    ASSERT_EQ(DecodeBytes(grey(8, data, 64, 0)), IL_OK);  // the well-formed one

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int expected;
    };
    // Each case changes one thing. The well-formed file is 110 + 64 = 174 bytes, so a strip at 1
    // << 20 starts far beyond it, and 20 bytes can't fill 8 rows of 8. A next-directory offset of
    // 8 leads back to the first directory, which is harmless when one page is read. The
    // orientation case has a ninth entry, hence data + 12, and its 99 lies outside the valid 1 to
    // 8.
    const Case cases[] = {
        {"empty", {}, IL_BAD_TIF},
        {"header only", cut(lzw, 8), IL_BAD_TIF},
        {"not a TIFF", {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}, IL_BAD_TIF},
        {"LZW cut in the data", cut(lzw, lzw.size() / 2), IL_BAD_TIF},
        {"uncompressed cut in the data", cut(raw, raw.size() / 2), IL_BAD_TIF},
        {"strip past the end", grey(8, 1 << 20, 64, 0), IL_BAD_TIF},
        {"strip shorter than its rows", grey(8, data, 20, 0, 20), IL_BAD_TIF},
        {"directory that points to itself", grey(8, data, 64, 8), IL_OK},
        // libtiff reports the bad orientation as an error while reading the directory,
        // and reads the picture.
        {"orientation out of range",
         HandMadeTiff({{256, 4, 1, 8}, {257, 4, 1, 8}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                       {273, 4, 1, data + 12}, {274, 3, 1, 99}, {278, 4, 1, 8}, {279, 4, 1, 64}},
                      0, std::vector<unsigned char>(64, 0x80)),
         IL_OK},
        {"absurd width", grey(0x7FFFFFFF, data, 64, 0), IL_BAD_TIF},
        {"zero width", grey(0, data, 64, 0), IL_BAD_TIF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBytes(c.bytes), c.expected);
    }
}

// A TIFF of one strip (or one tile) holding `data`, with the given fields besides the
// chunk's offset and byte count.
std::vector<unsigned char> OneChunkTiff(std::vector<std::array<uint32_t, 4>> fields, bool tiled,
                                        const std::vector<unsigned char>& data) {
    // The offset has to be known before the two chunk fields are added, so they are counted in
    // advance by the + 2. Five given fields make seven entries, and the data starts at 8 + 2 + 84
    // + 4 = 98.
    const uint32_t offset = static_cast<uint32_t>(8 + 2 + 12 * (fields.size() + 2) + 4);
    fields.push_back({tiled ? 324u : 273u, 4, 1, offset});
    fields.push_back({tiled ? 325u : 279u, 4, 1, static_cast<uint32_t>(data.size())});
    // TIFF wants entries in ascending tag order. Arrays compare by their first element first,
    // which is the tag, so callers may append fields in whatever order suits them.
    std::sort(fields.begin(), fields.end());
    return HandMadeTiff(fields, 0, data);
}

// The bytes of little-endian values.
template <class T>
std::vector<unsigned char> LittleEndian(const std::vector<T>& values) {
    // The memory of the values is copied as it stands, so the result is little-endian on a
    // little-endian host. T must be a plain number type for the copy to be meaningful.
    std::vector<unsigned char> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

TEST_F(TiffTest, SignedAndLogSamplesReadAsThePeersShowThem) {
    // Signed samples as ImageMagick reads them: 16-bit grey from the lowest value up, the
    // rest as their bits. SGILog as libtiff's RGBA interface (tiff2rgba) shows it.
    const uint32_t width = 33, height = 4;
    std::vector<int16_t> ramp16;
    std::vector<int8_t> ramp8;
    std::vector<float> luminance, xyz;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // t runs from 0 at the left edge to 1 at the right, and s from 0.25 in the first row
            // to 1 in the last, so brightness changes along both axes and swapped rows or columns
            // would show.
            const double t = static_cast<double>(x) / (width - 1), s = (y + 1.0) / height;
            // x and y are unsigned, so the sum is formed modulo 2^32 and the cast brings it back
            // to a signed sample: the first one is 0xFFFF8000, stored as -32768. In row 0 the
            // 16-bit ramp climbs to 32736, crossing zero on the way, which covers both signs.
            ramp16.push_back(static_cast<int16_t>(-32768 + x * 2047 + y * 97));
            ramp8.push_back(static_cast<int8_t>(-128 + x * 8 - y));
            luminance.push_back(static_cast<float>(t * s));
            const double r = t, g = s * 0.8, b = 0.5;  // linear sRGB to XYZ
            // X, Y and Z are stored one after another for each pixel, the interleaved order that
            // the three-sample file below declares.
            xyz.insert(xyz.end(), {static_cast<float>(0.4124 * r + 0.3576 * g + 0.1805 * b),
                                   static_cast<float>(0.2126 * r + 0.7152 * g + 0.0722 * b),
                                   static_cast<float>(0.0193 * r + 0.1192 * g + 0.9505 * b)});
        }
    // Tag 339 is the sample format: 2 for signed integers, 3 for floating point. Tag 278 is left
    // out, and its default puts the whole picture in one strip, which is what OneChunkTiff writes.
    auto fields = [&](uint32_t bits, uint32_t samples, uint32_t photometric, uint32_t format) {
        return std::vector<std::array<uint32_t, 4>>{{256, 4, 1, width},   {257, 4, 1, height}, {258, 3, 1, bits},
                                                    {259, 3, 1, 1},       {262, 3, 1, photometric},
                                                    {277, 3, 1, samples}, {339, 3, 1, format}};
    };
    auto write = [&](const std::string& name, const std::vector<unsigned char>& bytes) {
        WriteBytes(dir_.File(name), bytes);
        return dir_.File(name);
    };
    std::vector<int16_t> rgb16;
    // The three channels get different curves so that swapped channels show. -v - 1 mirrors the
    // ramp without leaving the 16-bit range: -32768 becomes 32767, where plain negation would give
    // 32768.
    for (int16_t v : ramp16) rgb16.insert(rgb16.end(), {v, static_cast<int16_t>(-v - 1), static_cast<int16_t>(v / 2)});
    // Our side is never asked to read these two floating-point files. They are the input from
    // which tiffcp makes the SGILog encodings in the table.
    const std::string logl = write("logl-float.tif", OneChunkTiff(fields(32, 1, 32844, 3), false, LittleEndian(luminance)));
    const std::string logluv = write("logluv-float.tif", OneChunkTiff(fields(32, 3, 32845, 3), false, LittleEndian(xyz)));
    struct Case {
        std::string name, file, oracle;  // oracle: "magick" or "tiff2rgba"
        int bits;
    };
    const Case cases[] = {
        {"signed 16-bit grey", write("s16.tif", OneChunkTiff(fields(16, 1, 1, 2), false, LittleEndian(ramp16))), "magick", 8},
        {"signed 8-bit grey", write("s8.tif", OneChunkTiff(fields(8, 1, 1, 2), false, LittleEndian(ramp8))), "magick", 8},
        {"signed 16-bit RGB", write("s16rgb.tif", OneChunkTiff(fields(16, 3, 2, 2), false, LittleEndian(rgb16))), "magick", 24},
        {"LogL", Tiffcp("logl.tif", "-c sgilog", logl), "tiff2rgba", 8},
        {"LogLuv", Tiffcp("logluv.tif", "-c sgilog", logluv), "tiff2rgba", 24},
        {"LogLuv 24-bit tiles", Tiffcp("logluv24.tif", "-c sgilog24 -t -w 16 -l 16", logluv), "tiff2rgba", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TifInfo info{};
        ASSERT_EQ(tiffinfo(WinPath(c.file).c_str(), &info), IL_OK);
        EXPECT_EQ(info.bitsPerPixel, c.bits);
        // For the tiff2rgba cases libtiff first turns the file into ordinary RGBA, and ImageMagick
        // only unpacks that result. The signed cases skip this step and go to ImageMagick
        // directly.
        std::string shown = c.file;
        if (c.oracle == "tiff2rgba") {
            shown = c.file + ".rgba.tif";
            ASSERT_TRUE(RunTool("tiff2rgba '" + c.file + "' '" + shown + "'"));
        }
        RgbPicture theirs;
        ASSERT_TRUE(ImageMagickRgb(shown, theirs, dir_.path()));
        EXPECT_TRUE(SamePicture(OurRgb(c.file), theirs));
    }
}

// Grey of 12 bits (packed) and of 32 bits, scaled to 8 bits as 16-bit grey is.
TEST_F(TiffTest, TwelveAndThirtyTwoBitGreyReadAsImageMagickShowsThem) {
    const uint32_t width = 37, height = 5;
    // Each row rises over the 12-bit range and starts 700 higher than the one above, wrapping at
    // 4096: the last sample of row 0 is 4095, and that of row 1 is (4095 + 700) % 4096 = 699.
    std::vector<uint32_t> values;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) values.push_back((x * 4095 / (width - 1) + y * 700) % 4096);
    // Rows of 12-bit samples packed from the high bits, each row padded to a byte.
    std::vector<unsigned char> packed;
    for (uint32_t y = 0; y < height; ++y) {
        // acc collects samples at its low end and bits counts those not yet written. For 0xABC and
        // 0xDEF the first sample gives the byte 0xAB and leaves 4 bits; the second makes 16
        // pending bits, written as 0xCD and 0xEF. Older bits stay above them in acc and are
        // dropped by the cast to a byte.
        uint32_t acc = 0, bits = 0;
        for (uint32_t x = 0; x < width; ++x) {
            acc = acc << 12 | values[y * width + x], bits += 12;
            for (; bits >= 8; bits -= 8) packed.push_back(static_cast<unsigned char>(acc >> (bits - 8)));
        }
        // A row has 37 * 12 = 444 bits, that is 55 bytes and 4 bits. The remaining 4 move to the
        // upper half of a 56th byte, with zeros below. Both counters restart with the next row, so
        // no bits cross over.
        if (bits) packed.push_back(static_cast<unsigned char>(acc << (8 - bits)));
    }
    std::vector<uint32_t> wide;
    for (uint32_t v : values) wide.push_back(v * 1048833u);  // over the 32-bit range
    auto grey = [&](uint32_t bits) {
        return std::vector<std::array<uint32_t, 4>>{{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, bits},
                                                    {259, 3, 1, 1},     {262, 3, 1, 1},      {277, 3, 1, 1}};
    };
    const std::vector<std::string> files = {dir_.File("grey12.tif"), dir_.File("grey32.tif")};
    WriteBytes(files[0], OneChunkTiff(grey(12), false, packed));
    WriteBytes(files[1], OneChunkTiff(grey(32), false, LittleEndian(wide)));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TifInfo info{};
        ASSERT_EQ(tiffinfo(WinPath(file).c_str(), &info), IL_OK);
        EXPECT_EQ(info.bitsPerPixel, 8);
        int rc = 0;
        // The return code is fetched and asserted before the pixels are compared, so a refused
        // file is reported by its code and not as a differing picture.
        const RgbPicture ours = OurRgb(file, &rc);
        ASSERT_EQ(rc, IL_OK);
        RgbPicture magick;
        ASSERT_TRUE(ImageMagickRgb(file, magick, dir_.path()));
        EXPECT_TRUE(SamePicture(ours, magick));
    }
    EXPECT_TRUE(SameUnderEveryMallocFill(files, dir_.path()));
}

TEST_F(TiffTest, OldStyleJpegReadsAsTiff2rgbaShowsIt) {
    // Old-style JPEG of one strip that names only the JPEG stream: no rows per strip, and
    // without (or with) the strip's offset and byte count.
    const std::string jpeg = dir_.File("source.jpg");
    // The JPEG has its colour at half resolution in both directions, so the reader has to enlarge
    // it again, and has to do so as tiff2rgba does for the pictures to be equal.
    ASSERT_TRUE(RunTool(convert_ + " '" + source_ + "' -sampling-factor 2x2 -quality 95 '" + jpeg + "'"));
    const std::vector<unsigned char> stream = ReadBytes(jpeg);
    const uint32_t length = static_cast<uint32_t>(stream.size());
    auto ojpeg = [&](bool describeStrip) {
        // Compression 6 is old-style JPEG and photometric 6 is YCbCr. The size is written out by
        // hand and has to match the 61 x 43 source picture inside the stream.
        std::vector<std::array<uint32_t, 4>> fields = {{256, 4, 1, 61}, {257, 4, 1, 43}, {258, 3, 1, 8},
                                                      {259, 3, 1, 6},  {262, 3, 1, 6},  {277, 3, 1, 3}};
        // The offset counts the fields still to be added: eight entries put the stream at 110, ten
        // at 134. Adding a field below without changing this sum would make the offsets point to
        // the wrong byte.
        const uint32_t offset = static_cast<uint32_t>(8 + 2 + 12 * (fields.size() + (describeStrip ? 4 : 2)) + 4);
        fields.push_back({513, 4, 1, offset});
        fields.push_back({514, 4, 1, length});
        if (describeStrip) {
            // The strip and the JPEG stream are the same bytes, so tags 273 and 279 repeat the
            // offset and length already given in 513 and 514.
            fields.push_back({273, 4, 1, offset});
            fields.push_back({279, 4, 1, length});
        }
        // Needed because 273 and 279 were appended after 513 and 514 but must come before them in
        // the directory.
        std::sort(fields.begin(), fields.end());
        return HandMadeTiff(fields, 0, stream);
    };
    for (bool describeStrip : {false, true}) {
        SCOPED_TRACE(describeStrip ? "strip described" : "strip undescribed");
        const std::string file = dir_.File(describeStrip ? "ojpeg-strip.tif" : "ojpeg.tif");
        const std::string shown = file + ".rgba.tif";
        WriteBytes(file, ojpeg(describeStrip));
        ASSERT_TRUE(RunTool("tiff2rgba '" + file + "' '" + shown + "'"));
        RgbPicture theirs;
        ASSERT_TRUE(ImageMagickRgb(shown, theirs, dir_.path()));
        EXPECT_TRUE(SamePicture(OurRgb(file), theirs));
    }
}

TEST_F(TiffTest, DeflateDataThatWritesNothingLeavesNoUnwrittenMemoryInThePicture) {
    // A Deflate chunk of one stored block longer than the chunk: libtiff reports the whole
    // chunk read, and has written none of it.
    const uint32_t width = 153, height = 55, rowBytes = (width + 7) / 8;
    auto storedBlock = [](uint32_t length) {
        Bytes b;
        // Two bytes of zlib header, a byte marking a final stored block, the block length and its
        // complement, then just 50 bytes of content. The complement is correct, so the block
        // header itself is valid: 1200 is 0x04B0 and is followed by 0xFB4F. The shortage appears
        // only when the content is copied.
        b.u8(0x78).u8(0x01).u8(0x01).u16(length).u16(~length & 0xFFFF).fill(50, 0x55);
        return b.b;
    };
    const std::vector<std::array<uint32_t, 4>> bilevel = {
        {256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 1, 1}, {259, 3, 1, 8}, {262, 3, 1, 1}};
    // The tiled file shares the basic fields and adds the tile size. The order of the additions
    // doesn't matter, since OneChunkTiff sorts.
    std::vector<std::array<uint32_t, 4>> tiled = bilevel;
    tiled.push_back({322, 3, 1, 160});  // one tile of 160 x 64 holds the picture
    tiled.push_back({323, 3, 1, 64});
    const std::vector<std::string> files = {dir_.File("strip.tif"), dir_.File("tile.tif")};
    // Rows take 20 bytes, so the strip needs 20 * 55 = 1100 and its block claims 1200; the tile
    // needs 20 * 64 = 1280 and its block claims 1380. Both claims exceed the chunk by 100 and
    // still fit the 16-bit length.
    WriteBytes(files[0], OneChunkTiff(bilevel, false, storedBlock(rowBytes * height + 100)));
    WriteBytes(files[1], OneChunkTiff(tiled, true, storedBlock(160 / 8 * 64 + 100)));
    // No return code is expected here. What matters is that the outcome doesn't depend on what the
    // allocated memory held before.
    EXPECT_TRUE(SameUnderEveryMallocFill(files, dir_.path()));
}

TEST_F(TiffTest, DamagedFilesFailBeforeAnythingIsAllocatedForThem) {
    // Each small file claims a picture of gigabytes; its message must come before the
    // picture, a band or a tile of that size is allocated and filled.
    const std::vector<unsigned char> deflated = {0x78, 0x9c, 0x63, 0x60, 0x18, 0x05, 0xa3, 0x60, 0x14,
                                                 0x0c, 0x77, 0x00, 0x00, 0x03, 0xe8, 0x00, 0x01};  // 1000 zeros
    const std::vector<unsigned char> lzwStart = {0x80, 0x00, 0x20, 0x00};
    // The order of these fields matters: photometric is at index 4, and the CIELab cases below
    // overwrite it there. Helpers that add fields append them, which leaves that index valid.
    auto grey = [](uint32_t width, uint32_t height, uint32_t bits, uint32_t compression) {
        return std::vector<std::array<uint32_t, 4>>{{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, bits},
                                                    {259, 3, 1, compression}, {262, 3, 1, 1}};
    };
    auto oneTile = [](std::vector<std::array<uint32_t, 4>> fields, uint32_t side) {
        fields.push_back({322, 4, 1, side});
        fields.push_back({323, 4, 1, side});
        return fields;
    };
    auto withRowsPerStrip = [](std::vector<std::array<uint32_t, 4>> fields, uint32_t rows) {
        fields.push_back({278, 4, 1, rows});
        return fields;
    };
    // 20000 rows of one strip each, but the file describes one strip of 3 bytes.
    std::vector<std::array<uint32_t, 4>> lab = withRowsPerStrip(grey(20000, 20000, 8, 1), 1);
    lab[4][3] = 8;  // CIELab
    lab.push_back({277, 3, 1, 3});
    // JPEG-compressed CIELab of 1487 x 64014 in a strip of 600 bytes (found by fuzzing:
    // seconds of decoding before it failed).
    std::vector<std::array<uint32_t, 4>> jpegLab = grey(1487, 64014, 8, 7);
    jpegLab[4][3] = 8;
    jpegLab.push_back({277, 3, 1, 3});
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // The claims dwarf the data: 2^30 x 32 at 1 bit is 4 GB against 16 bytes, and 40000 x 40000 at
    // 8 bits is 1.6 billion bytes against 17, though Deflate expands little more than a
    // thousandfold. A tile of 32768 x 32768 is 1 GB by itself. The cases differ in compression and
    // in strip or tile layout, so a size check made for one kind of file wouldn't satisfy them
    // all.
    const Case cases[] = {
        {"1-bit picture of 2^30 x 32 with 16 bytes of strip",
         OneChunkTiff(withRowsPerStrip(grey(1u << 30, 32, 1, 1), 32), false, std::vector<unsigned char>(16, 0))},
        {"deflate strip of 40000 x 40000 from 17 bytes", OneChunkTiff(grey(40000, 40000, 8, 8), false, deflated)},
        {"deflate tile of 32768 x 32768", OneChunkTiff(oneTile(grey(32768, 32768, 8, 8), 32768), true, deflated)},
        {"LZW tile of 32768 x 32768", OneChunkTiff(oneTile(grey(32768, 32768, 8, 5), 32768), true, lzwStart)},
        {"fax strip of 62215 x 63103 from 2000 bytes (found by fuzzing: a gigabyte, then grey)",
         OneChunkTiff(grey(62215, 63103, 1, 4), false, std::vector<unsigned char>(2000, 0))},
        {"tile of 32768 x 32768 in a compression libtiff lacks",
         OneChunkTiff(oneTile(grey(32768, 32768, 8, 241), 32768), true, deflated)},
        {"CIELab of 20000 x 20000 with one of its strips", OneChunkTiff(lab, false, {0, 0, 0})},
        {"JPEG CIELab of 1487 x 64014 from 600 bytes", OneChunkTiff(jpegLab, false, std::vector<unsigned char>(600, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the cases honest: the largest, with 2000 bytes of data, stays below this, so a
        // refusal can't come from the input being large.
        ASSERT_LT(c.bytes.size(), 2400u);
        TifInfo info{};
        // TifReadInfo is the call to test because callers size their image from its answer, as
        // DecodeBytes does. A refusal here ends the sequence before allocimage.
        EXPECT_EQ(imagelib::TifReadInfo(c.bytes.data(), c.bytes.size(), &info), IL_BAD_TIF);
    }
}

TEST_F(TiffTest, AbsurdSizeIsRefusedBeforeAllocating) {
    // Information reports the size; decoding refuses it before touching the target. The
    // strip is LZMA, whose few bytes could hold any size.
    const std::vector<unsigned char> bytes = HandMadeTiff(
        {{256, 4, 1, 200000}, {257, 4, 1, 200000}, {258, 3, 1, 8}, {259, 3, 1, 34925}, {262, 3, 1, 1},
         {273, 4, 1, 8}, {279, 4, 1, 1}},
        0, {});
    // The picture would need 200000 * 200000 = 40 billion bytes. Its one-byte strip is placed at
    // offset 8, which is the start of the directory itself, so the strip lies inside the file
    // without extra data being added.
    TifInfo info{};
    ASSERT_EQ(imagelib::TifReadInfo(bytes.data(), bytes.size(), &info), IL_OK);
    EXPECT_EQ(info.width, 200000);
    imgdes small{};
    // The target is a real image but far too small. Getting IL_NO_MEMORY, and not a complaint
    // about the target, shows that the size of the picture is judged first.
    ASSERT_EQ(allocimage(&small, 8, 8, 8), IL_OK);
    EXPECT_EQ(imagelib::TifDecode(bytes.data(), bytes.size(), &small), IL_NO_MEMORY);
    freeimage(&small);
}

TEST_F(TiffTest, FileAndDescriptorErrors) {
    std::string file = Magick("rgb.tif", "-compress None");
    TifInfo info{};
    EXPECT_EQ(tiffinfo(WinPath(dir_.File("missing.tif")).c_str(), &info), IL_CANNOT_OPEN);
    imgdes img{};
    // A zeroed descriptor has no image behind it, and loadtif has to refuse it; it doesn't
    // allocate one for the caller.
    EXPECT_EQ(loadtif(WinPath(file).c_str(), &img), IL_BAD_DATA);
    // Width and height match the file, so the 8-bit depth against the file's 24 is the one reason
    // left for the next refusal.
    ASSERT_EQ(allocimage(&img, 61, 43, 8), IL_OK);
    EXPECT_EQ(loadtif(WinPath(file).c_str(), &img), IL_BAD_DATA);  // wrong depth
    // Done while img still holds a valid image, so the absent folder is what fails and not the
    // descriptor.
    EXPECT_EQ(savetif(WinPath(dir_.File("no/such/folder/a.tif")).c_str(), &img, 0), IL_CANNOT_CREATE);
    freeimage(&img);
    // Must come after freeimage: the same descriptor, now without an image, has to be refused
    // although the path could be written.
    EXPECT_EQ(savetif(WinPath(dir_.File("a.tif")).c_str(), &img, 0), IL_BAD_DATA);
}

}  // namespace
