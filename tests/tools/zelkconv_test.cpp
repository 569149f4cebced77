// zelkconv as a user runs it: every format pair, the overwrite answers, exit status, jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.h"

namespace {

std::string Zelkconv(const std::string& args, std::string* output = nullptr) {
    std::string out;
    int status = RunCommand(std::string(ZELKCONV) + " " + args, &out);
    if (output) *output = out;
    return std::to_string(status);
}

std::string Identify(const std::string& file) {
    std::string out;
    int status = RunCommand(FindTool("/usr/bin/identify") + " -format '%m %w %h %[bit-depth] %r' '" + file + "'", &out);
    return status == 0 ? out : "";
}

// The five formats as ImageMagick writes them from one 24-bit picture.
void MakeSources(const TempFolder& dir, const std::string& im) {
    ASSERT_EQ(RunCommand(im + " -size 31x17 gradient:orange-teal " + dir.File("src.ppm")), 0);
    for (const char* name : {"a.bmp", "b.jpg", "c.pcx", "d.tga", "e.tif"})
        ASSERT_EQ(RunCommand(im + " " + dir.File("src.ppm") + " -type TrueColor " + dir.File(name)), 0) << name;
}

}  // namespace

TEST(Zelkconv, ConvertsEveryFormatPair) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder dir;
    MakeSources(dir, im);
    const std::string all = dir.File("a.bmp") + " " + dir.File("b.jpg") + " " + dir.File("c.pcx") + " " +
                            dir.File("d.tga") + " " + dir.File("e.tif");
    struct {
        const char* type;
        const char* identify;  // what ImageMagick sees in every file written
    } targets[] = {{"BMP", "BMP3 31 17 8 PseudoClass sRGB "},  {"JPG", "JPEG 31 17 8 DirectClass sRGB "},
                   {"PCX", "PCX 31 17 8 PseudoClass sRGB "},  {"TGA", "TGA 31 17 8 DirectClass sRGB "},
                   {"TIF", "TIFF 31 17 8 PseudoClass sRGB "}};
    for (const auto& t : targets) {
        std::string output;
        EXPECT_EQ(Zelkconv(std::string("convert --to ") + t.type + " --yes " + all, &output), "0") << output;
        int written = 0;
        for (char stem : std::string("abcde")) {
            std::string file = dir.File(std::string(1, stem) + "." + t.type);
            if (Identify(file).empty()) continue;  // the source already of that type is passed over
            EXPECT_EQ(Identify(file), t.identify) << file;
            ++written;
        }
        EXPECT_EQ(written, 4) << t.type;
    }
}

TEST(Zelkconv, AnswersReportsAndExitStatus) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder dir;
    MakeSources(dir, im);
    WriteBytes(dir.File("bad.pcx"), std::vector<unsigned char>(40, 1));
    WriteBytes(dir.File("a.JPG"), {'o', 'l', 'd'});

    std::string output;
    EXPECT_EQ(Zelkconv("convert --to JPG --no " + dir.File("a.bmp"), &output), "0");
    EXPECT_EQ(ReadBytes(dir.File("a.JPG")), (std::vector<unsigned char> {'o', 'l', 'd'})) << "--no keeps it";

    EXPECT_EQ(Zelkconv("convert --to JPG --yes " + dir.File("a.bmp") + " " + dir.File("bad.pcx"), &output), "1");
    EXPECT_NE(output.find(dir.File("bad.pcx") + ": 'bad.pcx' is a bad PCX file."), std::string::npos) << output;
    EXPECT_EQ(Identify(dir.File("a.JPG")).substr(0, 4), "JPEG") << "--yes replaces it";

    // A picture of fewer than 24 bits is refused for TGA, with the program's message.
    ASSERT_EQ(RunCommand(im + " " + dir.File("src.ppm") + " -type Palette " + dir.File("p.bmp")), 0);
    EXPECT_EQ(Zelkconv("convert --to TGA --yes " + dir.File("p.bmp"), &output), "1");
    EXPECT_NE(output.find("Zelk does not promote pictures to TGA format"), std::string::npos) << output;

    EXPECT_EQ(Zelkconv("info " + dir.File("e.tif") + " " + dir.File("gone.bmp"), &output), "1");
    EXPECT_NE(output.find("File: " + dir.File("e.tif") + "\nDimensions: 31 x 17\nSize: "), std::string::npos)
        << output;
    EXPECT_NE(output.find(" bytes\nBits/Pixel: 24\n"), std::string::npos) << output;
    EXPECT_NE(output.find(dir.File("gone.bmp") + ": Can't open '" + dir.File("gone.bmp") + "'."),
              std::string::npos)
        << output;

    EXPECT_EQ(Zelkconv("convert --to GIF " + dir.File("a.bmp"), &output), "2");
    EXPECT_EQ(Zelkconv("--help", &output), "0");
    EXPECT_NE(output.find("--jobs"), std::string::npos);
}

TEST(Zelkconv, JobsGiveTheSameFilesAsOneAtATime) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder one, many;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("p" + std::to_string(i) + (i % 2 ? ".jpg" : ".tga"));
    names.push_back("p0.tif");  // shares its target with p0.tga: one process handles both, in order
    std::string listOne, listMany;
    int seed = 0;
    for (const std::string& n : names) {
        ++seed;  // every file its own picture, so a race between two writers would show
        for (const TempFolder* d : {&one, &many})
            ASSERT_EQ(RunCommand(im + " -seed " + std::to_string(seed) + " -size 23x9 plasma: " + d->File(n)), 0);
        listOne += " " + one.File(n);
        listMany += " " + many.File(n);
    }
    EXPECT_EQ(Zelkconv("convert --to BMP --yes --jobs 1" + listOne), "0");
    EXPECT_EQ(Zelkconv("convert --to BMP --yes --jobs 5" + listMany), "0");
    for (int i = 0; i < 12; ++i) {
        std::string bmp = "p" + std::to_string(i) + ".BMP";
        EXPECT_EQ(ReadBytes(one.File(bmp)), ReadBytes(many.File(bmp))) << bmp;
        EXPECT_FALSE(ReadBytes(one.File(bmp)).empty()) << bmp;
    }
}
