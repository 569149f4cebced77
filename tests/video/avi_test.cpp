#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>

#include "imaging/saveimage.h"
#include "imaging/slots.h"
#include "modal.h"
#include "movies.h"
#include "platform/forms/application.h"
#include "platform/imagelib/display/qimage.h"
#include "platform/win/files.h"
#include "platform/win/gdi.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "app/startup.h"
#include "support.h"
#include "video/frmAvi.h"

namespace {

// The windows as start-up makes them, over a drive C: of movies that is the current folder,
// with the metrics of the player's own layout example.
class AviPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = getcwd(nullptr, 0);
        drives_.emplace("C=" + folder_.path());
        ASSERT_EQ(chdir(folder_.path().c_str()), 0);
        ResetSharedState();
        Application->Initialize();
        CreateForms();
        giBorderWidth = 2;
        giBorderHeight = 2;
        giTitleHeight = 18;
        giBitsPerPixel = 24;
    }
    void TearDown() override {
        Application->DestroyForms();
        if (chdir(saved_) != 0) ADD_FAILURE() << "cannot return to " << saved_;
        free(saved_);
    }

    // Makes the movie and opens the player on it as the browser does; `whileShown` runs
    // in the shown window, which Escape then closes.
    void Play(const std::string& name, const MovieRecipe& recipe, const std::function<void()>& whileShown) {
        ASSERT_EQ(MakeMovie(folder_.File(name), recipe), "");
        PlayExisting(name, whileShown);
    }
    void PlayExisting(const std::string& name, const std::function<void()>& whileShown) {
        gszGraphicFile = "C:\\" + name;
        frmAvi->media1->FileName = gszGraphicFile;
        frmAvi->media1->Display = frmAvi;
        WhenModalShown([&](QWidget*) {
            WhenOpened([&] {
                whileShown();
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frmAvi, Qt::Key_Escape);
            });
        });
        frmAvi->ShowModal();
    }
    // The window shows while its movie opens: runs `action` once the opening has ended,
    // which the frame count in the caption shows (the player is ready a little before).
    static void WhenOpened(const std::function<void()>& action) {
        const std::string caption = frmAvi->Caption();
        const bool counted = caption.size() > 8 && caption.compare(caption.size() - 8, 8, " frames)") == 0;
        if (frmAvi->media1->Mode() != mpNotReady && counted) action();
        else QTimer::singleShot(5, [action] { WhenOpened(action); });
    }

    TempFolder folder_;
    std::optional<DriveTable> drives_;
    char* saved_ = nullptr;
};

TEST_F(AviPlayer, WindowIsSizedToTheMovieAndCaptionedWithItsFrameCount) {
    REQUIRE_FFMPEG();
    MessageBoxScript boxes;
    Watchdog watchdog(20000);
    struct Case {
        std::string size;
        int frames, width, height, barTop;
    };
    // A movie narrower than the bar makes the window the bar's width + 20.
    for (const Case& c : {Case{"320x240", 150, 334, 342, 260}, Case{"64x48", 5, 217, 150, 68}}) {
        Play("clip.avi", {"-c:v mjpeg", c.frames, c.size}, [&] {
            EXPECT_EQ(frmAvi->Width(), c.width) << c.size;
            EXPECT_EQ(frmAvi->Height(), c.height) << c.size;
            EXPECT_EQ(frmAvi->Left(), (Screen->Width() - c.width) / 2) << "centred at the movie's size";
            EXPECT_EQ(frmAvi->Top(), (Screen->Height() - c.height) / 2) << "centred at the movie's size";
            EXPECT_EQ(frmAvi->media1->Left(), 6);
            EXPECT_EQ(frmAvi->media1->Top(), c.barTop);
            EXPECT_EQ(frmAvi->lblFrame->Left(), 209);
            EXPECT_EQ(frmAvi->lblFrame->Top(), c.barTop);
            EXPECT_EQ(frmAvi->Caption(),
                      "Zelk For Windows 3.01 AVI Player: clip.avi (" + std::to_string(c.frames) + " frames)");
        });
    }
}

// A movie larger than the screen's work area is shown scaled down, keeping its proportions,
// in a window on the work area with its buttons and counter; a saved frame is the movie's
// own picture at its full size.
TEST_F(AviPlayer, AMovieLargerThanTheScreenIsShownScaledDownAndSavedAtItsSize) {
    REQUIRE_FFMPEG();
    MessageBoxScript boxes;
    Watchdog watchdog(60000);
    const int workLeft = Screen->WorkAreaLeft(), workTop = Screen->WorkAreaTop();
    const int workRight = workLeft + Screen->WorkAreaWidth(), workBottom = workTop + Screen->WorkAreaHeight();
    ASSERT_GT(Screen->WorkAreaWidth(), 0);
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{4000, 3000}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        frmAvi->SetBounds(workRight - 100, workBottom - 100, 300, 300);  // where a last window was left
        Play("big.avi", {"-c:v mjpeg", 2, size}, [&] {
            EXPECT_GE(frmAvi->Left(), workLeft);
            EXPECT_GE(frmAvi->Top(), workTop);
            EXPECT_LE(frmAvi->Left() + frmAvi->Width(), workRight);
            EXPECT_LE(frmAvi->Top() + frmAvi->Height(), workBottom);
            const TRect shown = frmAvi->media1->ShownRect();
            EXPECT_LT(shown.Right, width);
            EXPECT_NEAR(static_cast<double>(shown.Right) / shown.Bottom, static_cast<double>(width) / height, 0.01);
            EXPECT_EQ(frmAvi->media1->Top(), shown.Bottom + 20);
            EXPECT_LE(frmAvi->media1->Top() + frmAvi->media1->Height(), frmAvi->ClientHeight());
            EXPECT_LE(frmAvi->lblFrame->Left(), frmAvi->ClientWidth() - 20) << "the counter can be read";
            EXPECT_EQ(frmAvi->media1->DisplayRect().Right, width);
            frmAvi->media1->Previous();
            boxes.Expect(IDOK);
            frmAvi->mnuSaveFrameBMP->Click();
        });
        const std::vector<QImage> expected = FfmpegFrames(folder_.File("big.avi"), width, height);
        ASSERT_EQ(expected.size(), 2u);
        ASSERT_EQ(allocimage(&Image1, width, height, 24), IL_OK);
        MemoryFlags[0] = 1;
        ASSERT_EQ(QImageToImage(expected[0], &Image1), IL_OK);
        SaveImage("expected.bmp", 97);
        FreeImageMemory({0, -1});
        EXPECT_EQ(ReadBytes(folder_.File("big_0.bmp")), ReadBytes(folder_.File("expected.bmp")));
    }
}

// While a movie opens the window is shown, goes on taking messages, and closes on Escape.
// The movie here is a pipe whose writer sends nothing until the window has closed.
TEST_F(AviPlayer, TheWindowTakesMessagesAndClosesWhileItsMovieOpens) {
    Watchdog watchdog(20000);
    MessageBoxScript boxes;
    const std::string pipe = folder_.File("slow.avi");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    gszGraphicFile = "C:\\slow.avi";
    frmAvi->media1->FileName = gszGraphicFile;
    frmAvi->media1->Display = frmAvi;
    WhenModalShown([&](QWidget*) {
        int writer = -1;  // opens once the opening thread reads the pipe
        ASSERT_TRUE(WaitUntil([&] { return (writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
        EXPECT_EQ(frmAvi->media1->Mode(), mpNotReady);
        EXPECT_EQ(frmAvi->Caption(), "Zelk For Windows 3.01 AVI Player: slow.avi");
        QTest::keyClick(frmAvi, Qt::Key_Escape);
        close(writer);  // the opening thread reads the end of the file
    });
    frmAvi->ShowModal();
    EXPECT_FALSE(frmAvi->isVisible());
    EXPECT_EQ(frmAvi->media1->Mode(), mpNotReady);
    EXPECT_TRUE(boxes.boxes().empty());
}

// Escape closes the window and the device; the next movie starts playing from its start,
// and the counter follows the position.
TEST_F(AviPlayer, EscapeClosesAndTheNextMovieStartsPlayingFromItsBeginning) {
    REQUIRE_FFMPEG();
    MessageBoxScript boxes;
    Watchdog watchdog(40000);
    EXPECT_FALSE(frmAvi->Timer1->Enabled()) << "the counter's timer waits for the window";
    // A generous wait: on a loaded machine the first frames may come late.
    Play("first.avi", {"-c:v mjpeg", 20, "96x64", 5}, [] {
        EXPECT_EQ(frmAvi->media1->Mode(), mpPlaying);
        EXPECT_TRUE(WaitUntil(
            [] {
                const int position = frmAvi->media1->Position();
                return position > 0 && frmAvi->lblFrame->Caption() == std::to_string(position);
            },
            15000));
    });
    EXPECT_FALSE(frmAvi->isVisible());
    EXPECT_EQ(frmAvi->media1->Mode(), mpNotReady);
    EXPECT_TRUE(WaitUntil([] { return !frmAvi->Timer1->Enabled(); }, 1000)) << "the closed player stays idle";
    Play("second.avi", {"-c:v mjpeg", 20, "96x64", 2}, [] {
        EXPECT_EQ(frmAvi->media1->Mode(), mpPlaying);
        EXPECT_LT(frmAvi->media1->Position(), 5);
    });
    EXPECT_TRUE(boxes.boxes().empty());
}

// While playing the save commands do nothing; after Pause the frame shown is saved.
TEST_F(AviPlayer, SaveCommandsWaitForPauseThenSaveTheFrameShown) {
    REQUIRE_FFMPEG();
    MessageBoxScript boxes;
    Watchdog watchdog(20000);
    Play("clip.avi", {"-c:v mjpeg", 90, "96x64", 15}, [&] {
        ASSERT_EQ(frmAvi->media1->Mode(), mpPlaying);
        frmAvi->mnuSaveFrameBMP->Click();
        frmAvi->mnuSaveAllFramesBMP->Click();
        frmAvi->mnuSaveThisFrameJPG->Click();
        frmAvi->mnuSaveAllFramesJPG->Click();
        EXPECT_TRUE(boxes.boxes().empty());
        WaitUntil([] { return frmAvi->media1->Position() >= 3; });
        frmAvi->media1->Pause();
        const std::string frame = std::to_string(frmAvi->media1->Position());
        boxes.Expect(IDOK).Expect(IDOK);
        frmAvi->mnuSaveFrameBMP->Click();
        frmAvi->mnuSaveThisFrameJPG->Click();
        EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Saved frame " + frame + "!", "Saved frame " + frame + "!"}));
        int jpgInfo = 0;
        JpgInfo info{};
        jpgInfo = jpeginfo(("clip_" + frame + ".jpg").c_str(), &info);
        EXPECT_EQ(jpgInfo, IL_OK);
        EXPECT_EQ(info.width, 96);
        BmpInfo bmp{};
        EXPECT_EQ(bmpinfo(("clip_" + frame + ".bmp").c_str(), &bmp), IL_OK);
        EXPECT_EQ(bmp.biWidth, 96);

        // A frame that cannot be written is reported, never announced as saved.
        std::remove(("clip_" + frame + ".bmp").c_str());
        boxes.Expect(IDOK);
        {
            FileSizeLimit disk(100);
            frmAvi->mnuSaveFrameBMP->Click();
        }
        EXPECT_EQ(boxes.texts().back(), "Your hard drive is full.  Please clear off some space and try again.");
        EXPECT_EQ(boxes.texts().size(), 3u);
        EXPECT_FALSE(win::FileExists("C:\\clip_" + frame + ".bmp"));
    });
}

// Each exported frame file, BMP or JPG, is what the saving step makes of ffmpeg's own
// frame; the export asks first and returns to the frame shown before.
TEST_F(AviPlayer, ExportWritesEveryFrameAsFfmpegDecodesIt) {
    REQUIRE_FFMPEG();
    Watchdog watchdog(30000);
    struct Command {
        TMenuItem* TfrmAvi::*item;
        const char* extension;
        const char* question;
    };
    const Command commands[] = {
        {&TfrmAvi::mnuSaveAllFramesBMP, "bmp",
         "This will create 12 files, take up approximately 221K bytes on your hard drive and probably take quite a "
         "while.  Are you sure you want to do this?"},
        {&TfrmAvi::mnuSaveAllFramesJPG, "jpg",
         "This will create 12 files, could take up approximately 122K bytes on your hard drive and probably take "
         "quite a while.  Are you sure you want to do this?"},
    };
    for (const char* codec : {"-c:v mjpeg", "-c:v mpeg4 -vtag xvid -bf 2 -g 5"}) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(codec) + " to " + command.extension);
            MessageBoxScript boxes;
            boxes.Expect(IDYES).Expect(IDOK);
            Play("my.clip.avi", {codec, 12}, [&] {
                frmAvi->media1->SetPosition(4);
                (frmAvi->*command.item)->Click();
                EXPECT_EQ(frmAvi->media1->Position(), 4);
            });
            ASSERT_EQ(boxes.texts().size(), 2u);
            EXPECT_EQ(boxes.texts()[0], command.question);
            EXPECT_EQ(boxes.texts()[1], "Saved all frames to disk!");
            EXPECT_FALSE(SlotHeld(kImage1)) << "the picture kept from frame to frame is released with the export";

            const std::vector<QImage> expected = FfmpegFrames(folder_.File("my.clip.avi"), 96, 64);
            ASSERT_EQ(expected.size(), 12u);
            const std::string extension = command.extension;
            for (int n = 0; n < 12; ++n) {
                ASSERT_EQ(allocimage(&Image1, 96, 64, 24), IL_OK);
                MemoryFlags[0] = 1;
                ASSERT_EQ(QImageToImage(expected[n], &Image1), IL_OK);
                SaveImage("expected." + extension, 97);
                freeimage(&Image1);
                MemoryFlags[0] = 0;
                EXPECT_EQ(ReadBytes(folder_.File("my_" + std::to_string(n) + "." + extension)),
                          ReadBytes(folder_.File("expected." + extension)))
                    << "frame " << n;
            }
            EXPECT_NE(access(folder_.File("my_12." + extension).c_str(), F_OK), 0);
            EXPECT_EQ(win::LiveGdiObjects(), 0) << "the capture leaves no drawing objects behind";
        }
    }
}

// Frames are written beside the decoding, yet a frame that cannot be written is reported
// in its turn, once, and the export goes on with the next; nothing is left half-written.
TEST_F(AviPlayer, ExportReportsEachFrameThatCannotBeWrittenInFrameOrderAndGoesOn) {
    REQUIRE_FFMPEG();
    Watchdog watchdog(30000);
    ASSERT_EQ(mkdir(folder_.File("clip_2.bmp").c_str(), 0755), 0);
    WriteBytes(folder_.File("clip_8.bmp"), {'o', 'l', 'd'});
    ASSERT_EQ(chmod(folder_.File("clip_8.bmp").c_str(), 0444), 0);
    MessageBoxScript boxes;
    boxes.Expect(IDYES).Expect(IDOK).Expect(IDOK).Expect(IDOK);
    Play("clip.avi", {"-c:v mjpeg", 9}, [] {
        frmAvi->media1->Stop();
        frmAvi->mnuSaveAllFramesBMP->Click();
    });
    ASSERT_EQ(boxes.texts().size(), 4u);
    EXPECT_EQ(boxes.texts()[1], "Cannot create the file 'clip_2.bmp'.");
    EXPECT_EQ(boxes.texts()[2], "Cannot create the file 'clip_8.bmp'.");
    EXPECT_EQ(boxes.texts()[3], "Saved all frames to disk!");
    for (int n : {0, 1, 3, 4, 5, 6, 7}) {
        BmpInfo info{};
        EXPECT_EQ(bmpinfo(("clip_" + std::to_string(n) + ".bmp").c_str(), &info), IL_OK) << "frame " << n;
    }
    EXPECT_EQ(ReadBytes(folder_.File("clip_8.bmp")), (std::vector<unsigned char>{'o', 'l', 'd'}));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.path())) ++files;
    EXPECT_EQ(files, 10u) << "the movie, the folder and the old file in the way, the 7 frames, and no temporary file";
    EXPECT_FALSE(SlotHeld(kImage1));
    EXPECT_FALSE(SlotHeld(kImageEight));
}

TEST_F(AviPlayer, AnsweringNoToTheEstimateSavesNothing) {
    REQUIRE_FFMPEG();
    Watchdog watchdog(20000);
    MessageBoxScript boxes;
    boxes.Expect(IDNO);
    Play("clip.avi", {"-c:v mjpeg", 6}, [] {
        frmAvi->media1->Stop();
        frmAvi->mnuSaveAllFramesJPG->Click();
    });
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_NE(boxes.texts()[0].find("This will create 6 files, could take up approximately 61K bytes"),
              std::string::npos);
    EXPECT_NE(access(folder_.File("clip_0.jpg").c_str(), F_OK), 0);
}

TEST_F(AviPlayer, AMovieThatCannotBePlayedIsNamedAndThePlayerStaysClosed) {
    Watchdog watchdog(10000);
    MessageBoxScript boxes;
    boxes.Expect(IDOK);
    WriteBytes(folder_.File("damaged.avi"), std::vector<unsigned char>(500, 0x41));
    gszGraphicFile = "C:\\damaged.avi";
    frmAvi->media1->FileName = gszGraphicFile;
    frmAvi->media1->Display = frmAvi;
    frmAvi->ShowModal();
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0].rfind("Cannot play damaged.avi: ", 0), 0u) << boxes.texts()[0];
    EXPECT_FALSE(frmAvi->isVisible());
    EXPECT_EQ(frmAvi->media1->Mode(), mpNotReady);
}

TEST(ExportEstimate, BytesPerPixelFromTheDisplayDepthIn64Bits) {
    struct Case {
        int width, height, length, bits, divisor;
        int64_t estimate;
    };
    const Case cases[] = {
        {320, 240, 149, 24, 1000, 34560},  {320, 240, 149, 24, 1800, 19200}, {320, 240, 149, 16, 1000, 34560},
        {320, 240, 149, 8, 1000, 11520},   {320, 240, 149, 4, 1000, 0},
        {1280, 720, 9999, 24, 1000, 27648000},  // the product passes 2^31
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportEstimate(c.width, c.height, c.length, c.bits, c.divisor), c.estimate)
            << c.width << "x" << c.height << " " << c.bits << " bits";
}

TEST(FrameFileBase, TheBareNameUpToItsFirstPoint) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\MOVIES\\clip.avi", "clip"}, {"C:\\my.clip.avi", "my"}, {"C:\\A\\noext", "noext"}, {"clip.avi", "clip"}};
    for (const auto& [path, base] : cases) {
        std::string out;
        FrameFileBase(path, out);
        EXPECT_EQ(out, base) << path;
    }
}

}  // namespace
