// BMP, PCX and TGA files of other projects' test suites, as Debian installs them.
#include <filesystem>

#include "picture_compare.h"

namespace {

namespace fs = std::filesystem;

const fs::path GdkPixbuf = "/usr/libexec/installed-tests/gdk-pixbuf/test-images";
const fs::path SdlImage = "/usr/libexec/installed-tests/SDL2_image";
const fs::path GoImage = "/usr/share/gocode/src/golang.org/x/image/testdata";

std::vector<fs::path> FilesIn(const fs::path& folder, std::initializer_list<const char*> extensions) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = Extension(entry.path().string());
        for (const char* wanted : extensions)
            if (ext == wanted) out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The largest difference of any channel; sizes must agree.
int LargestDifference(const RgbPicture& a, const RgbPicture& b) {
    if (a.width != b.width || a.height != b.height) return 256;
    int most = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) most = std::max(most, std::abs(a.rgb[i] - b.rgb[i]));
    return most;
}

class CorpusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ImageMagick().empty()) GTEST_SKIP() << "/usr/bin/convert is not installed; skipping";
    }
    // Our decoding of `file` against ImageMagick's decoding of `reference` (the file itself
    // or a PNG made by the other project).
    int Difference(const fs::path& file, const fs::path& reference) {
        imgdes img{};
        int rc = LoadPicture(file.string(), img);
        EXPECT_EQ(rc, IL_OK) << file;
        if (rc != IL_OK) return 256;
        RgbPicture ours = ExpandToRgb(img), theirs;
        freeimage(&img);
        if (!ImageMagickRgb(reference.string(), theirs, dir.path())) return ADD_FAILURE() << reference, 256;
        return LargestDifference(ours, theirs);
    }
    TempFolder dir;
};

TEST_F(CorpusTest, GdkPixbufFilesGiveACodeAndItsFailuresFail) {
    if (!fs::is_directory(GdkPixbuf)) GTEST_SKIP() << GdkPixbuf << " is not installed (gdk-pixbuf-tests); skipping";
    for (const fs::path& file : FilesIn(GdkPixbuf, {"bmp", "tga"})) {
        SCOPED_TRACE(file.string());
        imgdes img{};
        int rc = LoadPicture(file.string(), img);
        if (rc == IL_OK) freeimage(&img);
        if (file.parent_path().filename() == "fail") {
            EXPECT_NE(rc, IL_OK);
        }
    }
}

// The TGA references are gdk-pixbuf's decodings. Two kinds differ from ours on purpose:
// 16-bit colour widens 5 bits as v * 255 / 31 here (as ImageMagick does) where gdk-pixbuf
// repeats the top bits, one step apart at most; and where a pixel is fully transparent
// the reference may hold any colour, which a picture without alpha cannot show.
TEST_F(CorpusTest, GdkPixbufTgaFilesMatchTheirReferences) {
    if (!fs::is_directory(GdkPixbuf)) GTEST_SKIP() << GdkPixbuf << " is not installed (gdk-pixbuf-tests); skipping";
    int compared = 0;
    for (const fs::path& file : FilesIn(GdkPixbuf / "reftests", {"tga", "bmp"})) {
        fs::path reference = file.string() + ".ref.png";
        if (!fs::exists(reference)) continue;
        SCOPED_TRACE(file.string());
        std::string name = file.filename().string();
        bool widened = name.find("16bpp") != std::string::npos && name.find("gray") == std::string::npos;
        EXPECT_LE(Difference(file, reference), widened ? 1 : 0);
        ++compared;
    }
    EXPECT_GT(compared, 40);
}

TEST_F(CorpusTest, SdlImageSamplesDecodeLikeImageMagick) {
    if (!fs::is_directory(SdlImage)) GTEST_SKIP() << SdlImage << " is not installed (libsdl2-image-tests); skipping";
    for (const fs::path& file : FilesIn(SdlImage, {"bmp", "pcx", "tga"})) {
        SCOPED_TRACE(file.string());
        EXPECT_TRUE(DecodesLikeImageMagick(file.string(), dir.path()));
    }
}

TEST_F(CorpusTest, GoImageBitmapsMatchTheirPngReferences) {
    if (!fs::is_directory(GoImage)) GTEST_SKIP() << GoImage << " is not installed (golang-golang-x-image-dev); skipping";
    for (const fs::path& file : FilesIn(GoImage, {"bmp"})) {
        SCOPED_TRACE(file.string());
        fs::path reference = fs::path(file).replace_extension(".png");
        ASSERT_TRUE(fs::exists(reference));
        EXPECT_EQ(Difference(file, reference), 0);
    }
}

}  // namespace
