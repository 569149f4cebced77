// Why a file could not be read: each codec's refusal carries a short reason beside its
// code, and a call that succeeds carries none.
#include <barrier>
#include <thread>

#include "picture_compare.h"
#include "platform/imagelib/codecs.h"

namespace {

// A 16 x 16 palette picture as our writer of `type` writes it.
std::vector<unsigned char> Written(const TempFolder& dir, int type) {
    imgdes img{};
    EXPECT_EQ(allocimage(&img, 16, 16, 8), IL_OK);
    FillPattern(img, 3);
    const std::string file = dir.File(std::string("written.") + CodecOfType(type).extension);
    EXPECT_EQ(CodecOfType(type).save(WinPath(file).c_str(), &img, 90), IL_OK);
    freeimage(&img);
    return ReadBytes(file);
}

// The written file with the value of a one-value field of its first directory replaced.
std::vector<unsigned char> WithTiffField(std::vector<unsigned char> tif, unsigned tag, uint32_t value) {
    const size_t ifd = tif[4] | tif[5] << 8 | tif[6] << 16 | size_t{tif[7]} << 24;
    for (size_t entry = ifd + 2; entry + 12 <= tif.size(); entry += 12)
        if (static_cast<unsigned>(tif[entry] | tif[entry + 1] << 8) == tag) return WithValue(tif, entry + 8, value, 4);
    ADD_FAILURE() << "no field " << tag;
    return tif;
}

}  // namespace

TEST(FailureReasons, EachRefusalSaysWhy) {
    TempFolder dir;
    const std::vector<unsigned char> bmp = Written(dir, IL_TYPE_BMP), jpg = Written(dir, IL_TYPE_JPG),
                                     pcx = Written(dir, IL_TYPE_PCX), tga = Written(dir, IL_TYPE_TGA),
                                     tif = Written(dir, IL_TYPE_TIF);
    // The written BMP's headers and colour table, marked RLE8, then a run and an end of
    // line for a picture of 16 rows.
    const size_t bmpPixels = 14 + 40 + 1024;
    std::vector<unsigned char> rle = WithValue(Cut(bmp, bmpPixels), 30, 1, 4);
    rle.insert(rle.end(), {2, 5, 0, 0});
    rle = WithValue(rle, 2, static_cast<uint32_t>(rle.size()), 4);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int type, code;
        const char* reason;  // a part of it; "" for a file that loads
    };
    const Case cases[] = {
        {"RLE8 codes cut short", rle, IL_TYPE_BMP, IL_BAD_BMP, "RLE data cut short"},
        {"BMP rows cut short", Cut(bmp, bmp.size() - 20), IL_TYPE_BMP, IL_BAD_BMP, "pixel data cut short"},
        {"BMP of 7 bits", WithValue(bmp, 28, 7), IL_TYPE_BMP, IL_BAD_BMP, "unsupported depth of 7 bits"},
        {"BMP in its colour table", Cut(bmp, 200), IL_TYPE_BMP, IL_BAD_BMP, "the file ends inside its colour table"},
        {"whole BMP", bmp, IL_TYPE_BMP, IL_OK, ""},
        // libjpeg's own message, begun in lower case.
        {"JPG without its start", WithValue(jpg, 0, 0xD9FF), IL_TYPE_JPG, IL_BAD_JPG,
         "not a JPEG file: starts with 0xff 0xd9"},
        {"JPG cut in its tables", Cut(jpg, 100), IL_TYPE_JPG, IL_BAD_JPG, "premature end of JPEG file"},
        {"whole JPG", jpg, IL_TYPE_JPG, IL_OK, ""},
        {"PCX signature", WithValue(pcx, 0, 0x0B, 1), IL_TYPE_PCX, IL_BAD_PCX, "no PCX signature"},
        {"PCX encoding", WithValue(pcx, 2, 7, 1), IL_TYPE_PCX, IL_BAD_PCX, "unknown encoding 7"},
        {"PCX runs cut short", Cut(pcx, 128 + 8), IL_TYPE_PCX, IL_BAD_PCX, "RLE data cut short"},
        {"whole PCX", pcx, IL_TYPE_PCX, IL_OK, ""},
        {"TGA image type", WithValue(tga, 2, 5, 1), IL_TYPE_TGA, IL_BAD_TGA, "unsupported image type 5"},
        {"TGA rows cut short", Cut(tga, 18 + 256 * 3 + 16), IL_TYPE_TGA, IL_BAD_TGA, "pixel data cut short"},
        {"whole TGA", tga, IL_TYPE_TGA, IL_OK, ""},
        {"TIF header alone", Cut(tif, 7), IL_TYPE_TIF, IL_BAD_TIF, "the file ends inside its header"},
        // libtiff's own message.
        {"TIF directory past the end", WithValue(tif, 4, static_cast<uint32_t>(tif.size()) + 8, 4), IL_TYPE_TIF,
         IL_BAD_TIF, "TIFF directory"},
        {"TIF strip past the end", WithTiffField(tif, 273, 1 << 20), IL_TYPE_TIF, IL_BAD_TIF,
         "strip 0 lies outside the file"},
        {"whole TIF", tif, IL_TYPE_TIF, IL_OK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string("case.") + CodecOfType(c.type).extension);
        WriteBytes(file, c.bytes);
        imgdes img{};
        const int rc = LoadPicture(file, img);
        EXPECT_EQ(rc, c.code);
        EXPECT_NE(std::string(CodecFailureReason()).find(c.reason), std::string::npos) << CodecFailureReason();
        if (rc != IL_OK) continue;
        EXPECT_STREQ(CodecFailureReason(), "");
        freeimage(&img);
    }
}

// The scaled JPEG decoding, which the system calls beside the codec table, says why too,
// and forgets an earlier reason.
TEST(FailureReasons, ScaledJpegDecodingSaysWhy) {
    TempFolder dir;
    const std::vector<unsigned char> jpg = Written(dir, IL_TYPE_JPG);
    const std::string file = dir.File("scaled.jpg");
    imgdes img{};
    ASSERT_EQ(allocimage(&img, 8, 8, 24), IL_OK);
    LoadNotes notes{};
    WriteBytes(file, Cut(jpg, 100));
    EXPECT_EQ(loadjpgnoted(WinPath(file).c_str(), &img, 2, &notes), IL_BAD_JPG);
    EXPECT_STREQ(CodecFailureReason(), "premature end of JPEG file");
    WriteBytes(file, jpg);
    EXPECT_EQ(loadjpgnoted(WinPath(file).c_str(), &img, 2, &notes), IL_OK);
    EXPECT_STREQ(CodecFailureReason(), "");
    freeimage(&img);
}

// Each thread keeps the reason of its own last call: both threads fail before either
// looks at its reason. The codecs read bytes in memory here, as the file names' drive
// table is not made to be read first from two threads at once.
TEST(FailureReasons, EachThreadKeepsItsOwnReason) {
    const std::vector<unsigned char> pcx = WithValue(std::vector<unsigned char>(128, 0), 0, 0x0B, 1);
    const std::vector<unsigned char> tga = WithValue(std::vector<unsigned char>(18, 0), 2, 5, 1);
    std::barrier bothFailed(2);
    std::string pcxReason, tgaReason;
    std::thread pcxThread([&] {
        PcxInfo info;
        EXPECT_EQ(imagelib::PcxReadInfo(pcx.data(), pcx.size(), &info), IL_BAD_PCX);
        bothFailed.arrive_and_wait();
        pcxReason = CodecFailureReason();
    });
    std::thread tgaThread([&] {
        TgaInfo info;
        EXPECT_EQ(imagelib::TgaReadInfo(tga.data(), tga.size(), &info), IL_BAD_TGA);
        bothFailed.arrive_and_wait();
        tgaReason = CodecFailureReason();
    });
    pcxThread.join();
    tgaThread.join();
    EXPECT_EQ(pcxReason, "no PCX signature");
    EXPECT_EQ(tgaReason, "unsupported image type 5");
}
