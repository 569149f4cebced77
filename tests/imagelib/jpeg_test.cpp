// The JPEG codec: every coding variant decodes exactly as libjpeg-turbo's own djpeg does,
// CMYK as ImageMagick converts it, the writer round-trips through us and ImageMagick,
// and damaged files fail with the JPEG code.
#include <gtest/gtest.h>

#include "jpg_tif_support.h"
#include "platform/imagelib/codecs.h"

namespace {

// Fixture for the JPEG tests. gtest builds a new one for each test, so a name such as b.jpg can
// recur from test to test. SetUp writes the source picture, Cjpeg turns it into the JPEG under
// test, and Djpeg gives the reference decoding.
class JpegTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test sees an
        // unwritten source_.
        if (FindTool("cjpeg").empty() || FindTool("djpeg").empty()) GTEST_SKIP() << "cjpeg/djpeg are not installed; skipping";
        source_ = dir_.File("source.ppm");
        WriteSourcePpm(source_);
    }
    // The options go into the command unquoted so that one string can carry several switches. The
    // checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value; the path comes back even when cjpeg fails.
    std::string Cjpeg(const std::string& name, const std::string& options) {
        std::string out = dir_.File(name);
        EXPECT_TRUE(RunTool("cjpeg " + options + " -outfile '" + out + "' '" + source_ + "'"));
        return out;
    }
    // With -pnm djpeg writes P5 for grey files and P6 for colour; ReadPnm turns both into RGB, so
    // grey and colour references compare alike. Each call overwrites djpeg.pnm, which is harmless
    // because the samples are already in memory.
    RgbPicture Djpeg(const std::string& jpeg) {
        RgbPicture out;
        std::string pnm = dir_.File("djpeg.pnm");
        EXPECT_TRUE(RunTool("djpeg -pnm -outfile '" + pnm + "' '" + jpeg + "'"));
        EXPECT_TRUE(ReadPnm(pnm, out));
        return out;
    }
    std::vector<unsigned char> Bytes(const std::string& path) { return ReadBytes(path); }
    // Decodes bytes as the system does (information, allocation, decoding); the picture
    // as RGB in *out on success.
    int DecodeBytes(const std::vector<unsigned char>& bytes, RgbPicture* out = nullptr) {
        // The code of the first step that fails is returned, so a case expecting IL_BAD_JPG passes
        // whether the information function or the decoder refuses the bytes.
        JpgInfo info{};
        if (int rc = imagelib::JpgReadInfo(bytes.data(), bytes.size(), &info); rc != IL_OK) return rc;
        imgdes img{};
        if (int rc = allocimage(&img, info.width, info.height, info.bitsPerPixel); rc != IL_OK) return rc;
        // The code is held until the picture is freed, so a failed decoding releases its memory
        // too.
        int rc = imagelib::JpgDecode(bytes.data(), bytes.size(), &img);
        if (rc == IL_OK && out) *out = ExpandToRgb(img);
        freeimage(&img);
        return rc;
    }
    // Whether the decoder, loading the bytes from a file, notes them as cut short.
    bool NotedCutShort(const std::vector<unsigned char>& bytes) {
        // False also comes back when the information or the allocation fails, so the answer means
        // something only for bytes known to load.
        WriteBytes(dir_.File("noted.jpg"), bytes);
        JpgInfo info{};
        imgdes img{};
        if (jpeginfo(WinPath(dir_.File("noted.jpg")).c_str(), &info) != IL_OK ||
            allocimage(&img, info.width, info.height, info.bitsPerPixel) != IL_OK)
            return false;
        LoadNotes notes{true};
        EXPECT_EQ(loadjpgnoted(WinPath(dir_.File("noted.jpg")).c_str(), &img, 1, &notes), IL_OK);
        freeimage(&img);
        return notes.cutShort;
    }

    TempFolder dir_;
    std::string source_;
};

// One cjpeg run and what jpeginfo must report for it. The sampling factors are those of the first
// component: "-sample 2x1" gives 2 and 1, which is chroma halved across but not down.
struct Variant {
    const char* name;
    const char* options;
    int components, progressive, hSampling, vSampling, bits;
};

TEST_F(JpegTest, EveryCodingVariantDecodesExactlyAsDjpeg) {
    // The sampling columns also pin down cjpeg's defaults: 2x2 for colour even at quality 100, and
    // 1x1 for grey and for -rgb, where there is no chroma to reduce.
    const Variant variants[] = {
        {"baseline", "", 3, 0, 2, 2, 24},
        {"quality100", "-quality 100", 3, 0, 2, 2, 24},
        {"progressive", "-progressive", 3, 1, 2, 2, 24},
        {"grey", "-grayscale", 1, 0, 1, 1, 8},
        {"grey-progressive", "-grayscale -progressive", 1, 1, 1, 1, 8},
        {"sample-2x2", "-sample 2x2", 3, 0, 2, 2, 24},
        {"sample-2x1", "-sample 2x1", 3, 0, 2, 1, 24},
        {"sample-1x2", "-sample 1x2", 3, 0, 1, 2, 24},
        {"sample-1x1", "-sample 1x1", 3, 0, 1, 1, 24},
        {"restart-every-row", "-restart 1", 3, 0, 2, 2, 24},
        {"restart-every-block", "-restart 1b", 3, 0, 2, 2, 24},
        {"arithmetic", "-arithmetic", 3, 0, 2, 2, 24},
        {"arithmetic-progressive", "-arithmetic -progressive", 3, 1, 2, 2, 24},
        {"optimized-huffman", "-optimize", 3, 0, 2, 2, 24},
        {"rgb-no-transform", "-rgb", 3, 0, 1, 1, 24},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        std::string file = Cjpeg(std::string(v.name) + ".jpg", v.options);
        JpgInfo info{};
        // Without the information the checks below mean nothing, so a failure here ends the test;
        // the EXPECTs after it let the remaining variants run.
        ASSERT_EQ(jpeginfo(WinPath(file).c_str(), &info), IL_OK);
        // The size fits no block grid: 61 is 3 * 16 + 13 and 43 is 2 * 16 + 11, so with 2x2
        // sampling the last column and row of coding units are partly padding that the decoder
        // must crop.
        EXPECT_EQ(info.width, 61);
        EXPECT_EQ(info.height, 43);
        EXPECT_EQ(info.components, v.components);
        EXPECT_EQ(info.progressive, v.progressive);
        EXPECT_EQ(info.hSampling, v.hSampling);
        EXPECT_EQ(info.vSampling, v.vSampling);
        EXPECT_EQ(info.bitsPerPixel, v.bits);
        EXPECT_TRUE(SamePicture(OurRgb(file), Djpeg(file)));
    }
}

TEST_F(JpegTest, GreyFileHasAGreyRamp) {
    std::string file = Cjpeg("grey.jpg", "-grayscale");
    imgdes img{};
    ASSERT_EQ(LoadJpgOrTif(file, img), IL_OK);
    // Checked before the loop, which reads 256 palette entries. Entry i must be grey i, so that a
    // pixel's index is its grey level.
    ASSERT_EQ(img.colors, 256);
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(img.palette[i].rgbRed == i && img.palette[i].rgbBlue == i);
    freeimage(&img);
}

TEST_F(JpegTest, CmykAndYcckConvertExactlyAsImageMagickDoes) {
    // The macro declares `convert`, the command string used below.
    REQUIRE_TOOL(convert, "/usr/bin/convert");
    // ImageMagick writes Adobe CMYK (inverted) JPEGs; -sampling-factor 1x1 and the
    // default both go through libjpeg's YCCK or CMYK transform.
    for (const char* extra : {"", "-sampling-factor 2x2"}) {
        SCOPED_TRACE(extra);
        std::string file = dir_.File("cmyk.jpg");
        ASSERT_TRUE(RunTool(convert + " '" + source_ + "' -colorspace CMYK " + extra + " '" + file + "'"));
        JpgInfo info{};
        ASSERT_EQ(jpeginfo(WinPath(file).c_str(), &info), IL_OK);
        // Four components are stored but the picture is 24 bits, since the decoder delivers RGB.
        // The depth therefore cannot be worked out as 8 bits per component.
        EXPECT_EQ(info.components, 4);
        EXPECT_EQ(info.bitsPerPixel, 24);
        RgbPicture theirs;
        ASSERT_TRUE(ImageMagickRgb(file, theirs, dir_.path()));
        // Compare gives 256 for an empty picture or unequal sizes, so a failed decoding of ours
        // cannot pass as a difference of 0.
        Difference d = Compare(OurRgb(file), theirs);
        EXPECT_EQ(d.largest, 0) << "mean " << d.mean;
    }
}

TEST_F(JpegTest, WriterRoundTripsEveryDepthThroughUsAndThePeers) {
    REQUIRE_TOOL(convert, "/usr/bin/convert");
    REQUIRE_PILLOW();
    struct Case {
        const char* name;
        int bits;
        bool greyPalette;
        int components;
    };
    // The 8-bit grey palette is the one case written with a single component. Black and white has
    // a grey palette as well, yet is expected to have three.
    const Case cases[] = {{"true-colour", 24, false, 3},
                          {"grey-palette", 8, true, 1},
                          {"colour-palette", 8, false, 3},
                          {"16-colours", 4, false, 3},
                          {"black-white", 1, false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A smooth picture (JPEG's kind): the source's gradients, quantised to the depth.
        imgdes img{};
        ASSERT_EQ(allocimage(&img, 61, 43, c.bits), IL_OK);
        const int entries = img.colors;
        // The division needs two entries or more; with no palette the loop body never runs.
        // Sixteen entries give steps of 17 (0, 17, ... 255), and two give 0 and 255.
        for (int i = 0; i < entries; ++i) {
            uint8_t v = static_cast<uint8_t>(i * 255 / (entries - 1));
            // RGBQUAD lists blue, green, red. In the colour ramp blue rises as green falls, so
            // neighbouring indexes have similar colours and a smooth run of indexes stays a smooth
            // picture.
            img.palette[i] = c.greyPalette || c.bits == 1 ? RGBQUAD{v, v, v, 0} : RGBQUAD{v, static_cast<uint8_t>(255 - v), 128, 0};
        }
        for (int y = 0; y < 43; ++y)
            for (int x = 0; x < 61; ++x) {
                uint8_t* row = ImageRow(&img, static_cast<uint32_t>(y));
                if (c.bits == 24) {
                    // The ranges avoid wrapping round, which would add hard edges: x * 4 ends at
                    // 240, y * 5 at 210, and 200 - x at 140.
                    row[3 * x] = static_cast<uint8_t>(x * 4), row[3 * x + 1] = static_cast<uint8_t>(y * 5),
                                row[3 * x + 2] = static_cast<uint8_t>(200 - x);
                } else if (c.bits == 8) {
                    row[x] = static_cast<uint8_t>(x * 2 + y);
                } else if (c.bits == 4) {
                    // Two pixels share a byte, the even one in the high half. For x = 9 the index
                    // is 9 / 4 = 2, put in the low half of byte 4. The last column, 60, gives 15,
                    // so the index never wraps. The OR relies on the bits being zero beforehand.
                    row[x / 2] |= static_cast<uint8_t>((x / 4 & 15) << (x & 1 ? 0 : 4));
                } else if (x >= 30) {
                    // The leftmost pixel is the highest bit: x = 30 sets 0x80 >> 6 = 0x02 in byte
                    // 3. Columns 0 to 29 stay black, so the edge falls inside a block, not on its
                    // border.
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
        // Taken before the picture is freed, and as RGB because a JPEG keeps no palette to compare
        // indexes with.
        RgbPicture original = ExpandToRgb(img);
        std::string file = dir_.File(std::string(c.name) + ".jpg");
        ASSERT_EQ(savejpg(WinPath(file).c_str(), &img, 97), IL_OK);
        freeimage(&img);

        JpgInfo info{};
        ASSERT_EQ(jpeginfo(WinPath(file).c_str(), &info), IL_OK);
        EXPECT_EQ(info.components, c.components);
        EXPECT_EQ(info.progressive, 0);
        RgbPicture ours = OurRgb(file), magick, pillow;
        ASSERT_TRUE(ImageMagickRgb(file, magick, dir_.path()));
        ASSERT_TRUE(PillowRgb(file, pillow, dir_.path()));
        // Two decoders of one file must agree, while the comparisons with the original allow for
        // coding loss. They bound the mean and not the largest difference, as a hard edge can be
        // far off in a few pixels. A wrong size also fails, since Compare then gives 256.
        EXPECT_TRUE(SamePicture(ours, Djpeg(file)));
        EXPECT_LT(Compare(ours, original).mean, 3.0);
        EXPECT_LT(Compare(magick, original).mean, 3.0);
        EXPECT_LT(Compare(pillow, original).mean, 3.0);
    }
}

TEST_F(JpegTest, QualityControlsSizeAndDefaultSubsamplingIs420) {
    imgdes img{};
    ASSERT_EQ(allocimage(&img, 64, 64, 24), IL_OK);
    // Here x counts bytes, 64 pixels of 3. The pattern is busy so that quality has detail to
    // discard and the file sizes differ clearly.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 192; ++x) ImageRow(&img, static_cast<uint32_t>(y))[x] = static_cast<uint8_t>((x * 7) ^ (y * 13));
    std::vector<size_t> sizes;
    for (int quality : {0, 60, 100}) {
        std::string file = dir_.File("q" + std::to_string(quality) + ".jpg");
        ASSERT_EQ(savejpg(WinPath(file).c_str(), &img, quality), IL_OK);
        // The sizes are stored in the order of the qualities, which the comparisons after the loop
        // rely on.
        sizes.push_back(ReadBytes(file).size());
        JpgInfo info{};
        ASSERT_EQ(jpeginfo(WinPath(file).c_str(), &info), IL_OK);
        EXPECT_EQ(info.hSampling, 2);
        EXPECT_EQ(info.vSampling, 2);
    }
    freeimage(&img);
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
}

// Offset of the first marker `code` (0xFFxx) in a JPEG stream.
size_t FindMarker(const std::vector<unsigned char>& b, unsigned char code, size_t from = 2) {
    // The search starts past the two bytes of the start marker and compares bytes without parsing
    // segments. Coded data cannot match a marker, as a 0xFF there is followed by a stuffed 0x00.
    // An empty vector ends the loop at once.
    for (size_t i = from; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code) return i;
    return std::string::npos;
}

TEST_F(JpegTest, DamagedFilesLoadAsFarAsTheyDecode) {
    const std::vector<unsigned char> baseline = Bytes(Cjpeg("b.jpg", ""));
    const std::vector<unsigned char> progressive = Bytes(Cjpeg("p.jpg", "-progressive"));
    const size_t sos = FindMarker(baseline, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    // The two bytes after the marker are the header's length, high byte first, and count
    // themselves. For three components the length is 12, so the coded data starts at sos + 14.
    const size_t scanData = sos + 2 + (size_t{baseline[sos + 2]} << 8 | baseline[sos + 3]);
    // Both helpers take the vector by value, so the shared originals stay whole for the later
    // cases. A length beyond the end would pad with zeros instead of cutting.
    auto cut = [](std::vector<unsigned char> b, size_t n) { return b.resize(n), b; };
    auto plus = [](std::vector<unsigned char> b, std::vector<unsigned char> more) {
        return b.insert(b.end(), more.begin(), more.end()), b;
    };

    std::vector<unsigned char> badHuffman = baseline;
    size_t dht = FindMarker(badHuffman, 0xC4);
    ASSERT_NE(dht, std::string::npos);
    // Marker, length and table number take 5 bytes, and the next 16 are the counts of codes of
    // each length. All set to 255 they claim 4080 codes, when a table can hold 256 at most.
    std::fill(badHuffman.begin() + static_cast<long>(dht) + 5, badHuffman.begin() + static_cast<long>(dht) + 21, 0xFF);
    // Entropy-coded data overwritten in its second half: libjpeg warns of corrupt data.
    std::vector<unsigned char> corrupt = baseline;
    // Every third byte is overwritten from the middle of the coded data on. The last 40 bytes are
    // spared to leave the end marker in place, so the file is corrupt but not cut short.
    for (size_t i = (scanData + baseline.size()) / 2; i < baseline.size() - 40; i += 3) corrupt[i] = 0x5A;

    // A progressive file whose first scan comes again: each repeat refines what no scan
    // left to refine, a bogus progression that libjpeg only warns of.
    auto repeatFirstScan = [&](int times) {
        const size_t first = FindMarker(progressive, 0xDA);
        // The scan runs up to the next Huffman table or scan header, whichever is nearer. A marker
        // that is not found gives npos, the largest value, so min still picks the other.
        const size_t end = std::min(FindMarker(progressive, 0xC4, first + 2), FindMarker(progressive, 0xDA, first + 2));
        std::vector<unsigned char> out(progressive.begin(), progressive.begin() + static_cast<long>(end));
        // The copies follow the original scan, so 3 repeats make four identical scans in a row.
        for (int i = 0; i < times; ++i)
            out.insert(out.end(), progressive.begin() + static_cast<long>(first), progressive.begin() + static_cast<long>(end));
        out.insert(out.end(), progressive.begin() + static_cast<long>(end), progressive.end());
        return out;
    };

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int expected;
        bool greyBottom;         // the last row is lost: mid-grey
        bool cutShort = false;   // loaded, and noted as cut short
    };
    // A file loads once some of the picture can be decoded. A cut progressive file shows no grey
    // bottom because its earlier scans already cover the whole picture coarsely. With just the end
    // marker gone no picture data is lost, so that is not noted as a cut.
    const Case cases[] = {
        {"empty", {}, IL_BAD_JPG, false},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, IL_BAD_JPG, false},
        {"cut in the header", cut(baseline, 20), IL_BAD_JPG, false},
        {"cut in the scan header", cut(baseline, sos + 4), IL_BAD_JPG, false},
        {"cut before the scan data", cut(baseline, scanData), IL_BAD_JPG, false},
        {"cut in the first row of blocks", cut(baseline, scanData + 8), IL_BAD_JPG, false},
        {"bad Huffman table", badHuffman, IL_BAD_JPG, false},
        {"a repeated first scan", repeatFirstScan(3), IL_BAD_JPG, false},
        {"thousands of scans", repeatFirstScan(5000), IL_BAD_JPG, false},
        {"only the end marker missing", cut(baseline, baseline.size() - 2), IL_OK, false},
        {"bytes after the end marker", plus(baseline, {0x00, 0xFF, 0xDA, 0x12, 0x34}), IL_OK, false},
        {"cut in the scan", cut(baseline, (scanData + baseline.size()) / 2), IL_OK, true, true},
        {"corrupt data", corrupt, IL_OK, false},
        {"cut in a progressive scan", cut(progressive, progressive.size() * 2 / 3), IL_OK, false, true},
        {"cut between progressive scans", cut(progressive, FindMarker(progressive, 0xDA, progressive.size() / 2)),
         IL_OK, false, true},
        {"only the progressive end marker missing", cut(progressive, progressive.size() - 2), IL_OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbPicture picture;
        EXPECT_EQ(DecodeBytes(c.bytes, &picture), c.expected);
        // Asked only of files that load, because NotedCutShort also answers false for a file it
        // could not open as a picture.
        if (c.expected == IL_OK) EXPECT_EQ(NotedCutShort(c.bytes), c.cutShort);
        if (!c.greyBottom) continue;
        // Offset of the last row: 61 * 42 * 3 = 7686, leaving 183 bytes. Blocks that were never
        // decoded have zero coefficients, which come out at the middle level, 128, in each
        // channel.
        const size_t lastRow = static_cast<size_t>(picture.width) * (picture.height - 1) * 3;
        EXPECT_EQ(std::vector<uint8_t>(picture.rgb.begin() + static_cast<long>(lastRow), picture.rgb.end()),
                  std::vector<uint8_t>(static_cast<size_t>(picture.width) * 3, 128));
    }
}

// A grey progressive JPEG of flat grey blocks: a DC scan (one bit a block) unless
// `withDc` is false, then `acScans` scans of the AC band, each one end-of-band run code
// per 32767 blocks. Every AC scan codes the band afresh, which libjpeg accepts.
std::vector<unsigned char> FlatProgressiveJpeg(int width, int height, bool withDc, int acScans) {
    std::vector<unsigned char> out = {0xFF, 0xD8};
    // Appends one marker segment. The length is stored high byte first and includes its own two
    // bytes, so the 65-byte table below is written as 67.
    auto segment = [&](unsigned char marker, std::vector<unsigned char> body) {
        out.insert(out.end(), {0xFF, marker, static_cast<unsigned char>((body.size() + 2) >> 8),
                               static_cast<unsigned char>(body.size() + 2)});
        out.insert(out.end(), body.begin(), body.end());
    };
    std::vector<unsigned char> dqt(65, 1);
    dqt[0] = 0;
    segment(0xDB, dqt);
    // Frame header of a progressive file: 8 bits a sample, height before width, and one component
    // with 1x1 sampling, so a coding unit is a single block.
    segment(0xC2, {8, static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
                   static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width), 1, 1, 0x11, 0});
    // One code, '0', in each table: DC difference category 0, and an end-of-band run of
    // 2^14 plus 14 extra bits.
    std::vector<unsigned char> table(16, 0);  // codes of each length
    table[0] = 1;
    std::vector<unsigned char> dc = table, ac = table;
    // The first byte holds class and number: 0x00 is DC table 0 and 0x10 is AC table 0. The last
    // is the symbol that code '0' stands for; 0xE0 is a run length of 14 bits with no coefficient.
    dc.insert(dc.begin(), 0x00), dc.push_back(0x00);
    ac.insert(ac.begin(), 0x10), ac.push_back(0xE0);
    segment(0xC4, dc);
    segment(0xC4, ac);

    // Rounded up to whole blocks: 2000 x 2000 gives 250 * 250 = 62500.
    const size_t blocks = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>((height + 7) / 8);
    auto scan = [&](unsigned char ss, unsigned char se, const std::vector<bool>& bits) {
        segment(0xDA, {1, 1, 0x00, ss, se, 0x00});
        unsigned acc = 0, n = 0;
        auto put = [&](bool bit) {
            // Bits fill a byte from the top. A full 0xFF is followed by 0x00, or the decoder would
            // take it for the start of a marker. The count returns to 0 with each byte, which is
            // what ends the padding loop below.
            acc = acc << 1 | bit;
            if (++n < 8) return;
            out.push_back(static_cast<unsigned char>(acc));
            if (acc == 0xFF) out.push_back(0x00);
            acc = 0, n = 0;
        };
        for (bool bit : bits) put(bit);
        while (n) put(true);
    };
    if (withDc) scan(0, 0, std::vector<bool>(blocks, false));
    std::vector<bool> runs;
    // A run is the code '0' and 14 one bits, 16384 + 16383 = 32767 blocks. For 62500 blocks two
    // runs are written, the second reaching past the last block; with padding and stuffing they
    // are the bytes 7F FE FF 00 FF 00.
    for (size_t covered = 0; covered < blocks; covered += 32767) {
        runs.push_back(false);
        runs.insert(runs.end(), 14, true);
    }
    for (int i = 0; i < acScans; ++i) scan(1, 63, runs);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// An AC scan of the 2000 x 2000 picture takes 16 bytes, header included, yet sends the decoder
// over 62500 blocks. A hundred of them ask for over six million block visits from about 1600
// bytes.
TEST_F(JpegTest, ScanFloodsAndBogusProgressionsAreRefusedBeforeDecoding) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int expected;
    } cases[] = {
        {"a DC scan and a few AC scans", FlatProgressiveJpeg(2000, 2000, true, 4), IL_OK},
        {"AC scans and no DC scan", FlatProgressiveJpeg(64, 64, false, 2), IL_BAD_JPG},
        {"a hundred passes over the picture", FlatProgressiveJpeg(2000, 2000, true, 100), IL_BAD_JPG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbPicture picture;
        ASSERT_EQ(DecodeBytes(c.bytes, &picture), c.expected);
        // No scan codes a coefficient other than zero, so the whole picture is mid-grey.
        if (c.expected == IL_OK) EXPECT_EQ(picture.rgb, std::vector<uint8_t>(picture.rgb.size(), 128));
    }
}

// The information function reads the head of a file; headers that go on past it (large
// metadata blocks before the frame header) make it read the rest.
TEST_F(JpegTest, HeadersLongerThanTheHeadAreReadWhole) {
    std::vector<unsigned char> bytes = Bytes(Cjpeg("b.jpg", ""));
    std::vector<unsigned char> metadata;
    for (int i = 0; i < 3; ++i) {
        // 0xEA60 is 60000 and counts the two length bytes, hence the 59998 bytes of content. The
        // three blocks put 180006 bytes between the start marker and the rest of the headers.
        metadata.insert(metadata.end(), {0xFF, 0xE1, 0xEA, 0x60});  // APP1 of 60000 bytes
        metadata.insert(metadata.end(), 59998, static_cast<unsigned char>(i));
    }
    bytes.insert(bytes.begin() + 2, metadata.begin(), metadata.end());
    const std::string file = dir_.File("metadata.jpg");
    WriteBytes(file, bytes);
    JpgInfo info{};
    ASSERT_EQ(jpeginfo(WinPath(file).c_str(), &info), IL_OK);
    EXPECT_EQ(info.width, 61);
    EXPECT_EQ(info.height, 43);
    EXPECT_TRUE(SamePicture(OurRgb(file), Djpeg(file)));
}

// A file of the source picture whose frame header says width x height.
std::vector<unsigned char> WithDimensions(std::vector<unsigned char> bytes, unsigned char frameMarker, unsigned width,
                                          unsigned height) {
    // Returns an empty vector when the frame marker is absent, which the callers assert against,
    // so a different kind of frame cannot slip through as a refused file.
    const size_t sof = FindMarker(bytes, frameMarker);
    if (sof == std::string::npos) return {};
    // SOFn: length (2), precision (1), height (2), width (2).
    bytes[sof + 5] = static_cast<unsigned char>(height >> 8), bytes[sof + 6] = static_cast<unsigned char>(height);
    bytes[sof + 7] = static_cast<unsigned char>(width >> 8), bytes[sof + 8] = static_cast<unsigned char>(width);
    return bytes;
}

// Entropy-coded data too short for any complete coding of the picture's blocks: a bad
// file, refused by the information function before the picture is allocated (as a
// 75 KB file of 24065 x 65500 found by fuzzing, which took seconds and gigabytes).
TEST_F(JpegTest, PicturesTheirDataCannotHoldAreRefusedByTheInformation) {
    // At 24065 x 65500 the colour baseline file would need 1505 * 4094 coding units of 6 blocks,
    // about 37 million. A block takes at least two bits there, one DC and one AC code, so some 9
    // MB of data, far more than a 61 x 43 source yields.
    const std::vector<unsigned char> cases[] = {
        WithDimensions(Bytes(Cjpeg("b.jpg", "")), 0xC0, 24065, 65500),
        WithDimensions(Bytes(Cjpeg("g.jpg", "-grayscale")), 0xC0, 24065, 65500),
        WithDimensions(Bytes(Cjpeg("p.jpg", "-progressive")), 0xC2, 24065, 65500),
    };
    for (const std::vector<unsigned char>& bytes : cases) {
        ASSERT_FALSE(bytes.empty());
        JpgInfo info{};
        EXPECT_EQ(imagelib::JpgReadInfo(bytes.data(), bytes.size(), &info), IL_BAD_JPG);
    }
}

// Arithmetic coding can spend less than a bit on a block: its pictures are only held to
// the allocation limit.
TEST_F(JpegTest, AbsurdDimensionsAreRefusedBeforeDecoding) {
    // libjpeg's largest is 65500.
    std::vector<unsigned char> bytes = WithDimensions(Bytes(Cjpeg("a.jpg", "-arithmetic")), 0xC9, 65500, 65500);
    ASSERT_FALSE(bytes.empty());
    JpgInfo info{};
    ASSERT_EQ(imagelib::JpgReadInfo(bytes.data(), bytes.size(), &info), IL_OK);
    EXPECT_EQ(info.width, 65500);
    imgdes small{};
    ASSERT_EQ(allocimage(&small, 61, 43, 24), IL_OK);
    // Worked out in double because 65500 * 65500 is 4290250000, too large for an int. The full
    // picture would take about 12.9 GB.
    const bool overLimit = 65500.0 * 65500.0 * 3 > static_cast<double>(MaxImageBytes());
    // The limit has to be tested before the descriptor: the small picture fits neither way, but
    // IL_BAD_DATA for its wrong size is expected only where the limit admits the full one.
    EXPECT_EQ(imagelib::JpgDecode(bytes.data(), bytes.size(), &small), overLimit ? IL_NO_MEMORY : IL_BAD_DATA);
    freeimage(&small);
}

TEST_F(JpegTest, FileAndDescriptorErrors) {
    std::string file = Cjpeg("b.jpg", "");
    JpgInfo info{};
    EXPECT_EQ(jpeginfo(WinPath(dir_.File("missing.jpg")).c_str(), &info), IL_CANNOT_OPEN);
    imgdes img{};
    EXPECT_EQ(loadjpg(WinPath(file).c_str(), &img), IL_BAD_DATA);  // not allocated
    ASSERT_EQ(allocimage(&img, 60, 43, 24), IL_OK);
    EXPECT_EQ(loadjpg(WinPath(file).c_str(), &img), IL_BAD_DATA);  // wrong width
    freeimage(&img);
    ASSERT_EQ(allocimage(&img, 61, 43, 8), IL_OK);
    EXPECT_EQ(loadjpg(WinPath(file).c_str(), &img), IL_BAD_DATA);  // wrong depth
    // The picture is still allocated here, so the missing folder is the sole reason to fail.
    EXPECT_EQ(savejpg(WinPath(dir_.File("no/such/folder/a.jpg")).c_str(), &img, 90), IL_CANNOT_CREATE);
    freeimage(&img);
    // The folder exists this time and the descriptor has been freed, so the refusal must come from
    // the picture and not from the path.
    EXPECT_EQ(savejpg(WinPath(dir_.File("a.jpg")).c_str(), &img, 90), IL_BAD_DATA);
}

}  // namespace
