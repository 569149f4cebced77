// zelkconv as a user runs it: every format pair, the overwrite answers, exit status, jobs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Returns the exit status as text, to be compared with "0", "1" or "2"; the -1 of a run without a
// status becomes "-1" and matches none of them. The output holds standard error too, since
// RunCommand joins the two.
std::string Zelkconv(const std::string& args, std::string* output = nullptr) {
    std::string out;
    int status = RunCommand(std::string(ZELKCONV) + " " + args, &out);
    if (output) *output = out;
    return std::to_string(status);
}

// Gives format, width, height, bit depth and class with colour space in one line. The text is
// empty when identify fails, so the tests also use it to see that a file was not written.
std::string Identify(const std::string& file) {
    std::string out;
    int status = RunCommand(FindTool("/usr/bin/identify") + " -format '%m %w %h %[bit-depth] %r' '" + file + "'", &out);
    return status == 0 ? out : "";
}

// The five formats as ImageMagick writes them from one 24-bit picture.
void MakeSources(const TempFolder& dir, const std::string& im) {
    // A failed ASSERT leaves this function, not the test that called it; the test goes on with
    // whatever sources exist.
    ASSERT_EQ(RunCommand(im + " -size 31x17 gradient:orange-teal " + dir.File("src.ppm")), 0);
    // A gradient over 17 rows has at most 17 colours, so without -type TrueColor ImageMagick could
    // write a palette picture instead of 24 bits.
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
    // Each run gets all five sources, so five runs cover the 25 pairs. A source that is already of
    // the target type is no failure: the status stays 0.
    for (const auto& t : targets) {
        std::string output;
        EXPECT_EQ(Zelkconv(std::string("convert --to ") + t.type + " --yes " + all, &output), "0") << output;
        // Targets end in capitals and sources in small letters, so a.BMP is another file than
        // a.bmp and is missing when that source was passed over. Five sources less that one leave
        // 4.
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

// Pins down the three exit statuses: 0 when nothing failed, a declined overwrite included; 1 when
// some file could not be handled; 2 for a usage error, such as a type that is not offered.
TEST(Zelkconv, AnswersReportsAndExitStatus) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder dir;
    MakeSources(dir, im);
    // Forty bytes are fewer than the 128 of a PCX header, which is why the message below speaks of
    // the header.
    WriteBytes(dir.File("bad.pcx"), std::vector<unsigned char>(40, 1));
    WriteBytes(dir.File("a.JPG"), {'o', 'l', 'd'});

    std::string output;
    EXPECT_EQ(Zelkconv("convert --to JPG --no " + dir.File("a.bmp"), &output), "0");
    EXPECT_EQ(ReadBytes(dir.File("a.JPG")), (std::vector<unsigned char> {'o', 'l', 'd'})) << "--no keeps it";

    EXPECT_EQ(Zelkconv("convert --to JPG --yes " + dir.File("a.bmp") + " " + dir.File("bad.pcx"), &output), "1");
    EXPECT_NE(output.find("'" + dir.File("bad.pcx") + "' is a bad PCX file. (the file ends inside its header)\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find(dir.File("bad.pcx") + ": "), std::string::npos) << "the file is named once: " << output;
    // Status 1 came from bad.pcx; a.bmp in the same run must be converted all the same.
    EXPECT_EQ(Identify(dir.File("a.JPG")).substr(0, 4), "JPEG") << "--yes replaces it";

    // A picture of fewer than 24 bits is refused for TGA, with the program's message.
    ASSERT_EQ(RunCommand(im + " " + dir.File("src.ppm") + " -type Palette " + dir.File("p.bmp")), 0);
    EXPECT_EQ(Zelkconv("convert --to TGA --yes " + dir.File("p.bmp"), &output), "1");
    EXPECT_NE(output.find("Zelk does not promote pictures to TGA format"), std::string::npos) << output;

    EXPECT_EQ(Zelkconv("info " + dir.File("e.tif") + " " + dir.File("gone.bmp"), &output), "1");
    // The size itself is not compared, so the text is sought in two parts, before and after the
    // number.
    EXPECT_NE(output.find("File: " + dir.File("e.tif") + "\nDimensions: 31 x 17\nSize: "), std::string::npos)
        << output;
    EXPECT_NE(output.find(" bytes\nBits/Pixel: 24\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nCan't open '" + dir.File("gone.bmp") + "'."), std::string::npos) << output;

    EXPECT_EQ(Zelkconv("convert --to GIF " + dir.File("a.bmp"), &output), "2");
    EXPECT_EQ(Zelkconv("--help", &output), "0");
    EXPECT_NE(output.find("--jobs"), std::string::npos);
}

TEST(Zelkconv, JobsGiveTheSameFilesAsOneAtATime) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder one, many;
    std::vector<std::string> names;
    // Even numbers are TGA and odd ones JPEG, p0.tga to p11.jpg. With p0.tif that makes 13 sources
    // for 12 targets.
    for (int i = 0; i < 12; ++i) names.push_back("p" + std::to_string(i) + (i % 2 ? ".jpg" : ".tga"));
    names.push_back("p0.tif");  // shares its target with p0.tga: one process handles both, in order
    std::string listOne, listMany;
    int seed = 0;
    for (const std::string& n : names) {
        ++seed;  // every file its own picture, so a race between two writers would show
        // Both folders get the same seed for a name and so start from the same picture; any
        // difference in the results then comes from the number of jobs.
        for (const TempFolder* d : {&one, &many})
            ASSERT_EQ(RunCommand(im + " -seed " + std::to_string(seed) + " -size 23x9 plasma: " + d->File(n)), 0);
        listOne += " " + one.File(n);
        listMany += " " + many.File(n);
    }
    // The run with one job sets the order in which p0.BMP is written, and the run with five must
    // end with the same bytes.
    EXPECT_EQ(Zelkconv("convert --to BMP --yes --jobs 1" + listOne), "0");
    EXPECT_EQ(Zelkconv("convert --to BMP --yes --jobs 5" + listMany), "0");
    for (int i = 0; i < 12; ++i) {
        std::string bmp = "p" + std::to_string(i) + ".BMP";
        EXPECT_EQ(ReadBytes(one.File(bmp)), ReadBytes(many.File(bmp))) << bmp;
        // Two missing files would compare as equal, both being read as empty, so one of the pair
        // must also have content.
        EXPECT_FALSE(ReadBytes(one.File(bmp)).empty()) << bmp;
    }
}

// Names that differ only in case are one target, as on Windows: q.jpg and Q.tif are
// converted in one process, in their order. Given to three processes apart, Q.tif would
// be written first (after the small a.tga), while q.jpg waited behind the large x.tga.
TEST(Zelkconv, JobsKeepTargetsThatDifferInCaseTogether) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder one, many;
    const std::pair<const char*, const char*> files[] = {
        {"x.tga", "-size 2000x2000 gradient:red-blue"}, {"a.tga", "-size 9x9 plasma:"},
        {"b.tga", "-size 9x9 plasma:"}, {"q.jpg", "-seed 1 -size 23x9 plasma:"}, {"Q.tif", "-seed 2 -size 23x9 plasma:"}};
    std::string listOne, listMany;
    for (const auto& [name, picture] : files) {
        for (const TempFolder* d : {&one, &many})
            ASSERT_EQ(RunCommand(im + " " + picture + " " + d->File(name)), 0);
        listOne += " " + one.File(name);
        listMany += " " + many.File(name);
    }
    EXPECT_EQ(Zelkconv("convert --to BMP --yes --jobs 1" + listOne), "0");
    EXPECT_EQ(Zelkconv("convert --to BMP --yes --jobs 3" + listMany), "0");
    EXPECT_FALSE(ReadBytes(one.File("q.BMP")).empty()) << "named as the first file that wrote it";
    // Seeds 1 and 2 make q.jpg and Q.tif different pictures, so a changed order of writing would
    // show in the bytes.
    EXPECT_EQ(ReadBytes(one.File("q.BMP")), ReadBytes(many.File("q.BMP")));
}

namespace {

// Splits at line feeds without an empty piece after the last one: "a\nb\n" and "a\nb" both give a
// and b, while "a\n\n" gives a and an empty line. An empty text gives no lines, so a caller that
// takes the first or last must know there is one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Zelkconv, TakesOptionsInTheUsualStyles) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder dir;
    MakeSources(dir, im);
    for (const char* to : {"--to=BMP", "--to BMP", "-t BMP", "-tBMP", "-t bmp"}) {
        SCOPED_TRACE(to);
        // Removed before each round, so the file found afterwards was written with this spelling
        // of the option. The target is b.BMP even for "-t bmp": the type may be given in small
        // letters, but the ending is written in capitals.
        std::remove(dir.File("b.BMP").c_str());
        std::string output;
        EXPECT_EQ(Zelkconv(std::string("convert ") + to + " -y " + dir.File("b.jpg"), &output), "0") << output;
        EXPECT_EQ(Identify(dir.File("b.BMP")).substr(0, 4), "BMP3");
    }
    // "--" ends the options: a file named like an option is a file.
    ASSERT_EQ(RunCommand("cp " + dir.File("b.jpg") + " " + dir.File("-q.jpg")), 0);
    std::string output;
    EXPECT_EQ(Zelkconv("convert -t PCX -y -- " + dir.File("-q.jpg") + " 2>&1", &output), "0") << output;
    EXPECT_EQ(Identify(dir.File("-q.PCX")).substr(0, 3), "PCX");

    // A usage error is one line and a hint; --version prints the version.
    struct {
        const char* args;
        const char* said;
    } wrong[] = {
        {"convert --to=GIF x.bmp", "zelkconv: --to takes BMP, JPG, PCX, TGA or TIF"},
        {"convert --to", "zelkconv: option --to needs a value"},
        {"convert --yes=1 -t BMP x.bmp", "zelkconv: option --yes takes no value"},
        {"convert -t BMP -x x.bmp", "zelkconv: unknown option -x"},
        {"convert -t BMP -q 101 x.bmp", "zelkconv: --quality takes a number from 0 to 100"},
        {"convert -t BMP -j 4 x.bmp", "zelkconv: --jobs needs --yes or --no"},
        {"convert -t BMP", "zelkconv: convert needs at least one file"},
        {"info", "zelkconv: info needs at least one file"},
        {"frobnicate", "zelkconv: unknown command frobnicate"},
    };
    // The whole output must be these two lines, so a usage error has to stop the run before
    // anything is said about x.bmp, which the test does not make.
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.args);
        EXPECT_EQ(Zelkconv(std::string(w.args) + " 2>&1", &output), "2");
        EXPECT_EQ(Lines(output), (std::vector<std::string>{w.said, "Try 'zelkconv --help' for more information."}));
    }
    EXPECT_EQ(Zelkconv("--version", &output), "0");
    EXPECT_EQ(output, "zelkconv 3.01\n");
}

TEST(Zelkconv, SaysWhatIsWrongWithEachFileInTheOrderGiven) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder dir;
    MakeSources(dir, im);
    ASSERT_EQ(RunCommand("mkdir " + dir.File("folder.jpg") + " " + dir.File("out") + " && cp " + dir.File("b.jpg") +
                         " " + dir.File("photo.jpeg")),
              0);
    std::vector<std::string> files, expected;
    // The bad files have 40 to 47 bytes, all too short for a PCX header, so each gives the same
    // reason. A copy of a.bmp follows each one and should add no line to the output.
    for (int i = 0; i < 8; ++i) {  // bad and good files mixed, so that processes finish out of order
        const std::string bad = dir.File("bad" + std::to_string(i) + ".pcx");
        WriteBytes(bad, std::vector<unsigned char>(40 + i, 1));
        files.push_back(bad);
        expected.push_back("'" + bad + "' is a bad PCX file. (the file ends inside its header)");
        files.push_back(dir.File("a.bmp"));
    }
    // Three refusals that need no decoding: a folder with a picture's ending, a readable JPEG
    // whose ending is not one of those taken, and a file that does not exist.
    files.insert(files.end(), {dir.File("folder.jpg"), dir.File("photo.jpeg"), dir.File("gone.tga")});
    expected.insert(expected.end(), {"'" + dir.File("folder.jpg") + "' is a folder, not a picture file.",
                                     "'" + dir.File("photo.jpeg") + "' is not a BMP, JPG, PCX, TGA or TIF file name.",
                                     "Can't open '" + dir.File("gone.tga") + "'. (No such file or directory)"});
    std::string list, output;
    for (const std::string& f : files) list += " " + f;
    EXPECT_EQ(Zelkconv("convert -t JPG -y -j 4 --out-dir " + dir.File("out") + list, &output),
              "1");
    std::vector<std::string> said = Lines(output);
    // The seven copies of a.bmp after the first share one target: the overwrite is agreed.
    EXPECT_EQ(said, expected);
    EXPECT_EQ(Identify(dir.File("out/a.JPG")).substr(0, 4), "JPEG") << "--out-dir holds the target";
    EXPECT_TRUE(Identify(dir.File("a.JPG")).empty()) << "nothing beside the source";

    // A declined overwrite says the file was kept, with its host path; --quiet silences that.
    EXPECT_EQ(Zelkconv("convert -t JPG -n --out-dir=" + dir.File("out") + " " + dir.File("a.bmp") + " 2>&1", &output),
              "0");
    EXPECT_EQ(output, dir.File("a.bmp") + ": '" + dir.File("out/a.JPG") + "' exists; the existing file was kept.\n");
    EXPECT_EQ(Zelkconv("convert -t JPG -n --quiet --out-dir " + dir.File("out") + " " + dir.File("a.bmp") + " 2>&1",
                       &output),
              "0");
    EXPECT_EQ(output, "");
    // A target that cannot be created says why.
    ASSERT_EQ(RunCommand("touch " + dir.File("out/e.JPG") + " && rm " + dir.File("out/e.JPG") + " && mkdir " +
                         dir.File("out/e.JPG")),
              0);
    EXPECT_EQ(Zelkconv("convert -t JPG -y --out-dir " + dir.File("out") + " " + dir.File("e.tif") + " 2>&1", &output),
              "1");
    EXPECT_TRUE(Contains(output, "Cannot create the file '" + dir.File("out/e.JPG") + "'. (Is a directory)")) << output;
}

// The library's reason for a damaged file follows the program's message, in the convert,
// info and apply commands alike; a message that no reading led to has none.
TEST(Zelkconv, SaysWhyTheLibraryRefusedAFile) {
    TempFolder dir;
    // A 4 x 4 RLE8 bitmap whose codes end after its first row.
    std::vector<unsigned char> bmp = {'B', 'M'};
    // Appends a number with its lowest byte first, as BMP stores it: 2835 is 0x0B13, so put(2835,
    // 4) adds 0x13, 0x0B, 0, 0.
    auto put = [&bmp](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    // The file header gives 14 + 40 + 8 + 4 = 66 bytes in all and the pixel data at 62, behind
    // both headers and a palette of two entries. Then comes the 40-byte information header: 4 x 4
    // pixels, one plane, 8 bits.
    put(14 + 40 + 8 + 4, 4), put(0, 4), put(14 + 40 + 8, 4), put(40, 4), put(4, 4), put(4, 4), put(1, 2), put(8, 2);
    // Compression 1 is RLE8; 4 is the length of the coded data that follows the palette.
    put(1, 4), put(4, 4), put(2835, 4), put(2835, 4), put(2, 4), put(0, 4);
    put(0, 4), put(0xFFFFFF, 4);
    // One run of four pixels in colour 1, then the end-of-line code 0, 0. Codes for the other
    // three rows and the end-of-bitmap code 0, 1 are absent.
    bmp.insert(bmp.end(), {4, 1, 0, 0});
    WriteBytes(dir.File("rle.bmp"), bmp);
    // One zero byte is no valid PCX or JPEG, yet no complaint about the content is expected. x.JPG
    // already has the target type, and x.pcx is turned away because its target x.JPG is itself
    // among the files given.
    WriteBytes(dir.File("x.pcx"), {0});
    WriteBytes(dir.File("x.JPG"), {0});
    const std::string said = "'" + dir.File("rle.bmp") + "' is a bad BMP file. (RLE data cut short)";

    std::string output;
    EXPECT_EQ(Zelkconv("convert -t JPG -y -j 1 " + dir.File("rle.bmp") + " " + dir.File("x.pcx") + " " +
                           dir.File("x.JPG"),
                       &output),
              "1");
    EXPECT_EQ(Lines(output), (std::vector<std::string>{
                                 said, dir.File("x.pcx") + ": 'x.JPG' was chosen for this conversion and was not replaced."}));
    EXPECT_EQ(Zelkconv("info " + dir.File("rle.bmp"), &output), "1");
    EXPECT_EQ(Lines(output), std::vector<std::string>{said});
    EXPECT_EQ(Zelkconv("apply -y --out " + dir.File("out.tga") + " " + dir.File("rle.bmp"), &output), "1");
    EXPECT_EQ(Lines(output), std::vector<std::string>{said});
}

TEST(Zelkconv, BriefInformationAndTheProgressLine) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder dir;
    MakeSources(dir, im);
    std::string output;
    EXPECT_EQ(Zelkconv("info --brief " + dir.File("a.bmp") + " " + dir.File("c.pcx"), &output), "0");
    const std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(lines.size(), 2u) << output;
    // The 7 is the length of "\t31\t17\t", three tabs and four digits. Behind it come the file's
    // size in bytes, a tab and the bits per pixel.
    EXPECT_EQ(lines[0].substr(0, dir.File("a.bmp").size() + 7), dir.File("a.bmp") + "\t31\t17\t");
    EXPECT_EQ(lines[0].substr(lines[0].rfind('\t')), "\t24");
    const std::string bytes = lines[0].substr(dir.File("a.bmp").size() + 7);
    EXPECT_EQ(std::stoll(bytes.substr(0, bytes.find('\t'))), static_cast<long long>(ReadBytes(dir.File("a.bmp")).size()));

    // On a terminal the files done are counted on one line, which is cleared at the end.
    RunCommand("script -qec '" + std::string(ZELKCONV) + " convert -t TIF -y " + dir.File("a.bmp") + " " +
                   dir.File("b.jpg") + "' /dev/null",
               &output);
    EXPECT_TRUE(Contains(output, "zelkconv: 1 of 2 files")) << output;
    // Searched from the last count onward, so the clearing must come after it: a carriage return,
    // then the code that erases to the end of the line.
    EXPECT_TRUE(Contains(output.substr(output.rfind("1 of 2")), "\r\033[K")) << output;
    // Two files are given here as well, so it is --quiet that keeps the count away.
    RunCommand("script -qec '" + std::string(ZELKCONV) + " convert --quiet -t BMP -y " + dir.File("d.tga") + " " +
                   dir.File("b.jpg") + "' /dev/null",
               &output);
    EXPECT_FALSE(Contains(output, "of 2 files")) << output;
}

TEST(Zelkconv, AppliesTheEffectsInTheOrderGiven) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder dir;
    MakeSources(dir, im);
    const std::string ours = dir.File("ours.tga"), theirs = dir.File("theirs.ppm"), back = dir.File("back.ppm");
    std::string output;
    // The order shows in the result: the gradient runs from top to bottom, so a flip before the
    // rotation reverses it, while a flip after it would leave the picture as it was.
    ASSERT_EQ(Zelkconv("apply --effect flip -e negative -e rotate90 --out " + ours + " " + dir.File("d.tga") + " 2>&1",
                       &output),
              "0")
        << output;
    // ImageMagick takes the same steps from the same source. -auto-orient evens out the row order,
    // which a TGA file may store either way, and PPM holds little beyond the pixels, so equal
    // pictures give equal bytes.
    ASSERT_EQ(RunCommand(im + " " + dir.File("d.tga") + " -auto-orient -flip -negate -rotate 90 " + theirs), 0);
    ASSERT_EQ(RunCommand(im + " " + ours + " -auto-orient " + back), 0);
    EXPECT_EQ(ReadBytes(back), ReadBytes(theirs));

    // The filter ANDs the channel: red 200 & 128 = 128, red 100 & 128 = 0; resize and the
    // reductions change the size and depth.
    ASSERT_EQ(RunCommand(im + " -size 1x1 xc:'rgb(200,7,9)' xc:'rgb(100,7,9)' +append " + dir.File("two.tga")), 0);
    // ours.tga is left from the step above, so -y is needed to replace it without a question.
    EXPECT_EQ(Zelkconv("apply -e filterred=128 -o " + ours + " -y " + dir.File("two.tga")), "0");
    // txt: writes a heading and then a line for each pixel, such as "0,0: (128,7,9) ...". tail
    // drops the heading, and the second field is the colour.
    RunCommand(im + " " + ours + " -auto-orient -depth 8 txt:- | tail -n 2 | cut -d' ' -f2", &output);
    EXPECT_EQ(output, "(128,7,9)\n(0,7,9)\n");
    EXPECT_EQ(Zelkconv("apply -e resize=10x4 -e gray -o " + dir.File("small.bmp") + " " + dir.File("a.bmp")), "0");
    EXPECT_EQ(Zelkconv("info --brief " + dir.File("small.bmp"), &output), "0");
    EXPECT_TRUE(Contains(output, "\t10\t4\t")) << output;
    EXPECT_EQ(output.substr(output.rfind('\t')), "\t8\n");

    // blur=0, pixellize=1 and filterblue=256 lie one step outside the range their message names.
    // contrast=40 lacks its second amount, and negative=3 has one where none belongs.
    struct {
        const char* effect;
        const char* said;
    } wrong[] = {
        {"sparkle", "unknown effect 'sparkle' (zelkconv --help lists them)"},
        {"gamma", "effect 'gamma' takes an amount from 0.01 to 0.99, as in gamma=0.35"},
        {"gamma=1.5", "effect 'gamma' takes an amount from 0.01 to 0.99, as in gamma=0.35"},
        {"blur=0", "effect 'blur' takes an amount from 1 to 255, as in blur=10"},
        {"pixellize=1", "effect 'pixellize' takes an amount from 2 to 63, as in pixellize=8"},
        {"filterblue=256", "effect 'filterblue' takes an amount from 0 to 255, as in filterblue=128"},
        {"contrast=40", "effect 'contrast' takes two amounts from 1 to 255, as in contrast=40,200"},
        {"brightness=ten", "effect 'brightness' takes an amount from 1 to 255, as in brightness=40"},
        {"resize=0x10", "effect 'resize' takes a width and a height of at least 1, as in resize=640x480"},
        {"negative=3", "effect 'negative' takes no amount"},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.effect);
        // ours.tga exists and no -y is given, yet the first line must be the complaint about the
        // effect: effects are checked before any question about the target.
        EXPECT_EQ(Zelkconv(std::string("apply -e ") + w.effect + " -o " + ours + " " + dir.File("a.bmp") + " 2>&1",
                           &output),
                  "2");
        EXPECT_EQ(Lines(output)[0], std::string("zelkconv: ") + w.said);
    }
    // A neighbourhood effect refuses a palette picture.
    const std::string bmp = dir.File("out.bmp");
    // reduce8 leaves a palette picture, so sharpen, second in order, fails. The status is 1, not
    // 2, because the command line itself is well formed.
    EXPECT_EQ(Zelkconv("apply -e reduce8 -e sharpen -y -o " + bmp + " " + dir.File("a.bmp") + " 2>&1", &output), "1");
    EXPECT_TRUE(Contains(output, "sharpen does not work on pictures of 8 bits/pixel with a colour palette")) << output;
}

// The target's format rules and limits are checked before any effect works: an effect
// that would fail (sharpen on a palette picture) is not reached, and nothing is written.
TEST(Zelkconv, RefusesWhatTheTargetCannotHoldBeforeTheEffects) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder dir;
    MakeSources(dir, im);
    // The size is followed through the effects. In the last case 31 x 17 becomes 17 x 31, then 10
    // x 70000, and the second rotation makes it 70000 wide, past the 65535 of TGA. 900000 x 900000
    // pixels at 3 bytes come to about 2.4 TB, far beyond 4 GB.
    struct {
        const char* effects;
        const char* target;
        const char* said;
    } cases[] = {
        {"-e reduce8 -e sharpen", "x.TGA",
         "Zelk does not promote pictures to TGA format which have less than 24 bits/pixel."},
        {"-e resize=900000x900000 -e sharpen", "x.bmp", "Insufficient memory to save! (a BMP file holds at most 4 GB)"},
        {"-e resize=100000000x1 -e sharpen", "x.jpg",
         "Insufficient memory to save! (a JPG file holds pictures of at most 65500 pixels a side)"},
        {"-e rotate90 -e resize=10x70000 -e rotate90 -e sharpen", "x.tga",
         "Image is corrupted! (a TGA file holds pictures of at most 65535 pixels a side)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::string output;
        EXPECT_EQ(Zelkconv(std::string("apply ") + c.effects + " -y -o " + dir.File(c.target) + " " + dir.File("b.jpg") +
                               " 2>&1",
                           &output),
                  "1");
        EXPECT_EQ(Lines(output).back(), dir.File("b.jpg") + ": " + c.said) << output;
        // ReadBytes gives an empty list for a file that does not exist, so this also holds when no
        // target was made.
        EXPECT_TRUE(ReadBytes(dir.File(c.target)).empty());
    }
}

// Saving says which limit of the format a picture passes: JPEG's 65500 pixels a side,
// PCX's line of 65534 bytes (a line of 65536 would be stored as 0).
TEST(Zelkconv, SaysWhichLimitOfTheFormatThePicturePasses) {
    TempFolder dir;
    // A 24-bit BMP of 65535 x 1 (ImageMagick's own limits refuse to make one).
    const uint32_t width = 65535, rowBytes = (width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> bmp = {'B', 'M'};
    auto put = [&bmp](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    // 54 is 14 + 40: the pixels follow the two headers directly, as a 24-bit picture needs no
    // palette. The file has 54 + 196608 = 196662 bytes.
    put(54 + rowBytes, 4), put(0, 4), put(54, 4), put(40, 4), put(width, 4), put(1, 4), put(1, 2), put(24, 2);
    put(0, 4), put(rowBytes, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    // The cast keeps the low byte, so the values wrap round: 37 * 7 = 259 is stored as 3.
    for (uint32_t i = 0; i < rowBytes; ++i) bmp.push_back(static_cast<unsigned char>(i * 7));
    WriteBytes(dir.File("wide.bmp"), bmp);
    struct {
        const char* type;
        const char* said;
    } cases[] = {
        {"JPG", "Insufficient memory to save! (a JPG file holds pictures of at most 65500 pixels a side)"},
        {"PCX", "Image is corrupted! (a PCX file holds pictures of at most 65535 pixels a side, 65534 wide at 8 and "
                "24 bits per pixel)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::string output;
        EXPECT_EQ(Zelkconv(std::string("convert --to ") + c.type + " -y " + dir.File("wide.bmp") + " 2>&1", &output), "1");
        EXPECT_TRUE(Contains(output, c.said)) << output;
        EXPECT_TRUE(ReadBytes(dir.File(std::string("wide.") + c.type)).empty());
    }
}

TEST(Zelkconv, AFileGivenIsNeverReplacedAndAQuestionNamesTheFileOnDisk) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder dir;
    MakeSources(dir, im);
    ASSERT_EQ(RunCommand(im + " " + dir.File("src.ppm") + " -type Palette " + dir.File("photo.BMP")), 0);
    // The target of photo.BMP would be photo.JPG, which differs from this file only in case and so
    // counts as the same one.
    ASSERT_EQ(RunCommand("cp " + dir.File("b.jpg") + " " + dir.File("photo.jpg")), 0);
    const std::vector<unsigned char> original = ReadBytes(dir.File("photo.jpg"));
    // With two jobs photo.BMP and photo.jpg may fall to different processes, and the refusal must
    // be the same. In the second round a.JPG is there already and --yes replaces it.
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        std::string output;
        EXPECT_EQ(Zelkconv(std::string("convert --to JPG --yes --jobs ") + jobs + " " + dir.File("photo.BMP") + " " +
                               dir.File("photo.jpg") + " " + dir.File("a.bmp"),
                           &output),
                  "1");
        EXPECT_EQ(Lines(output), std::vector<std::string>{dir.File("photo.BMP") +
                                                          ": 'photo.jpg' was chosen for this conversion and was not "
                                                          "replaced."});
        EXPECT_EQ(ReadBytes(dir.File("photo.jpg")), original);
        EXPECT_EQ(Identify(dir.File("a.JPG")).substr(0, 4), "JPEG") << "the other files are converted";
    }

    std::string output;
    // photo.jpg is not among the files given here, so the program asks instead of refusing. The
    // end of input at /dev/null counts as no, and a declined overwrite leaves the status 0. The
    // question must name photo.jpg, as on disk, not photo.JPG.
    EXPECT_EQ(Zelkconv("convert --to JPG " + dir.File("photo.BMP") + " < /dev/null", &output), "0");
    EXPECT_TRUE(Contains(output, "'" + dir.File("photo.jpg") + "' exists.  Do you want to overwrite it? [y/n]"))
        << output;
    EXPECT_EQ(ReadBytes(dir.File("photo.jpg")), original);
}

// A read-only file is not replaced, with the program's message, by either command.
TEST(Zelkconv, LeavesAReadOnlyFileAsItIs) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder dir;
    MakeSources(dir, im);
    // Both commands aim at a.TGA: apply is given the name, convert forms it from a.bmp.
    const std::string commands[] = {"apply --yes --out " + dir.File("a.TGA") + " " + dir.File("b.jpg"),
                                    "convert --to TGA --yes " + dir.File("a.bmp")};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        WriteBytes(dir.File("a.TGA"), {'o', 'l', 'd'});
        ASSERT_EQ(chmod(dir.File("a.TGA").c_str(), 0444), 0);
        std::string output;
        EXPECT_EQ(Zelkconv(command + " 2>&1", &output), "1");
        EXPECT_TRUE(Contains(output, "Cannot create the file '")) << output;
        EXPECT_EQ(ReadBytes(dir.File("a.TGA")), (std::vector<unsigned char>{'o', 'l', 'd'}));
        // Made writable again because WriteBytes opens the same file in the next round.
        ASSERT_EQ(chmod(dir.File("a.TGA").c_str(), 0644), 0);
    }
}

namespace {

// The value of a field in one JSON line of zelkconv: a string's text, or the text of a
// number or null.
std::string Field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    size_t at = line.find(key);
    if (at == std::string::npos) return "<none>";
    at += key.size();
    // A number or null has no closing quote and ends before the next comma or brace: 12 in
    // {"milliseconds":12}.
    if (line[at] != '"') return line.substr(at, line.find_first_of(",}", at) - at);
    std::string text;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        // The backslash of an escape is stepped over, so an escaped quote joins the text instead
        // of ending it.
        if (line[at] == '\\') ++at;
        text += line[at] == 'n' && line[at - 1] == '\\' ? '\n' : line[at];
    }
    return text;
}

// A picture as it is written into a JPEG cut short: its first rows are there, the rest
// is missing.
void MakeCutShortJpeg(const std::string& im, const std::string& whole, const std::string& cut) {
    ASSERT_EQ(RunCommand(im + " -size 64x64 plasma: -quality 90 " + whole), 0);
    std::vector<unsigned char> bytes = ReadBytes(whole);
    // Half the file still holds the headers and tables at its start; without them there would be
    // no picture to convert, only a failure.
    bytes.resize(bytes.size() / 2);
    WriteBytes(cut, bytes);
}

}  // namespace

// zelkconv as a worker of GNU parallel: the names come down each worker's standard input
// in slices, every file gets one JSON line, every target is written once, and a worker
// that met a bad file ends with status 1.
TEST(Zelkconv, WorksUnderGnuParallel) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    REQUIRE_TOOL(parallel, "/usr/bin/parallel");
    TempFolder dir;
    ASSERT_EQ(RunCommand(im + " -size 3x2 xc:orange -type TrueColor " + dir.File("seed.bmp")), 0);
    const std::vector<unsigned char> picture = ReadBytes(dir.File("seed.bmp"));
    std::string list;
    std::set<std::string> bad;
    for (int i = 0; i < 500; ++i) {
        // Picks 13, 110, 207, 304, 401 and 498. These six lie 97 apart, so no slice of 20 names
        // holds two of them, and the count of failed workers at the end relies on that.
        const bool isBad = i % 97 == 13;
        const std::string name = dir.File("p" + std::to_string(i) + (isBad ? ".pcx" : ".bmp"));
        WriteBytes(name, isBad ? std::vector<unsigned char>(40, 1) : picture);
        if (isBad) bad.insert(name);
        list += name + "\n";
    }
    WriteBytes(dir.File("list"), std::vector<unsigned char>(list.begin(), list.end()));
    // parallel keeps its settings under HOME: the temporary folder, not the user's.
    std::string output;
    // -N 20 gives each worker 20 lines, so 500 names make 25 workers, four at a time. --jobs 1
    // keeps each worker to one process, and "< list" finds the file because of the cd before it.
    const int status = RunCommand("cd " + dir.path() + " && HOME=" + dir.path() + " TMPDIR=" + dir.path() + " " +
                                      parallel + " --will-cite --pipe -N 20 -j 4 --joblog " + dir.File("log") + " " +
                                      ZELKCONV + " convert --to TGA --yes --jobs 1 --json --files-from - < list",
                                  &output);
    // GNU parallel's own status tells of failed jobs, so 0 would mean that the bad files went
    // unnoticed.
    EXPECT_NE(status, 0);
    std::map<std::string, int> linesOfSource;
    std::set<std::string> targets;
    for (const std::string& line : Lines(output)) {
        if (line.empty()) continue;
        const std::string source = Field(line, "source");
        ++linesOfSource[source];
        EXPECT_EQ(Field(line, "result"), bad.count(source) ? "failed" : "converted") << line;
        if (!bad.count(source)) {
            // insert gives false when the name is already in the set, that is, when two lines
            // claim the same target.
            EXPECT_TRUE(targets.insert(Field(line, "target")).second) << line;
            // An 18-byte TGA header and 3 x 2 pixels of 3 bytes make 36 bytes; a file written in
            // part or twice over would differ.
            EXPECT_EQ(ReadBytes(Field(line, "target")).size(), 18u + 3 * 2 * 3) << line;
        }
    }
    // Together with the count of 1 for each source, this shows that no name was lost or handled
    // twice where the slices meet.
    EXPECT_EQ(linesOfSource.size(), 500u);
    for (const auto& [source, count] : linesOfSource) EXPECT_EQ(count, 1) << source;
    EXPECT_EQ(targets.size(), 500u - bad.size());
    // The job log: 25 workers, those with a bad file among their names ended with 1.
    std::vector<unsigned char> log = ReadBytes(dir.File("log"));
    std::map<std::string, int> workersByStatus;
    for (const std::string& line : Lines(std::string(log.begin(), log.end()))) {
        std::vector<std::string> columns;
        // Splits at tabs. The test is <=, not <, so that an empty last column counts as well:
        // "a\t" gives a and an empty text. Without a further tab, the line's end takes its place.
        for (size_t at = 0, tab; at <= line.size(); at = tab + 1) {
            tab = std::min(line.find('\t', at), line.size());
            columns.push_back(line.substr(at, tab - at));
        }
        // The seventh column of parallel's job log is the exit value; the line that begins with
        // Seq is the heading.
        if (columns.size() > 6 && columns[0] != "Seq") ++workersByStatus[columns[6]];
    }
    // Six bad files in six different slices: 19 workers end with 0 and 6 with 1.
    EXPECT_EQ(workersByStatus, (std::map<std::string, int>{{"0", 25 - static_cast<int>(bad.size())},
                                                           {"1", static_cast<int>(bad.size())}}));
}

// A list of names (NUL-separated here), a run that resumes, and a JPEG cut short.
TEST(Zelkconv, ResumesFromAListOfNames) {
    REQUIRE_TOOL(im, "/usr/bin/convert");
    TempFolder dir;
    MakeSources(dir, im);
    MakeCutShortJpeg(im, dir.File("whole.jpg"), dir.File("cut short.jpg"));
    // The separator is added as a single character; a string literal "\0" would count as empty and
    // add nothing.
    const std::string names = dir.File("a.bmp") + '\0' + dir.File("cut short.jpg") + '\0' + dir.File("c.pcx") + '\0';
    WriteBytes(dir.File("list"), std::vector<unsigned char>(names.begin(), names.end()));

    std::string output;
    EXPECT_EQ(Zelkconv("convert -t TGA -y --null --files-from " + dir.File("list") + " 2>&1", &output), "0");
    // This warning is the whole output, and the status is 0: a picture with rows missing is
    // reported but does not count as a failure.
    EXPECT_EQ(output, "warning: '" + dir.File("cut short.jpg") + "' is cut short: part of the picture is missing.\n");
    EXPECT_EQ(Identify(dir.File("cut short.TGA")).substr(0, 9), "TGA 64 64") << "it is converted all the same";

    // Again with --skip-existing: only the file changed since is converted.
    ASSERT_EQ(RunCommand("touch -d '1 hour ago' " + dir.File("a.TGA") + " && touch " + dir.File("c.pcx")), 0);
    EXPECT_EQ(Zelkconv("convert -t TGA -y --skip-existing --json --null --files-from " + dir.File("list") + " " +
                           dir.File("e.tif"),
                       &output),
              "0");
    const std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(lines.size(), 4u) << output;
    // e.tif comes first although it stands last on the command line: files named there go before
    // the names from the list.
    struct {
        std::string source, target, result, message;
    } expected[] = {
        {dir.File("e.tif"), dir.File("e.TGA"), "converted", ""},
        {dir.File("a.bmp"), dir.File("a.TGA"), "converted", ""},
        {dir.File("cut short.jpg"), dir.File("cut short.TGA"), "skipped",
         "'" + dir.File("cut short.TGA") + "' is newer than its source; it was kept."},
        {dir.File("c.pcx"), dir.File("c.TGA"), "converted", ""},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(Field(lines[i], "source"), expected[i].source);
        EXPECT_EQ(Field(lines[i], "target"), expected[i].target);
        EXPECT_EQ(Field(lines[i], "result"), expected[i].result);
        EXPECT_EQ(Field(lines[i], "message"), expected[i].message);
        // The time varies from run to run, so it need only be a number that is not negative.
        EXPECT_GE(std::stoi(Field(lines[i], "milliseconds")), 0);
    }

    // A file passed over has no target; a file that fails says why.
    WriteBytes(dir.File("bad.jpg"), {'x'});
    EXPECT_EQ(Zelkconv("convert -t TGA -y --json " + dir.File("d.tga") + " " + dir.File("bad.jpg"), &output), "1");
    ASSERT_EQ(Lines(output).size(), 2u) << output;
    const std::string passedOver = Lines(output)[0], failed = Lines(output)[1];
    // Compared as raw text, because Field would give the same for null and for the string "null".
    // The comparison stops before the milliseconds, which cannot be foreseen.
    EXPECT_EQ(passedOver.substr(0, passedOver.find(",\"milliseconds\":")),
              "{\"source\":\"" + dir.File("d.tga") + "\",\"target\":null,\"result\":\"skipped\",\"message\":\"\"");
    EXPECT_EQ(Field(failed, "result"), "failed");
    EXPECT_EQ(Field(failed, "message"), "'" + dir.File("bad.jpg") + "' is a bad JPG file. (premature end of JPEG file)");

    // A list that cannot be read is a usage error with status 2, unlike a picture that cannot be
    // read, which gives 1.
    struct {
        std::string args, said;
    } wrong[] = {
        {"convert -t BMP --null x.bmp", "zelkconv: --null needs --files-from"},
        {"convert -t BMP --files-from - < /dev/null",
         "zelkconv: --files-from - needs --yes or --no: standard input holds the names"},
        {"convert -t BMP -y --files-from " + dir.File("none"),
         "zelkconv: --files-from: cannot read '" + dir.File("none") + "' (No such file or directory)"},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.args);
        EXPECT_EQ(Zelkconv(w.args + " 2>&1", &output), "2");
        EXPECT_EQ(Lines(output)[0], w.said);
    }
    // An empty list is not the same as naming no file at all, which the test of option styles
    // expects to end with status 2.
    EXPECT_EQ(Zelkconv("convert -t BMP -y --files-from - < /dev/null 2>&1", &output), "0") << "an empty list is no error";
    EXPECT_EQ(output, "");
}
