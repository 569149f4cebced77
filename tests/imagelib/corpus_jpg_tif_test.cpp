// The JPEG and TIFF files of the Debian test corpora: every file returns without harm,
// the known-bad ones fail, and the good ones decode as djpeg, ImageMagick and the
// corpora's own PNG references have them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "jpg_tif_support.h"

namespace {

namespace fs = std::filesystem;

const char kPixbuf[] = "/usr/libexec/installed-tests/gdk-pixbuf";
const char kGoImage[] = "/usr/share/gocode/src/golang.org/x/image/testdata";
const char kSdlImage[] = "/usr/libexec/installed-tests/SDL2_image";

// Compares the extension alone, so a file is picked by its name and not by its content.
bool IsJpegOrTiff(const fs::path& p) {
    std::string ext = Extension(p.string());
    return ext == "jpg" || ext == "jpeg" || ext == "tif" || ext == "tiff";
}

// Walks the whole tree below root. The iterator throws when root does not exist, so each test
// checks is_directory and skips before calling this.
std::vector<std::string> FilesUnder(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && IsJpegOrTiff(entry.path())) out.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes the files run, and failures appear, in the
    // same order each time.
    std::sort(out.begin(), out.end());
    return out;
}

// A decoded JPEG equals djpeg's output whenever djpeg reads the file without complaint.
::testing::AssertionResult DecodesAsReference(const std::string& file, const RgbPicture& ours, const std::string& dir) {
    RgbPicture theirs;
    // The file's type picks the reference decoder: djpeg for a JPEG, ImageMagick for anything
    // else.
    if (TypeOfFile(file) == IL_TYPE_JPG) {
        std::string pnm = dir + "/djpeg.pnm";
        // djpeg exits with a nonzero code on warnings as well as errors, and then there is no
        // output worth comparing, so the file passes. A zero exit with unreadable output does
        // fail.
        if (RunCommand("djpeg -pnm -outfile '" + pnm + "' '" + file + "'") != 0) return ::testing::AssertionSuccess();
        if (!ReadPnm(pnm, theirs)) return ::testing::AssertionFailure() << "djpeg output unreadable";
    } else if (!ImageMagickRgb(file, theirs, dir)) {
        // A file ImageMagick cannot read has no reference either, and passes.
        return ::testing::AssertionSuccess();
    }
    return SamePicture(ours, theirs);
}

TEST(JpgTifCorpusTest, PixbufFilesReturnCleanlyAndItsBadOnesFail) {
    if (!fs::is_directory(kPixbuf)) GTEST_SKIP() << kPixbuf << " is not installed; skipping";
    TempFolder dir;
    // Both tools are needed because the folder can hold JPEG and TIFF files. Without them the loop
    // still decodes every file and checks the bad ones, but compares no pixels.
    const bool haveDjpeg = !FindTool("djpeg").empty() && !ImageMagick().empty();
    int decoded = 0;
    for (const std::string& file : FilesUnder(kPixbuf)) {
        SCOPED_TRACE(file);
        imgdes img{};
        int rc = LoadJpgOrTif(file, img);
        // Files in a "fail" folder must be refused. Any other file may load or return an error
        // code, and only those that load are counted and compared.
        if (file.find("/fail/") != std::string::npos) {
            EXPECT_NE(rc, IL_OK);
        } else if (rc == IL_OK) {
            ++decoded;
            // The huge one (750 megapixels) is only decoded; randomly modified files have
            // no reference worth the name.
            const bool small = static_cast<int64_t>(ImageWidth(&img)) * ImageHeight(&img) <= 16 << 20;
            // The bound is 16 << 20 = 16777216 pixels, so a 4096 x 4096 picture is still compared.
            // The product is taken in 64 bits.
            if (haveDjpeg && small && file.find("randomly-modified") == std::string::npos) {
                EXPECT_TRUE(DecodesAsReference(file, ExpandToRgb(img), dir.path()));
            }
        }
        // Stands outside the branches so that a file from a "fail" folder that loads after all is
        // freed too.
        if (rc == IL_OK) freeimage(&img);
    }
    // At least six files must load, or a decoder that refused everything would pass.
    EXPECT_GT(decoded, 5);
}

TEST(JpgTifCorpusTest, GoImageTiffsMatchTheirPngReferences) {
    REQUIRE_TOOL(convert, "/usr/bin/convert");
    if (!fs::is_directory(kGoImage)) GTEST_SKIP() << kGoImage << " is not installed; skipping";
    TempFolder dir;
    const std::string root = std::string(kGoImage) + "/";
    // Several encodings of one picture share a PNG, so they must also decode alike.
    const std::pair<const char*, const char*> pairs[] = {
        {"video-001.tiff", "video-001.png"},
        {"video-001-strip-64.tiff", "video-001.png"},
        {"video-001-tile-64x64.tiff", "video-001.png"},
        {"video-001-uncompressed.tiff", "video-001.png"},
        {"blue-purple-pink.lzwcompressed.tiff", "blue-purple-pink.png"},
        {"bw-gopher_ccittGroup3.tiff", "bw-gopher.png"},
        {"bw-gopher_ccittGroup4.tiff", "bw-gopher.png"},
    };
    for (const auto& [tiff, png] : pairs) {
        SCOPED_TRACE(tiff);
        int rc = IL_OK;
        RgbPicture ours = OurRgb(root + tiff, &rc), reference;
        ASSERT_EQ(rc, IL_OK);
        ASSERT_TRUE(ImageMagickRgb(root + png, reference, dir.path()));
        EXPECT_TRUE(SamePicture(ours, reference));
    }
    // The other variants (16-bit, grey, palette, deflate and PackBits bilevel, no
    // RowsPerStrip) against ImageMagick's reading of the same file.
    for (const std::string& file : FilesUnder(kGoImage)) {
        SCOPED_TRACE(file);
        int rc = IL_OK;
        RgbPicture ours = OurRgb(file, &rc), theirs;
        ASSERT_EQ(rc, IL_OK);
        ASSERT_TRUE(ImageMagickRgb(file, theirs, dir.path()));
        EXPECT_TRUE(SamePicture(ours, theirs));
    }
}

TEST(JpgTifCorpusTest, SdlImageSamplesDecodeAsTheReferenceTools) {
    REQUIRE_TOOL(convert, "/usr/bin/convert");
    REQUIRE_TOOL(djpeg, "djpeg");
    if (!fs::is_directory(kSdlImage)) GTEST_SKIP() << kSdlImage << " is not installed; skipping";
    TempFolder dir;
    for (const std::string& file : FilesUnder(kSdlImage)) {
        SCOPED_TRACE(file);
        int rc = IL_OK;
        RgbPicture ours = OurRgb(file, &rc);
        ASSERT_EQ(rc, IL_OK);
        EXPECT_TRUE(DecodesAsReference(file, ours, dir.path()));
    }
}

}  // namespace
