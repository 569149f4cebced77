// The image core as the windows use it: type codes, slots, loading, saving, target names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "imaging/convertfile.h"
#include "imaging/graphictypes.h"
#include "imaging/loadgraphic.h"
#include "imaging/saveimage.h"
#include "imaging/slots.h"
#include "imaging/targetnames.h"
#include "platform/win/files.h"
#include "platform/win/windows.h"
#include "shell/globals.h"
#include "support.h"

namespace {

// A temporary folder mapped as drive D: and made the current folder, with fresh state.
class ImagingTest : public ::testing::Test {
protected:
    // `drives_` is built from `dir_.path()`, so `dir_` has to stay declared before it: members are
    // initialised in declaration order, whatever this list says.
    ImagingTest() : drives_("C=/;D=" + dir_.path()) {
        ResetSharedState();
        // With a null buffer getcwd allocates the text itself, so it is copied into `oldCwd_` and
        // then released with free.
        char* cwd = getcwd(nullptr, 0);
        oldCwd_ = cwd;
        free(cwd);
        EXPECT_EQ(chdir(dir_.path().c_str()), 0);
    }
    ~ImagingTest() override {
        // This body runs before the members are destroyed, so the process has already left the
        // temporary folder when `dir_` goes away.
        ResetSharedState();
        EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }
    std::string Host(const std::string& name) const { return dir_.File(name); }
    static std::string Win(const std::string& name) { return "D:\\" + name; }

    // A picture written by ImageMagick: `image` holds convert's arguments before the
    // output file, e.g. "-size 20x10 gradient:red-blue".
    void MakePicture(const std::string& image, const std::string& name) {
        // An ASSERT in a helper like this returns from the helper only. The calling test is marked
        // as failed but carries on with its next line.
        std::string im = ImageMagick();
        ASSERT_FALSE(im.empty()) << "ImageMagick is needed for this fixture";
        ASSERT_EQ(RunCommand(im + " " + image + " '" + Host(name) + "'"), 0) << image;
    }
    // Loads a picture into Image1 as the image window does, with the name set.
    void Load(const std::string& name) {
        // Starting from a non-empty text proves that a successful load clears the message, and
        // does not merely leave it alone.
        std::string message = "old message";
        LoadGraphic(Win(name), name, message);
        ASSERT_EQ(message, "");
        BackupImage();
        // SaveOver builds its target name from this field, so tests that save over a file depend
        // on it being set here.
        ImageDesc.szFileName = name;
    }
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> files, folders;
        win::ListFolder("D:\\", files, folders);
        // Sorted so that tests can compare the whole list, whatever order the folder is read in.
        std::sort(files.begin(), files.end());
        return files;
    }
    // Bits per pixel of a written file, as ImageMagick reads it.
    std::string Identify(const std::string& name, const std::string& format) {
        std::string out;
        // The format stands in single quotes so that its blanks and percent signs reach identify
        // unchanged. The exit status is not looked at; a failed run shows up as a text that
        // differs from the expected one.
        RunCommand(FindTool("/usr/bin/identify") + " -format '" + format + "' '" + Host(name) + "'", &out);
        return out;
    }

    TempFolder dir_;
    DriveTable drives_;
    std::string oldCwd_;
};

}  // namespace

// The comparison is case-sensitive and 4 doubles as the fallback: "jpg", "JPEG" and an empty
// extension all end there, which is why later tests find .jpeg files and names without an
// extension treated as TIF.
TEST(TypeCodes, FollowTheUpperCaseExtension) {
    struct {
        const char* extension;
        int code;
    } cases[] = {{"BMP", 0}, {"JPG", 1}, {"PCX", 2}, {"TGA", 3}, {"TIF", 4}, {"TIFF", 4},
                 {"JPEG", 4}, {"AVI", 4}, {"", 4}, {"jpg", 4}, {"BMPX", 4}};
    for (const auto& c : cases) EXPECT_EQ(GetExtCode(c.extension), c.code) << c.extension;
}

TEST_F(ImagingTest, InformationFillsOnlyTheRecordOfItsType) {
    // 100 colours do not fit in 4 bits, so the palette picture has to be written with 8 bits per
    // pixel.
    MakePicture("-size 20x10 -seed 1 plasma: -colors 100 -type Palette", "a.bmp");
    MakePicture("-size 7x5 xc:blue", "b.jpg");
    ASSERT_EQ(GetGraphicInfo("BMP", Win("a.bmp")), 0);
    ASSERT_EQ(GetGraphicInfo("JPG", Win("b.jpg")), 0);
    // The BMP record is checked after the JPG call, so a JPG call that wrote into it would show
    // here as 7 instead of 20.
    EXPECT_EQ(BmpInf.biWidth, 20);
    EXPECT_EQ(BmpInf.biHeight, 10);
    EXPECT_EQ(BmpInf.biBitCount, 8);
    EXPECT_EQ(JpgInf.width, 7);
    EXPECT_EQ(JpgInf.bitsPerPixel, 24);
    EXPECT_EQ(GetGraphicInfo("BMP", Win("missing.bmp")), IL_CANNOT_OPEN);
}

TEST_F(ImagingTest, FreeImageMemoryReleasesTheListedSlots) {
    // allocimage fills only the descriptor it is given; the matching flag byte is set by hand
    // after each call in this test.
    ASSERT_EQ(allocimage(&ImageEight, 4, 4, 8), 0);
    MemoryFlags[3] = 1;
    ASSERT_EQ(allocimage(&ImagePreview, 4, 4, 24), 0);
    MemoryFlags[2] = 1;
    // Slot numbers and flag bytes cross over here: slot 2 is ImageEight with flag byte 3, slot 3
    // is ImagePreview with flag byte 2. The -1 ends the list.
    FreeImageMemory({2, -1});
    EXPECT_EQ(MemoryFlags[3], 0);
    EXPECT_EQ(ImageEight.ibuff, nullptr);
    EXPECT_EQ(MemoryFlags[2], 1) << "slot 3 uses flag byte 2";

    ASSERT_EQ(allocimage(&Image1, 4, 4, 1), 0);
    MemoryFlags[0] = 1;
    // The leading 7 must not stop the walk, since slots 3 and 0 behind it still have to be
    // released. Slot 1 is empty at this point, and the 2 stands behind the end mark.
    FreeImageMemory({7, 3, 0, 1, -1, 2});
    EXPECT_EQ(MemoryFlags[0] + MemoryFlags[1] + MemoryFlags[2], 0);
    EXPECT_EQ(ImagePreview.ibuff, nullptr);
    FreeImageMemory({0, 1, -1});  // empty slots: nothing to release
    EXPECT_EQ(MemoryFlags[0], 0);
}

TEST_F(ImagingTest, AFailedSecondAllocationLeavesBothMainSlotsEmpty) {
    // The record is filled by hand and no x.bmp is ever created: the allocation takes its size and
    // depth from BmpInf, not from the file.
    BmpInf = {};
    BmpInf.biWidth = 30;
    BmpInf.biHeight = 20;
    BmpInf.biBitCount = 8;
    ASSERT_EQ(GetMemoryForImage("D:\\x.bmp", "BMP"), 0);
    EXPECT_EQ(MemoryFlags[0], 1);
    EXPECT_EQ(ImageDesc.iWidth, 30);
    BmpInf.biBitCount = 16;  // the library allocates 1, 4, 8 and 24 bits only
    // The first slot was filled by the call above and is released again when the second one fails,
    // so a caller has both slots or neither.
    EXPECT_EQ(GetMemoryForImage2("D:\\x.bmp", "BMP"), 1);
    EXPECT_EQ(MemoryFlags[0], 0);
    EXPECT_EQ(MemoryFlags[1], 0);
    EXPECT_EQ(Image1.ibuff, nullptr);
    // After a refusal ImageDesc holds the new numbers although no picture exists, so the flags,
    // not the description, tell whether a slot is filled.
    EXPECT_EQ(GetMemoryForImage("D:\\x.bmp", "BMP"), 1);
    EXPECT_EQ(ImageDesc.iBitsPerPixel, 16) << "the refused numbers are kept";
}

TEST_F(ImagingTest, LoadGraphicDescribesThePictureOrNamesTheFault) {
    MakePicture("-size 33x17 gradient:red-blue", "ok.bmp");
    std::vector<unsigned char> bmp = ReadBytes(Host("ok.bmp"));
    // A 24-bit row of 33 pixels takes 99 bytes, padded to 100, so 17 rows need 1700 bytes. Half
    // the file cannot hold them, although its header is whole.
    std::vector<unsigned char> cut(bmp.begin(), bmp.begin() + static_cast<long>(bmp.size() / 2));
    WriteBytes(Host("cut.bmp"), cut);
    MakePicture("-size 64x64 -seed 2 plasma:", "whole.jpg");
    std::vector<unsigned char> jpg = ReadBytes(Host("whole.jpg"));
    // Cut in its first row of blocks: the header reads, the pixels do not. The 64 bytes
    // of data left could hold its 192 blocks at two bits a block, the fewest a complete
    // coding takes, so the information does not refuse it.
    size_t scan = 2;
    while (scan + 1 < jpg.size() && !(jpg[scan] == 0xFF && jpg[scan + 1] == 0xDA)) ++scan;
    // The two bytes after the FF DA marker give the segment's length, high byte first, and count
    // themselves. With 00 0C the length is 12 and the coded data starts at scan + 14.
    const size_t scanData = scan + 2 + (size_t{jpg[scan + 2]} << 8 | jpg[scan + 3]);
    WriteBytes(Host("cut.jpg"), std::vector<unsigned char>(jpg.begin(), jpg.begin() + static_cast<long>(scanData + 64)));
    WriteBytes(Host("junk.bmp"), std::vector<unsigned char>(100, 'x'));
    MakePicture("-size 5x5 xc:red", "tga-inside.jpg");  // made as JPEG, then overwritten below
    WriteBytes(Host("tga-inside.jpg"), std::vector<unsigned char>(50, 0));
    MakePicture("-size 9x4 xc:green -compress None", "photo.tif");
    WriteBytes(Host("photo.jpeg"), ReadBytes(Host("photo.tif")));

    std::string message = "an earlier message";
    LoadGraphic(Win("ok.bmp"), "ok.bmp", message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(ImageDesc.iWidth, 33);
    EXPECT_EQ(ImageDesc.iHeight, 17);
    EXPECT_EQ(ImageDesc.iBitsPerPixel, 24);
    EXPECT_EQ(MemoryFlags[0] + MemoryFlags[1], 2);

    LoadGraphic(Win("photo.jpeg"), "photo.jpeg", message);
    EXPECT_EQ(message, "") << "a .jpeg file is read with the TIF functions";
    EXPECT_EQ(ImageDesc.iWidth, 9);

    // The information step comes before any allocation, so a file it refuses leaves the previous
    // picture's slots filled. Only cut.jpg gets past it: the slots are then taken for the new
    // picture, and both are released when decoding fails.
    struct {
        const char* name;
        const char* message;
        bool slotsKept;  // the information step failed, so the slots are as they were
    } failures[] = {
        {"missing.bmp", "Can't open 'missing.bmp'.", true},
        {"junk.bmp", "'junk.bmp' is a bad BMP file.", true},
        {"tga-inside.jpg", "'tga-inside.jpg' is a bad JPG file.", true},
        {"cut.bmp", "'cut.bmp' is a bad BMP file.", true},
        {"cut.jpg", "'cut.jpg' is a bad JPG file.", false},
        {"ok.bmp.tiff", "Can't open 'ok.bmp.tiff'.", true},
    };
    for (const auto& f : failures) {
        std::string before;
        // Each case starts from a good load with both flags at 1; otherwise a sum of 0 could not
        // be told from slots that were empty all along.
        LoadGraphic(Win("ok.bmp"), "ok.bmp", before);
        ASSERT_EQ(before, "");
        message.clear();
        LoadGraphic(Win(f.name), f.name, message);
        EXPECT_EQ(message, f.message);
        EXPECT_EQ(MemoryFlags[0] + MemoryFlags[1], f.slotsKept ? 2 : 0) << f.name;
    }
    // The path says which file is opened, while the separate name supplies both the format and the
    // text in the message.
    LoadGraphic(Win("junk.bmp"), "junk.tiff", message);
    EXPECT_EQ(message, "'junk.tiff' is a bad TIF file.") << "the name's extension picks the format";
}

// A picture decoded on a thread of its own is taken for the same file only, and then
// leaves the slots and the description as LoadGraphic's own decoding does; a file it
// could not decode gets LoadGraphic's own message.
TEST_F(ImagingTest, LoadGraphicTakesThePictureDecodedAheadOfTheSameFileOnly) {
    MakePicture("-size 33x17 gradient:red-blue", "ok.bmp");
    MakePicture("-size 40x30 -seed 3 plasma: -quality 90", "photo.jpg");
    MakePicture("-size 8x8 xc:blue -type Palette", "other.bmp");
    WriteBytes(Host("bad.jpg"), std::vector<unsigned char>(100, 7));
    // `taken` needs both the same file and a successful decoding: bad.jpg is opened under the name
    // it was started with, yet there is no picture to take.
    struct {
        const char* decodedAhead;
        const char* opened;
        bool taken;
    } cases[] = {
        {"ok.bmp", "ok.bmp", true},       {"photo.jpg", "photo.jpg", true},     {"other.bmp", "ok.bmp", false},
        {"bad.jpg", "bad.jpg", false},    {"missing.jpg", "missing.jpg", false},
    };
    // Returns a copy, because the slots are released before the second load. It spans whole rows
    // of `buffwidth` bytes, padding included, and is empty for an empty slot, so two failed loads
    // compare as equal.
    auto pixels = [] {
        const imgdes& img = SlotImage(kImage1);
        return img.ibuff ? std::vector<uint8_t>(img.ibuff, img.ibuff + size_t {img.buffwidth} * ImageHeight(&img))
                         : std::vector<uint8_t>();
    };
    for (const auto& c : cases) {
        ImageDesc = {};
        std::string expected;
        // The plain load comes first and sets the standard for message, pixels and description.
        LoadGraphic(Win(c.opened), c.opened, expected);
        const std::vector<uint8_t> expectedPixels = pixels();
        const ImageDescription expectedDesc = ImageDesc;
        // Slots and description are cleared between the two loads, so nothing left by the first
        // can pass for a result of the second.
        FreeImageMemory({kImage1, kImage2, kEndOfSlots});
        ImageDesc = {};

        PictureAhead ahead;
        ahead.Start(Win(c.decodedAhead), c.decodedAhead);
        std::string message = "an earlier message";
        // A negative start value serves as the mark: it becomes zero or more only when the picture
        // decoded ahead is used.
        double seconds = -2;
        LoadGraphic(Win(c.opened), c.opened, message, ahead, seconds);
        EXPECT_EQ(message, expected) << c.opened;
        EXPECT_EQ(seconds >= 0, c.taken) << c.decodedAhead << " for " << c.opened;
        EXPECT_EQ(pixels(), expectedPixels) << c.opened;
        EXPECT_EQ(ImageDesc.iWidth, expectedDesc.iWidth) << c.opened;
        EXPECT_EQ(ImageDesc.iHeight, expectedDesc.iHeight) << c.opened;
        EXPECT_EQ(ImageDesc.iBitsPerPixel, expectedDesc.iBitsPerPixel) << c.opened;
        EXPECT_EQ(MemoryFlags[0] + MemoryFlags[1], expected.empty() ? 2 : 0) << c.opened;
        imgdes left {};
        LoadNotes notes;
        // This holds for other.bmp as well: a picture that did not match the opened file is
        // dropped, not kept for a later load.
        EXPECT_FALSE(ahead.Take(Win(c.decodedAhead), left, notes, seconds)) << "nothing is left to take";
        FreeImageMemory({kImage1, kImage2, kEndOfSlots});
    }
}

TEST_F(ImagingTest, SaveImageKeepsDepthRulesPerFormat) {
    MakePicture("-size 40x30 plasma:red-blue -seed 3", "photo.bmp");
    MakePicture("-size 16x8 -seed 4 plasma: -colors 60 -type Palette", "pal.bmp");
    MessageBoxScript boxes;
    Load("photo.bmp");
    ASSERT_EQ(ImageDesc.iBitsPerPixel, 24);
    // All five names end in formats that get an 8-bit copy of a 24-bit picture; "tiff" and a
    // missing extension both count as TIF.
    for (const char* name : {"out.BMP", "out.PCX", "out.TIF", "out.tiff", "noext"}) {
        EXPECT_EQ(SaveImage(name, 97), IL_OK);
        EXPECT_EQ(Identify(name, "%w %h %[bit-depth] %r"), "40 30 8 PseudoClass sRGB ") << name;
        EXPECT_EQ(MemoryFlags[3], 0) << "the 8-bit copy is released";
    }
    EXPECT_EQ(Identify("out.tiff", "%m"), "TIFF");
    EXPECT_EQ(Identify("noext", "%m"), "TIFF");
    EXPECT_EQ(ImageDesc.iBitsPerPixel, 24) << "the picture stays 24-bit";
    EXPECT_EQ(ImageBits(&Image1), 24);
    // TGA and JPG are written from the 24-bit picture itself, and the second argument comes back
    // as the JPG quality.
    EXPECT_EQ(SaveImage("out.TGA", 97), IL_OK);
    EXPECT_EQ(SaveImage("out.JPG", 60), IL_OK);
    EXPECT_EQ(Identify("out.TGA", "%m %[channels]"), "TGA srgb");
    EXPECT_EQ(Identify("out.JPG", "%m %Q"), "JPEG 60");

    Load("pal.bmp");
    ASSERT_EQ(ImageDesc.iBitsPerPixel, 8);
    SaveImage("pal.PCX", 97);
    // The double blank is no slip: %r ends with a blank of its own, and the format adds another
    // before %k. Equal colour counts show that the palette picture lost no colours.
    EXPECT_EQ(Identify("pal.PCX", "%w %h %r %k"), "16 8 PseudoClass sRGB  " + Identify("pal.bmp", "%k"));
    // Each Expect queues the answer to one message box, and the closing check on `pending` shows
    // that every queued box did appear.
    boxes.Expect(IDOK);
    EXPECT_NE(SaveImage("pal.TGA", 97), IL_OK);
    EXPECT_EQ(boxes.texts().back(),
              "Zelk does not promote pictures to TGA format which have less than 24 bits/pixel.");
    EXPECT_EQ(boxes.boxes().back().flags, unsigned(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_FALSE(win::FileExists("D:\\pal.TGA"));
    SaveImage("pal.JPG", 97);
    EXPECT_TRUE(win::FileExists("D:\\pal.JPG")) << "an 8-bit picture is written as JPG too";

    boxes.Expect(IDOK);
    EXPECT_EQ(SaveImage("D:\\no such folder\\x.BMP", 97), IL_CANNOT_CREATE);
    EXPECT_EQ(boxes.texts().back(), "Cannot create the file 'D:\\no such folder\\x.BMP'.");
    EXPECT_EQ(boxes.pending(), 0u);
}

// A deeper picture whose 8-bit copy cannot get its memory is not written, and the save
// says so instead of passing for done.
TEST_F(ImagingTest, AReductionWithoutMemoryIsReportedAndWritesNothing) {
    MakePicture("-size 20x10 gradient:red-blue", "deep.bmp");
    Load("deep.bmp");
    // The reduction sizes its copy from ImageDesc, not from Image1, which stays 20 x 10. At one
    // byte per pixel this asks for 40,000,000,000 bytes.
    ImageDesc.iWidth = ImageDesc.iHeight = 200000;  // an 8-bit copy past any allocation limit
    for (const char* name : {"copy.BMP", "copy.PCX", "copy.TIF"}) {
        SCOPED_TRACE(name);
        MessageBoxScript boxes;
        boxes.Expect(IDOK);
        EXPECT_EQ(SaveImage(name, 97), IL_NO_MEMORY);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Insufficient memory to save!"});
        EXPECT_FALSE(win::FileExists(Win(name)));
        EXPECT_EQ(MemoryFlags[3], 0);
    }
}

TEST_F(ImagingTest, ReductionsMakeAnEightBitCopyOnly) {
    MakePicture("-size 25x9 gradient:yellow-navy", "g.bmp");
    Load("g.bmp");
    // The reductions return 1 for success and 0 for failure, the reverse of GetMemoryForImage.
    ASSERT_EQ(Reduce_24to8(), 1);
    EXPECT_EQ(MemoryFlags[3], 1);
    EXPECT_EQ(ImageBits(&ImageEight), 8);
    EXPECT_EQ(ImageWidth(&ImageEight), 25);
    ASSERT_EQ(ReduceToGray(), 1);
    // In the grey copy a palette index equals its grey level, so entry 200 is level 200.
    EXPECT_EQ(ImageEight.palette[200].rgbRed, 200);
    EXPECT_EQ(ImageBits(&Image1), 24);
    FreeImageMemory({2, -1});
    ImageDesc.iWidth = 0;  // a description that matches no picture: nothing is kept
    EXPECT_EQ(Reduce_24to8(), 0);
    EXPECT_EQ(MemoryFlags[3], 0);
}

TEST(TargetNames, StemEndsAtTheFirstPoint) {
    struct {
        const char* source;
        const char* stem;
    } cases[] = {{"beach.jpg", "beach"}, {"my.holiday.bmp", "my"}, {"scan", "scan"}, {".hidden", ""}};
    for (const auto& c : cases) {
        // The old text shows that the stem is replaced even when the result is empty, as for
        // ".hidden".
        std::string stem = "old";
        GetPrefix(c.source, stem);
        EXPECT_EQ(stem, c.stem) << c.source;
    }
}

TEST_F(ImagingTest, SaveOverAsksBeforeReplacingAndNeverLosesTheOldFile) {
    MakePicture("-size 12x6 xc:orange", "my.holiday.bmp");
    Load("my.holiday.bmp");
    int refreshed = 0;
    // The callback holds a reference to the local `refreshed`, so it is taken out again at the end
    // of the test.
    SetFileListRefresher([&] { ++refreshed; });
    MessageBoxScript boxes;

    // The count starts above zero so that its reset by a successful save can be seen. No box is
    // scripted because my.JPG does not exist yet.
    giEditFlag = 3;
    SaveOver("JPG", 80);
    EXPECT_EQ(Identify("my.JPG", "%w %Q"), "12 80");
    EXPECT_EQ(giEditFlag, 0);
    EXPECT_EQ(refreshed, 1);

    // No: the file and the edit count stay.
    std::vector<unsigned char> before = ReadBytes(Host("my.JPG"));
    giEditFlag = 2;
    boxes.Expect(IDNO);
    SaveOver("JPG", 100);
    EXPECT_EQ(boxes.texts().back(), "'my.JPG' exists.  Do you want to overwrite it?");
    EXPECT_EQ(boxes.boxes().back().flags, unsigned(MB_YESNO));
    EXPECT_EQ(ReadBytes(Host("my.JPG")), before);
    EXPECT_EQ(giEditFlag, 2);
    EXPECT_EQ(refreshed, 1);

    // Yes: replaced by the picture in memory.
    boxes.Expect(IDYES);
    SaveOver("JPG", 100);
    EXPECT_EQ(Identify("my.JPG", "%Q"), "100");

    // A second check of a file the user agreed to replace does not ask again, until the
    // file has been replaced.
    boxes.Expect(IDYES);
    // 0 means go ahead and 1 means keep the file. One Yes is queued for two checks, so a second
    // question would find no answer waiting.
    EXPECT_EQ(CheckForExisting("my.JPG"), 0);
    EXPECT_EQ(CheckForExisting("my.JPG"), 0);
    SaveImage("my.JPG", 70);
    boxes.Expect(IDNO);
    EXPECT_EQ(CheckForExisting("my.JPG"), 1);
    EXPECT_EQ(boxes.pending(), 0u);

    // Yes, then a write that fails as on a full disk: the old file is still there, no
    // temporary file is left.
    before = ReadBytes(Host("my.JPG"));
    // Two boxes are due: the question about overwriting, then the report of the failed write.
    boxes.Expect(IDYES).Expect(IDOK);
    {
        // The limit ends with this block, so the pictures made further down are written without
        // it.
        FileSizeLimit full(100);
        SaveOver("JPG", 90);
    }
    EXPECT_EQ(boxes.texts().back(), "Your hard drive is full.  Please clear off some space and try again.");
    EXPECT_EQ(ReadBytes(Host("my.JPG")), before);
    EXPECT_EQ(FolderNames(), (std::vector<std::string> {"my.JPG", "my.holiday.bmp"}));

    ImageDesc.szFileName = ".hidden";
    MakePicture("-size 3x3 xc:red", "dummy.bmp");
    Load("dummy.bmp");
    // Load has just set the name to dummy.bmp, so it is changed afterwards. The stem of ".hidden"
    // is empty, which makes the target plain ".TIF".
    ImageDesc.szFileName = ".hidden";
    SaveOver("TIF", 0);
    EXPECT_TRUE(win::FileExists("D:\\.TIF"));
    SetFileListRefresher(nullptr);
}

TEST_F(ImagingTest, ATargetThatDiffersOnlyInCaseIsAskedForByItsNameOnDiskAndNeverReplacedWhenChosen) {
    MakePicture("-size 12x6 xc:orange", "photo.jpg");
    MakePicture("-size 5x5 xc:blue", "photo.bmp");
    const std::vector<unsigned char> original = ReadBytes(Host("photo.bmp"));
    MessageBoxScript boxes;
    std::string message, notice;

    // photo.bmp chosen with photo.jpg: photo.jpg's target photo.BMP is that file.
    ConvertGraphicFile("D:\\", "photo.jpg", "BMP", 80, ConversionSources({Win("photo.jpg"), Win("PHOTO.BMP")}),
                       message, notice);
    EXPECT_EQ(message, "'photo.bmp' was chosen for this conversion and was not replaced.");
    EXPECT_TRUE(boxes.boxes().empty()) << "nothing is asked about a file that is kept in any case";
    EXPECT_EQ(ReadBytes(Host("photo.bmp")), original);

    boxes.Expect(IDYES);
    // This time photo.bmp is not among the chosen files, so it may be replaced once the user
    // agrees.
    ConvertGraphicFile("D:\\", "photo.jpg", "BMP", 80, ConversionSources({Win("photo.jpg")}), message, notice);
    EXPECT_EQ(message, "");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"'D:\\photo.bmp' exists.  Do you want to overwrite it?"});
    // The target photo.BMP went into the existing photo.bmp; no second file differing only in case
    // appears beside it.
    EXPECT_EQ(FolderNames(), (std::vector<std::string> {"photo.bmp", "photo.jpg"}));
    // 12 is the width of photo.jpg; the old photo.bmp was 5 wide.
    EXPECT_EQ(Identify("photo.bmp", "%w"), "12");
}
