/*
 * Drives the main window over temporary host folders mapped as drives C:, D: and E:, and checks
 * what each action leaves behind. The fixture lays out the folders, the drive table and the
 * current folder first, because start-up reads all of them. A test then makes the windows, clicks,
 * types or calls a shell function, and compares the shared gc, gi, gl and gsz globals, the message
 * boxes and the files on disk. Those globals and the current folder belong to the whole process,
 * so they are set afresh for each test. Replies to message boxes are queued with Expect before the
 * action that raises them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "browser/frmMain.h"
#include "modal.h"
#include "movies.h"
#include "platform/forms/application.h"
#include "platform/win/files.h"
#include "printing/frmPrint.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "shell/options.h"
#include "slideshow/frmBlack.h"
#include "support.h"
#include "video/frmAvi.h"
#include "viewer/frmAmount.h"
#include "viewer/frmImage.h"
#include "viewer/frmResize.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Drives C: (the start-up folder C:\START with two pictures, and C:\PICS), D: (one
// film) and E: (a folder that does not exist). The windows are made as start-up makes them.
class Browser : public ::testing::Test {
protected:
    // The current folder has to be START before any window is made, since start-up takes
    // gszZelkPath and the options file from there. The two pictures hold 1000 and 234 bytes, the
    // 1,234 that later tests expect as the folder's size. With a null buffer getcwd allocates the
    // string itself, and TearDown frees it.
    void SetUp() override {
        saved_ = getcwd(nullptr, 0);
        mkdir(c_.File("START").c_str(), 0755);
        mkdir(c_.File("PICS").c_str(), 0755);
        WriteBytes(c_.File("START/a.bmp"), Bytes(1000, 1));
        WriteBytes(c_.File("START/b.jpg"), Bytes(234, 2));
        WriteBytes(c_.File("PICS/beach.jpg"), Bytes(10, 3));
        WriteBytes(d_.File("film.avi"), Bytes(50, 4));
        drives_.emplace("C=" + c_.path() + ";D=" + d_.path() + ";E=" + c_.path() + "/missing");
        ASSERT_EQ(chdir(c_.File("START").c_str()), 0);
        ResetSharedState();
    }

    // The windows go first, while the drives they list still exist. The process then leaves the
    // temporary folder before the members, and the folder with them, are destroyed. Tests that
    // rebuild the windows have already destroyed them once, so this can be a second call with no
    // forms left.
    void TearDown() override {
        Application->DestroyForms();
        if (chdir(saved_) != 0) ADD_FAILURE() << "cannot return to " << saved_;
        free(saved_);
    }

    // Makes the windows without showing them, for the test in which the message loop itself has to
    // show the main window.
    void StartApplication() {
        Application->Initialize();
        CreateForms();
    }

    // Start-up as far as the main window's show event.
    void Start() {
        StartApplication();
        frmMain->Show();
    }

    // The host's path of the options file, so that a test can prepare or read the bytes without
    // going through the program's drive names.
    std::string Options() const { return c_.File("START/zelk30.opt"); }

    // Returns the file list's hint as it stands after a mouse move with no button down. sendEvent
    // delivers the move before it returns, so the hint is read after the list has handled it.
    std::string Hint() {
        QWidget* viewport = frmMain->filelist1->viewport();
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        return frmMain->filelist1->Hint();
    }

    // Members are destroyed in reverse order, so the drive table goes before the folders it points
    // to. It is optional because its text needs the folders' paths and is put together in SetUp.
    TempFolder c_, d_;
    std::optional<DriveTable> drives_;
    char* saved_ = nullptr;
};

// A file that exists but is too short gives 255 for each byte it lacks: the single byte 0 gives
// verify 0 and preview 255, and shutdown writes back 0, 255. Of ten bytes the first two count, and
// the file is cut to those two. Only a missing file brings the defaults 1, 0.
TEST_F(Browser, OptionsFileAtStartUpAndShutdown) {
    struct Case {
        const char* what;
        std::optional<Bytes> file;
        unsigned char verify, preview;
        Bytes written;
    } cases[] = {
        {"missing", std::nullopt, 1, 0, {1, 0}},
        {"empty", Bytes{}, 255, 255, {255, 255}},
        {"one byte 0", Bytes{0}, 0, 255, {0, 255}},
        {"ten bytes", Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass is a complete run of the program, so the globals, the current folder and the
        // options file left by the pass before must not reach it.
        ResetSharedState();
        ASSERT_EQ(chdir(c_.File("START").c_str()), 0);
        unlink(Options().c_str());
        if (c.file) WriteBytes(Options(), *c.file);
        Start();
        if (!c.file) {
            EXPECT_EQ(ReadBytes(Options()), (Bytes{1, 0})) << "created at start-up";
        }
        EXPECT_EQ(gcDeleteVerify, c.verify);
        EXPECT_EQ(gcAutomaticPreview, c.preview);
        // Any value but 0 counts as on, so the 255 of an empty file shows a check mark too.
        EXPECT_EQ(frmMain->mnuVerifyDeletes->Checked(), c.verify != 0);
        EXPECT_EQ(frmMain->mnuAutomaticPreview->Checked(), c.preview != 0);
        EXPECT_EQ(gszZelkPath, "C:\\START");
        frmMain->directory1->SetDirectory("C:\\PICS");  // the file still goes to the start-up folder
        Quit();
        EXPECT_EQ(ReadBytes(Options()), c.written);
        Application->DestroyForms();
    }
    std::vector<std::string> left, folders;
    win::ListFolder("C:\\START", left, folders);
    // The three files are a.bmp, b.jpg and the options file itself; a leftover from writing it
    // would make four.
    EXPECT_EQ(left.size(), 3u) << "no temporary file is left beside the options file";
}

// At a drive root gszZelkPath already ends in a backslash, so the options file's name has to be
// joined to it without a second one. The second half takes the folder away from under the process.
TEST_F(Browser, OptionsFileAtADriveRootAndInAFolderThatIsGone) {
    ASSERT_EQ(chdir(c_.path().c_str()), 0);
    Start();
    EXPECT_EQ(gszZelkPath, "C:\\");
    Quit();
    EXPECT_EQ(ReadBytes(c_.File("zelk30.opt")), (Bytes{1, 0}));
    Application->DestroyForms();

    // A start-up folder that can be neither read nor written: the options of a new file,
    // no message, nothing written anywhere.
    MessageBoxScript boxes;
    // The folder is removed while it is the current one, so neither looking for the options file
    // nor creating it there can succeed.
    std::string gone = c_.File("gone");
    mkdir(gone.c_str(), 0755);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    rmdir(gone.c_str());
    // 7 is neither default, so finding 1 and 0 afterwards proves that both options were set even
    // though the file could not be created.
    gcDeleteVerify = 7;
    gcAutomaticPreview = 7;
    ReadOptionsFile();
    EXPECT_EQ(gcDeleteVerify, 1);
    EXPECT_EQ(gcAutomaticPreview, 0);
    gszZelkPath = "C:\\gone";
    Quit();
    EXPECT_FALSE(win::FileExists("C:\\gone\\zelk30.opt"));
    EXPECT_TRUE(boxes.boxes().empty());
}

// Starting from 255 shows that a toggle switches between on and off and does not count or flip
// single bits: the first click gives 0. From 0 the other option goes to 1 and back, and the 0, 0
// of both is what shutdown saves.
TEST_F(Browser, OptionTogglesFlipFlagAndCheckMark) {
    WriteBytes(Options(), {255, 0});
    Start();
    frmMain->mnuVerifyDeletes->Click();
    EXPECT_EQ(gcDeleteVerify, 0);
    EXPECT_FALSE(frmMain->mnuVerifyDeletes->Checked());
    frmMain->mnuAutomaticPreview->Click();
    EXPECT_EQ(gcAutomaticPreview, 1);
    EXPECT_TRUE(frmMain->mnuAutomaticPreview->Checked());
    frmMain->mnuAutomaticPreview->Click();
    EXPECT_EQ(gcAutomaticPreview, 0);
    EXPECT_FALSE(frmMain->mnuAutomaticPreview->Checked());
    Quit();
    EXPECT_EQ(ReadBytes(Options()), (Bytes{0, 0}));
}

// The counts cover the two pictures, 1000 + 234 bytes. The black backdrop already has the screen's
// size here, before any show has started. The hidden progress bar is 25 high and ends exactly at
// the bottom of the client area.
TEST_F(Browser, ShowFillsTheSharedStateAndLaysOutTheWindow) {
    Start();
    EXPECT_EQ(frmMain->Caption(), "Zelk For Windows 3.01");
    EXPECT_EQ(frmMain->Width(), 583);
    EXPECT_EQ(frmMain->Height(), 281);
    EXPECT_EQ(giBorderWidth, 2);
    EXPECT_EQ(giTitleHeight, 19);
    EXPECT_GT(giBitsPerPixel, 0);
    EXPECT_LE(giBitsPerPixel, 24);
    EXPECT_EQ(gszCurrentGraphicPath, "C:\\START");
    EXPECT_EQ(giDirFiles, 2);
    EXPECT_EQ(glDirSize, 1234);
    EXPECT_EQ(gcLastDrive, 'C');
    EXPECT_EQ(frmBlack->Width(), Screen->Width());
    EXPECT_EQ(frmBlack->Height(), Screen->Height());
    EXPECT_FALSE(frmMain->progress1->Visible());
    EXPECT_EQ(frmMain->progress1->Height(), 25);
    EXPECT_EQ(frmMain->progress1->Top() + 25, frmMain->ClientHeight());
    EXPECT_EQ(frmMain->filelist1->Left(), 164);
    EXPECT_EQ(frmMain->panelPreview->Width(), 200);
    std::vector<std::string> popup;
    for (int i = 0; i < frmMain->popup1->Count(); ++i) popup.push_back(frmMain->popup1->Items(i)->Caption());
    EXPECT_EQ(popup, (std::vector<std::string>{"Preview", "Convert To...", "Delete", "Show Info", "SlideShow"}));
    EXPECT_EQ(frmMain->mnuConvertTo->Count(), 5);
    EXPECT_EQ(frmMain->mnuConvertToTIF->Caption(), "TIF");
}

// Only the drive box is touched; the folder list, file list, counts and globals have to follow
// from it. The process's current folder moves along as well, so relative paths mean the new drive
// afterwards.
TEST_F(Browser, DriveChangeFollowsWithAllListsAndCounts) {
    Start();
    frmMain->drive1->SetDrive('D');
    EXPECT_EQ(frmMain->directory1->Directory(), "D:\\");
    EXPECT_EQ(frmMain->filelist1->Items(), std::vector<std::string>{"film.avi"});
    EXPECT_EQ(gszCurrentGraphicPath, "D:\\");
    EXPECT_EQ(giDirFiles, 1);
    EXPECT_EQ(glDirSize, 50);
    EXPECT_EQ(gcLastDrive, 'D');
    std::string current;
    ASSERT_TRUE(win::GetCurrentFolder(current));
    EXPECT_EQ(current, "D:\\");
}

TEST_F(Browser, UnreadableDriveSaysSoOnceAndReturnsToTheLastGoodDrive) {
    Start();
    // Moving away from the start-up folder first makes the return meaningful: the program has to
    // come back to C:\PICS, not merely to drive C: or to C:\START.
    frmMain->directory1->SetDirectory("C:\\PICS");
    MessageBoxScript boxes;
    boxes.Expect(IDOK);
    frmMain->drive1->SetDrive('E');
    // Exactly one box: setting the drive box back to C: must not raise the message again.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Can't access that drive!");
    EXPECT_EQ(boxes.boxes()[0].title, "Zelk For Windows 3.01");
    EXPECT_EQ(boxes.boxes()[0].flags, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(frmMain->drive1->Drive(), 'C');
    EXPECT_EQ(frmMain->directory1->Directory(), "C:\\PICS");
    EXPECT_EQ(frmMain->filelist1->Items(), std::vector<std::string>{"beach.jpg"});
    EXPECT_EQ(gszCurrentGraphicPath, "C:\\PICS");
    EXPECT_EQ(giDirFiles, 1);
    EXPECT_EQ(glDirSize, 10);
    EXPECT_EQ(gcLastDrive, 'C');
}

TEST_F(Browser, FolderChangeAndTheHint) {
    Start();
    EXPECT_EQ(Hint(), "2 files: 1,234 bytes");
    frmMain->directory1->SetDirectory("C:\\PICS");
    EXPECT_EQ(gszCurrentGraphicPath, "C:\\PICS");
    EXPECT_EQ(Hint(), "1 files: 10 bytes");
    mkdir(c_.File("EMPTY").c_str(), 0755);
    frmMain->directory1->SetDirectory("C:\\EMPTY");
    EXPECT_EQ(Hint(), "0 files: 0 bytes");

    // Sizes come from the file system; a total over 2 GiB is shown in full, and a file
    // gone since the list was read adds nothing.
    mkdir(c_.File("BIG").c_str(), 0755);
    // The comma expression first creates the empty file and then yields its path for truncate,
    // which stretches it to 3 GiB without writing data. With the 5 bytes of small.bmp the total is
    // 3,221,225,477, more than a signed 32-bit number can hold.
    ASSERT_EQ(truncate((WriteBytes(c_.File("BIG/huge.tif"), {}), c_.File("BIG/huge.tif")).c_str(), 3221225472LL), 0);
    WriteBytes(c_.File("BIG/small.bmp"), Bytes(5, 0));
    frmMain->directory1->SetDirectory("C:\\BIG");
    EXPECT_EQ(Hint(), "2 files: 3,221,225,477 bytes");
    unlink(c_.File("BIG/small.bmp").c_str());
    // Only the sizes are taken again, not the list, so the count stays at 2 while the 5 bytes of
    // the deleted file drop out of the total.
    GetDirectoryInfo();
    EXPECT_EQ(Hint(), "2 files: 3,221,225,472 bytes");
}

// The new file's 6 bytes take the total from 1,234 to 1,240. The options file lies in the same
// folder since start-up but is in neither the count nor the size, as the list shows only picture
// and film files.
TEST_F(Browser, RefreshReadsTheFolderAgain) {
    Start();
    WriteBytes(c_.File("START/c.pcx"), Bytes(6, 0));
    QTest::mouseClick(frmMain->cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(giDirFiles, 3);
    EXPECT_EQ(glDirSize, 1240);
}

TEST_F(Browser, ChosenFileIsTheFirstSelectedItem) {
    WriteBytes(c_.File("START/c.tga"), Bytes(6, 0));
    Start();
    std::string type = "old";
    GetChosenGraphicFile(type);
    EXPECT_EQ(gszGraphicFile, "");
    EXPECT_EQ(type, "") << "nothing chosen yet";
    // Item 2 is selected before item 1, yet b.jpg is the answer: the lowest position in the list
    // decides, not the order of selecting.
    frmMain->filelist1->SetSelected(2, true);
    frmMain->filelist1->SetSelected(1, true);
    GetChosenGraphicFile(type);
    EXPECT_EQ(gszGraphicFile, "C:\\START\\b.jpg");
    EXPECT_EQ(type, "JPG");
    frmMain->filelist1->clearSelection();
    GetChosenGraphicFile(type);
    EXPECT_EQ(gszGraphicFile, "C:\\START\\b.jpg") << "nothing selected keeps the previous file";

    frmMain->drive1->SetDrive('D');
    frmMain->filelist1->SetSelected(0, true);
    GetChosenGraphicFile(type);
    EXPECT_EQ(gszGraphicFile, "D:\\film.avi") << "a drive root joins with one backslash";
    EXPECT_EQ(type, "AVI");
}

TEST_F(Browser, EnterOnAFilmDoesNothingAndADoubleClickOrCtrlEnterPlaysIt) {
    REQUIRE_FFMPEG();
    // Playing needs a real film, so the fixture's 50 filler bytes are replaced before the windows
    // are made.
    ASSERT_EQ(MakeMovie(d_.File("film.avi"), {"-c:v mjpeg", 3}), "");
    MessageBoxScript boxes;
    Watchdog watchdog;
    Start();
    frmMain->drive1->SetDrive('D');
    TFileListBox* list = frmMain->filelist1;
    list->SetSelected(0, true);
    // A picture opened with Enter clears this flag, so finding it still 1 shows that the film
    // never got that far.
    gcPreviewFlag = 1;
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(gcPreviewFlag, 1) << "Enter on a film does nothing";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    std::string played;
    TForm* display = nullptr;
    // The callback has to be set up before the click, because the click returns only after the
    // film window has closed. Setting the modal result inside it is what closes the window.
    WhenModalShown([&](QWidget* modal) {
        EXPECT_EQ(modal, frmAvi);
        played = frmAvi->media1->FileName;
        display = frmAvi->media1->Display;
        frmAvi->SetModalResult(mrOk);
    });
    QRect item = list->visualItemRect(list->item(0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(played, "D:\\film.avi");
    EXPECT_EQ(display, frmAvi);
    EXPECT_FALSE(frmAvi->isVisible());

    // Ctrl+Enter plays it from the keyboard, as the double click does.
    played.clear();
    WhenModalShown([&](QWidget* modal) {
        EXPECT_EQ(modal, frmAvi);
        played = frmAvi->media1->FileName;
        frmAvi->SetModalResult(mrOk);
    });
    QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(played, "D:\\film.avi");
    EXPECT_TRUE(boxes.boxes().empty());
}

// The file named on the command line is chosen alone in the list and opened as a double
// click opens it; a name the list does not show is reported.
TEST_F(Browser, AFileGivenAtStartIsChosenAloneAndOpened) {
    // One reply for each of the two calls below: the first name is listed but holds no picture,
    // the second is not in the list at all.
    MessageBoxScript boxes;
    boxes.Expect(IDOK).Expect(IDOK);
    Start();
    TFileListBox* list = frmMain->filelist1;
    // Another file is selected beforehand to show that opening by name drops the earlier selection
    // instead of adding to it.
    list->SetSelected(0, true);
    frmMain->OpenStartFile("b.jpg");
    EXPECT_EQ(gszGraphicFile, "C:\\START\\b.jpg");
    EXPECT_FALSE(list->Selected(0));
    EXPECT_TRUE(list->Selected(1));
    frmMain->OpenStartFile("notes.txt");
    // The fixture is no real picture: the image window says so.
    EXPECT_EQ(boxes.texts(),
              (std::vector<std::string>{"'b.jpg' is a bad JPG file.",
                                        "'notes.txt' is not a BMP, JPG, PCX, TGA, TIF or AVI file that Zelk can show."}));
}

TEST_F(Browser, EnterOnAPictureClearsThePreviewOnItsWayToTheImageWindow) {
    MessageBoxScript boxes;
    boxes.Expect(IDOK);  // the fixture is no real picture: the image window says so
    Start();
    frmMain->filelist1->SetSelected(0, true);
    // The flag is set by hand, without a preview on the panel. It has to be 0 afterwards even
    // though the picture then proves unreadable.
    gcPreviewFlag = 1;
    QTest::keyClick(frmMain->filelist1, Qt::Key_Return);
    EXPECT_EQ(gcPreviewFlag, 0);
    EXPECT_EQ(gszGraphicFile, "C:\\START\\a.bmp");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"'a.bmp' is a bad BMP file."});
}

TEST_F(Browser, AboutNamesTheProductAndTheImagingLibrary) {
    MessageBoxScript boxes;
    boxes.Expect(IDOK);
    Start();
    frmMain->mnuAbout->Click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].flags, MB_OK | MB_ICONINFORMATION);
    EXPECT_NE(boxes.boxes()[0].text.find("Zelk For Windows 3.01"), std::string::npos);
    EXPECT_NE(boxes.boxes()[0].text.find("imaging library"), std::string::npos);
}

// The popup works on the selection that the right click leaves; over the preview panel,
// which is not what its commands work on, it does not open.
TEST_F(Browser, ThePopupOpensOverTheFileListForTheRightClickedFileAndNotOverThePreview) {
    Start();
    TFileListBox* list = frmMain->filelist1;
    QMenu* popup = frmMain->popup1->Menu();
    // The press comes first because it moves the selection to the item under the pointer; the
    // context menu event is then sent by hand, and the release ends the click.
    auto rightClick = [](QWidget* widget, QPoint at) {
        QTest::mousePress(widget, Qt::RightButton, {}, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &menu);
        QTest::mouseRelease(widget, Qt::RightButton, {}, at);
    };
    list->SetSelected(0, true);
    rightClick(list->viewport(), list->visualItemRect(list->item(1)).center());
    EXPECT_TRUE(popup->isVisible());
    // The popup is closed here so that the last check can tell whether the click on the preview
    // panel opened it again.
    popup->hide();
    EXPECT_FALSE(list->Selected(0));
    std::string type;
    GetChosenGraphicFile(type);
    EXPECT_EQ(gszGraphicFile, "C:\\START\\b.jpg");

    rightClick(frmMain->panelPreview, QPoint(20, 20));
    EXPECT_FALSE(popup->isVisible());
}

// The whole run: the message loop shows the window, and Escape in the file list or the
// close box writes the options file once and ends the loop.
TEST_F(Browser, EscapeOrCloseEndsTheRunWritingTheOptionsOnce) {
    // Each pass starts from 0, 1 on disk, and the click on the verify command makes it 1, 1, so
    // the file shows that shutdown wrote the changed options.
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        Watchdog watchdog;
        WriteBytes(Options(), {0, 1});
        StartApplication();
        // A timer of 0 queued before Run fires once the loop is running, so the key or the close
        // reaches a live program.
        QTimer::singleShot(0, [&] {
            frmMain->mnuVerifyDeletes->Click();
            if (escape) QTest::keyClick(frmMain->filelist1, Qt::Key_Escape);
            else frmMain->close();
        });
        Application->Run();
        EXPECT_TRUE(Application->Terminated());
        EXPECT_EQ(ReadBytes(Options()), (Bytes{1, 1}));
        // The file is deleted and the waiting events are handled before the windows go. A second
        // write from any of these steps would bring the file back.
        unlink(Options().c_str());
        QApplication::processEvents();
        Application->DestroyForms();
        EXPECT_FALSE(win::FileExists("C:\\START\\zelk30.opt")) << "written once only";
    }
}

}  // namespace
