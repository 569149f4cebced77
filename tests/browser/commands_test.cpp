// The browser's commands on chosen files: batch conversion, deleting and file information.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "browser/batchconvert.h"
#include "browser/chosenfiles.h"
#include "browser/deletefiles.h"
#include "browser/fileinfo.h"
#include "browser/frmMain.h"
#include "browser_fixture.h"
#include "modal.h"
#include "platform/forms/application.h"
#include "platform/win/files.h"
#include "platform/win/windows.h"
#include "shell/globals.h"
#include "app/startup.h"
#include "support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// What the progress bar went through: its positions and whether it was ever shown.
class ProgressWatch : public QObject {
public:
    // Records the positions through valueChanged, which Qt sends only when the value really
    // changes, so setting the same position twice leaves one entry.
    explicit ProgressWatch(QProgressBar* bar) : bar_(bar) {
        bar->installEventFilter(this);
        connect(bar, &QProgressBar::valueChanged, this, [this](int v) { positions.push_back(v); });
    }
    // The bar must still exist at this point. A watch that is local to a test body ends before the
    // fixture's TearDown, so it does.
    ~ProgressWatch() override { bar_->removeEventFilter(this); }
    std::vector<int> positions;
    bool shown = false;

protected:
    // Remembers that the bar was shown even if it is hidden again before the test looks. Returning
    // false lets the bar handle its events as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) shown = true;
        return false;
    }

private:
    QProgressBar* bar_;
};

TEST_F(BrowserCommands, ConversionStepsPerChosenFileAndPassesOverItsOwnTypeAndFilms) {
    MakePicture("a.bmp", 8, 6, 24);
    MakePicture("b.jpg", 8, 6, 24);
    WriteBytes(Host("c.avi"), Bytes(40, 0));
    MakePicture("d.pcx", 8, 6, 24);
    Start();
    Choose({"a.bmp", "b.jpg", "c.avi"});
    ProgressWatch progress(frmMain->progress1);
    BatchConvert("BMP");
    EXPECT_EQ(progress.positions, (std::vector<int>{33, 66, 100}));
    EXPECT_FALSE(frmMain->progress1->Visible());
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a.bmp", "b.BMP", "b.jpg", "c.avi", "d.pcx"}))
        << "only b.jpg was converted, and the list is read again";
    EXPECT_EQ(giDirFiles, 5);
    EXPECT_EQ(FileBits("b.BMP"), 8) << "a 24-bit picture goes to BMP in the rainbow palette";
    // No picture may be left in memory after a batch, so all four image slots have to be free.
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(MemoryFlags[slot], 0) << slot;
}

// Everything from the first point on is replaced, so my.photo.bmp becomes my.JPG and not
// my.photo.JPG. image.tiff is converted although it is a TIF picture already, because the
// extension is compared as text and TIFF is not TIF.
TEST_F(BrowserCommands, ConversionTargetsAreTheStemBeforeTheFirstPoint) {
    struct Case {
        const char* source;
        const char* type;
        const char* target;
    };
    const Case cases[] = {
        {"image.tiff", "TIF", "image.TIF"},
        {"my.photo.bmp", "JPG", "my.JPG"},
        {"scan.tga", "PCX", "scan.PCX"},
    };
    for (const Case& c : cases) MakePicture(c.source, 8, 6, 24);
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        frmMain->filelist1->clearSelection();
        Choose({c.source});
        BatchConvert(c.type);
        EXPECT_TRUE(win::FileExists(Win(c.target)));
    }
}

TEST_F(BrowserCommands, NothingChosenOrOnlyAFocusedItem) {
    MakePicture("a.bmp", 8, 6, 24);
    MessageBoxScript boxes;
    boxes.Expect(IDOK);
    Start();
    ProgressWatch progress(frmMain->progress1);
    // With no current row and no selection the program says that nothing was chosen, and the
    // progress bar does not appear.
    frmMain->filelist1->setCurrentRow(-1);
    BatchConvert("JPG");
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"You haven't chosen anything to convert!"}));
    EXPECT_FALSE(progress.shown);

    // NoUpdate moves the focus to the row without selecting it. The message is then left out, the
    // bar is shown and hidden again, and no file is written.
    frmMain->filelist1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    ASSERT_FALSE(frmMain->filelist1->Selected(0));
    BatchConvert("JPG");
    EXPECT_EQ(boxes.boxes().size(), 1u) << "a focused item alone converts nothing, silently";
    EXPECT_TRUE(progress.shown);
    EXPECT_FALSE(frmMain->progress1->Visible());
    EXPECT_FALSE(win::FileExists(Win("a.JPG")));
}

// The source holds 80 filler bytes that would be reported as a bad picture if they were read. The
// question is the only box, so it has to come before loading. It finds the target whatever the
// case of its letters and shows the name as it stands on disk.
TEST_F(BrowserCommands, ADeclinedOverwriteIsNotEvenLoadedAndTheQuestionNamesTheFileOnDisk) {
    WriteBytes(Host("broken.bmp"), Bytes(80, 7));  // would be a failure if it were loaded
    WriteBytes(Host("broken.jpg"), Bytes(5, 9));   // the target broken.JPG, in other letters
    MessageBoxScript boxes;
    boxes.Expect(IDNO);
    Start();
    Choose({"broken.bmp"});
    BatchConvert("JPG");
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"'C:\\WORK\\broken.jpg' exists.  Do you want to overwrite it?"}));
    EXPECT_EQ(ReadBytes(Host("broken.jpg")), Bytes(5, 9));
}

// In the first case photo.BMP would become photo.JPG, which is the chosen photo.jpg. The copy is
// therefore refused and named in the closing message, photo.jpg is passed over as being of the
// target type already, and other.bmp is converted. The second case does the same with TIF and
// another pair.
TEST_F(BrowserCommands, ABatchNeverReplacesTheFilesItWasAskedToConvert) {
    // A folder of an original, the 8-bit copy made from it and one more picture, all
    // chosen; the list shows the copy before its original.
    struct Case {
        const char* type;
        const char* copy;
        const char* original;
    };
    const Case cases[] = {{"JPG", "photo.BMP", "photo.jpg"}, {"TIF", "blinds16.pcx", "blinds16.tif"}};
    MessageBoxScript boxes;
    for (const Case& c : cases) {
        mkdir(Host(c.type).c_str(), 0755);
        // This folder name ends in a backslash for the program's paths; the second loop builds it
        // again with a slash for the host's.
        const std::string folder = std::string(c.type) + "\\";
        MakePicture(folder + c.copy, 8, 6, 8);
        MakePicture(folder + c.original, 8, 6, 24);
        MakePicture(folder + "other.bmp", 8, 6, 24);
    }
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string folder = std::string(c.type) + "/";
        // The bytes are read before the batch, so the comparison afterwards would show any
        // rewriting of the original, even by a picture that looks the same.
        const Bytes original = ReadBytes(Host(folder + c.original));
        frmMain->directory1->SetDirectory(Win(c.type));
        Choose({c.copy, c.original, "other.bmp"});
        // One reply for each pass, for the closing message. A question about overwriting would be
        // one box more than the count at the end allows.
        boxes.Expect(IDOK);
        BatchConvert(c.type);
        EXPECT_EQ(boxes.texts().back(), std::string("The following files were not converted: ") + c.copy + ": '" +
                                            c.original + "' was chosen for this conversion and was not replaced.| ");
        EXPECT_EQ(ReadBytes(Host(folder + c.original)), original);
        EXPECT_TRUE(win::FileExists(Win(std::string(c.type) + "\\other." + c.type)));
    }
    EXPECT_EQ(boxes.boxes().size(), 2u) << "nothing is asked about a file that is kept in any case";
}

// The refusal to save the 8-bit picture as TGA has its own box, shown when that file's turn comes,
// and is not repeated in the closing list. The two unreadable files do not stop the batch; both
// appear in one box at the end, each entry closed by a bar and a space.
TEST_F(BrowserCommands, FailuresGatherInOneBoxAndARefusedSaveIsNotAFailure) {
    MakePicture("eight.bmp", 8, 6, 8);
    WriteBytes(Host("x.bmp"), Bytes(80, 7));
    WriteBytes(Host("y.pcx"), Bytes(80, 7));
    MessageBoxScript boxes;
    boxes.Expect(IDOK).Expect(IDOK);
    Start();
    Choose({"eight.bmp", "x.bmp", "y.pcx"});
    BatchConvert("TGA");
    EXPECT_EQ(boxes.texts(),
              (std::vector<std::string>{
                  "Zelk does not promote pictures to TGA format which have less than 24 bits/pixel.",
                  "The following files were not converted: x.bmp: 'x.bmp' is a bad BMP file.| "
                  "y.pcx: 'y.pcx' is a bad PCX file.| "}));
    EXPECT_FALSE(win::FileExists(Win("eight.TGA")));
}

TEST(MessageLists, LongListsEndWithACount) {
    EXPECT_EQ(ListForMessage({"a.bmp", "b.jpg"}, ", "), "a.bmp, b.jpg");
    EXPECT_EQ(ListForMessage({}, ", "), "");
    // Each name takes 16 characters and each separator 2, so 55 names make 880 + 108 = 988 and one
    // more would make 1,006. The remaining 500 - 55 = 445 are only counted.
    std::vector<std::string> many(500, std::string(16, 'n'));
    std::string text = ListForMessage(many, ", ");
    // 55 names of 16 characters and their separators fit in 1000 characters.
    EXPECT_EQ(text.size(), 55 * 16 + 54 * 2 + std::string(" and 445 more").size());
    // The ending is 13 characters long and brings the text to 1,001, so the limit of 1,000 applies
    // to the names and not to the ending.
    EXPECT_EQ(text.substr(text.size() - 13), " and 445 more");
    // A single entry of 2,000 characters is over the limit by itself but is neither cut nor
    // replaced by a count.
    EXPECT_EQ(ListForMessage({std::string(2000, 'x')}, ", ").size(), 2000u) << "the first entry is always shown";
}

// ---- Deleting (the working folder is a drive root here) ----

class DeletingFiles : public BrowserCommands {
protected:
    DeletingFiles() : BrowserCommands(true) {}
};

TEST_F(DeletingFiles, TheQuestionNamesTheChosenInListOrderAndNoTouchesNothing) {
    for (const char* name : {"a.bmp", "b.jpg", "c.tga"}) WriteBytes(Host(name), Bytes(10, 1));
    MessageBoxScript boxes;
    boxes.Expect(IDNO);
    Start();
    // Set after Start, because start-up reads the options file and would overwrite it.
    gcDeleteVerify = 1;
    // Chosen in reverse, while the question still names a.bmp before c.tga. b.jpg lies between
    // them and must not be named.
    Choose({"c.tga", "a.bmp"});
    ProgressWatch progress(frmMain->progress1);
    DeleteGraphicFiles();
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Are you sure you want to delete a.bmp, c.tga?"}));
    EXPECT_EQ(ListedNames().size(), 3u);
    EXPECT_FALSE(progress.shown);
    // After No the selection is still there, so the user can go on with the same files.
    EXPECT_TRUE(frmMain->filelist1->Selected(0) && frmMain->filelist1->Selected(2));

    gcDeleteVerify = 0;
    frmMain->filelist1->clearSelection();
    DeleteGraphicFiles();
    EXPECT_EQ(boxes.boxes().size(), 1u) << "nothing chosen: nothing asked";
}

// The names are fixed before the first file goes, so selecting d.tif and e.pcx halfway must not
// put them in danger. The file that cannot be deleted takes its step on the bar like the others:
// 0, 33, 66, 100. Three files of 100 bytes remain, which gives the size of 300.
TEST_F(DeletingFiles, DeletesExactlyTheNamedFilesAndNamesAReadOnlyOneThatStaysListed) {
    for (const char* name : {"a.bmp", "b.jpg", "c.tga", "d.tif", "e.pcx"}) WriteBytes(Host(name), Bytes(100, 1));
    // On Linux the rights of the folder decide whether a file can be removed, not those of the
    // file. That b.jpg stays is therefore the program's own doing, in keeping with the read-only
    // files of Windows.
    chmod(Host("b.jpg").c_str(), 0444);
    MessageBoxScript boxes;
    boxes.Expect(IDYES).Expect(IDOK);
    Start();
    gcDeleteVerify = 1;
    gcPreviewFlag = 1;
    Choose({"a.bmp", "b.jpg", "c.tga"});
    // Once the question is answered the user chooses other files while the deletion runs.
    QTimer::singleShot(0, [] {
        frmMain->filelist1->clearSelection();
        frmMain->filelist1->SetSelected(3, true);
        frmMain->filelist1->SetSelected(4, true);
    });
    ProgressWatch progress(frmMain->progress1);
    DeleteGraphicFiles();
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Are you sure you want to delete a.bmp, b.jpg, c.tga?",
                                                       "The following files could not be deleted: b.jpg"}));
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"b.jpg", "d.tif", "e.pcx"}));
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_FALSE(frmMain->progress1->Visible());
    EXPECT_EQ(giDirFiles, 3);
    EXPECT_EQ(glDirSize, 300);
    EXPECT_EQ(gcPreviewFlag, 1) << "the panel is blanked, the flag stays";
    EXPECT_EQ(gszCurrentGraphicPath, "C:\\");
}

// ---- Long commands and the user's input ----

// The working folder C:\WORK holds a sub-folder OTHER with copies of the same files.
class LongCommands : public BrowserCommands {
protected:
    // The copies have the same names and bytes, so a command that looked its files up in the wrong
    // folder would find them and the checks would notice. Call it before Start, since the file
    // list is first read there.
    void MakeTwins(std::initializer_list<std::string> names) {
        mkdir(Host("OTHER").c_str(), 0755);
        for (const std::string& name : names) {
            MakePicture(name, 8, 6, 24);
            WriteBytes(Host("OTHER/" + name), ReadBytes(Host(name)));
        }
    }
    bool InWork(const std::string& name) const { return win::FileExists(Win(name)); }
    bool InOther(const std::string& name) const { return win::FileExists(Win("OTHER\\" + name)); }

    // The user's double click on a folder of the folder list, as the window system brings it.
    static void DoubleClickFolder(const std::string& name) {
        // The clicks go to the window and not straight to the list, so Qt delivers them the way it
        // delivers real input. For that the item's centre is converted from the list's coordinates
        // to the main window's.
        TDirectoryListBox* list = frmMain->directory1;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text().toStdString() != name) continue;
            const QPoint at = list->viewport()->mapTo(frmMain, list->visualItemRect(list->item(i)).center());
            QTest::mouseClick(frmMain->windowHandle(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(frmMain->windowHandle(), Qt::LeftButton, {}, at);
            return;
        }
        // Without this failure a wrong folder name would send no input, and a test that expects
        // the input to be dropped would pass for nothing.
        ADD_FAILURE() << name << " is not in the folder list";
    }
};

// Here the folder is changed by code and not by input, so blocking the user's input does not help.
// The command has to keep the folder it began with: the new JPG files belong in WORK, and only
// WORK's files may be deleted.
TEST_F(LongCommands, DeleteAndConvertWorkInTheFolderTheyBeganIn) {
    MakeTwins({"a.bmp", "b.bmp"});
    Watchdog watchdog;
    MessageBoxScript boxes;
    Start();
    gcDeleteVerify = 0;
    // Whatever changes the folder once a command runs, the command stays where it began.
    auto changeFolderInside = [] { QTimer::singleShot(0, [] { frmMain->directory1->SetDirectory("C:\\WORK\\OTHER"); }); };

    Choose({"a.bmp", "b.bmp"});
    changeFolderInside();
    BatchConvert("JPG");
    EXPECT_TRUE(InWork("a.JPG") && InWork("b.JPG"));
    EXPECT_FALSE(InOther("a.JPG") || InOther("b.JPG"));

    // The first command left the list in OTHER, so the second round has to go back to WORK before
    // it chooses its files.
    frmMain->directory1->SetDirectory("C:\\WORK");
    Choose({"a.bmp", "b.bmp"});
    changeFolderInside();
    DeleteGraphicFiles();
    EXPECT_FALSE(InWork("a.bmp") || InWork("b.bmp"));
    EXPECT_TRUE(InOther("a.bmp") && InOther("b.bmp"));
}

// The folder must not change and the Delete key must not remove anything while a command runs.
// Verification is off, so a key that got through would delete the files without a question to hold
// it up.
TEST_F(LongCommands, TheUsersInputDuringDeleteOrConvertIsDropped) {
    MakeTwins({"a.bmp", "b.bmp", "c.bmp"});
    Watchdog watchdog;
    MessageBoxScript boxes;
    Start();
    gcDeleteVerify = 0;
    // The user double clicks OTHER in the folder list and presses Delete in the file list.
    auto userInputInside = [] {
        QTimer::singleShot(0, [] {
            DoubleClickFolder("OTHER");
            QTest::keyClick(frmMain->filelist1, Qt::Key_Delete);
        });
    };
    Choose({"a.bmp", "b.bmp"});
    userInputInside();
    BatchConvert("PCX");
    EXPECT_EQ(gszCurrentGraphicPath, "C:\\WORK");
    EXPECT_TRUE(InWork("a.PCX") && InWork("b.PCX"));
    EXPECT_TRUE(InWork("a.bmp") && InWork("b.bmp")) << "the Delete key did nothing";

    frmMain->filelist1->clearSelection();
    Choose({"a.bmp"});
    userInputInside();
    DeleteGraphicFiles();
    EXPECT_EQ(gszCurrentGraphicPath, "C:\\WORK");
    EXPECT_FALSE(InWork("a.bmp"));
    EXPECT_TRUE(InWork("b.bmp") && InOther("a.bmp"));
    // Anything held back would be delivered here, after the command has ended. The folder has to
    // be WORK still.
    QCoreApplication::processEvents();
    EXPECT_EQ(gszCurrentGraphicPath, "C:\\WORK") << "the input is dropped, not held back until the end";

    // The same double click works once the command is over. This also proves that the helper
    // really reaches the list, so the checks above do not pass merely because the click missed.
    DoubleClickFolder("OTHER");
    EXPECT_EQ(gszCurrentGraphicPath, "C:\\WORK\\OTHER") << "after the command the folder list takes input again";
}

// With verification on, a nested deletion would ask its question, so the empty box list after the
// conversion shows that it returned before asking. In the second round the outer deletion uses the
// one reply, and any nested command would show up as another box or as a TIF file.
TEST_F(LongCommands, ACommandStartedDuringAnotherDoesNothing) {
    MakeTwins({"a.bmp", "b.bmp"});
    Watchdog watchdog;
    MessageBoxScript boxes;
    boxes.Expect(IDYES);  // the deletion's question, and no other box
    Start();
    gcDeleteVerify = 1;
    Choose({"a.bmp", "b.bmp"});
    // A deletion and a conversion started from inside each other's loop, as a timer could.
    auto startOthersInside = [] {
        QTimer::singleShot(0, [] {
            frmMain->mnuDelete->Click();
            frmMain->mnuConvertToTIF->Click();
        });
    };
    startOthersInside();
    BatchConvert("JPG");
    EXPECT_TRUE(InWork("a.bmp") && InWork("b.bmp"));
    EXPECT_FALSE(InWork("a.TIF") || InWork("b.TIF"));
    EXPECT_TRUE(boxes.boxes().empty());

    // The conversion has read the file list again, so the files are chosen anew for the deletion.
    Choose({"a.bmp", "b.bmp"});
    startOthersInside();
    DeleteGraphicFiles();
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Are you sure you want to delete a.bmp, b.bmp?"}));
    EXPECT_FALSE(InWork("a.bmp") || InWork("b.bmp"));
    EXPECT_FALSE(InWork("a.TIF") || InWork("b.TIF"));
}

// ---- File information ----

TEST_F(BrowserCommands, InfoDescribesTheLowestChosenFileWithGroupedSize) {
    struct Case {
        const char* name;
        off_t size;
        const char* shown;
    };
    // The sizes lie on both sides of each separator: 999 has none, 1,000 is the first with one and
    // 1,234,567 has two.
    const Case cases[] = {{"s1.bmp", 999, "999"}, {"s2.bmp", 1000, "1,000"}, {"s3.bmp", 1234567, "1,234,567"}};
    for (const Case& c : cases) {
        MakePicture(c.name, 4, 3, 24);
        // Changes the length without touching the start of the file, so the dimensions and depth
        // stay readable while the size becomes the one wanted.
        ASSERT_EQ(truncate(Host(c.name).c_str(), c.size), 0);  // the header alone is read
    }
    MessageBoxScript boxes;
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmMain->filelist1->clearSelection();
        // s3.bmp is chosen as well in each pass but comes last in the list, so the box has to
        // describe c.name. In the last pass both are the same file.
        Choose({c.name, "s3.bmp"});
        boxes.Expect(IDOK);
        frmMain->mnuShowInfo->Click();
        EXPECT_EQ(boxes.texts().back(), std::string("File: C:\\WORK\\") + c.name +
                                            "\nDimensions: 4 x 3\nSize: " + c.shown + " bytes\nBits/Pixel: 24");
    }
    // With nothing selected the file of the last pass, s3.bmp, is still the chosen one and is
    // described again.
    frmMain->filelist1->clearSelection();
    boxes.Expect(IDOK);
    frmMain->mnuShowInfo->Click();
    EXPECT_NE(boxes.texts().back().find("s3.bmp"), std::string::npos) << "no choice: the earlier one";
    EXPECT_EQ(boxes.boxes().back().flags, MB_OK | MB_ICONINFORMATION);
}

TEST_F(BrowserCommands, InfoNamesAFileItCannotDescribe) {
    MakePicture("gone.bmp", 4, 3, 24);
    WriteBytes(Host("bad.jpg"), Bytes(100, 3));
    WriteBytes(Host("film.avi"), Bytes(100, 3));
    MessageBoxScript boxes;
    boxes.Expect(IDOK).Expect(IDOK);
    Start();
    // The first two calls have to stay silent: a film has no picture information, and an empty
    // path means that no file was chosen. The two replies queued above are for the files further
    // down.
    ShowInfo("AVI", "C:\\WORK\\film.avi");
    ShowInfo("BMP", "");
    EXPECT_TRUE(boxes.boxes().empty()) << "a film or no choice shows nothing";
    // Removed only after start-up, as if another program had deleted a file that is still listed.
    // A file that is gone and one that is no picture get different messages.
    unlink(Host("gone.bmp").c_str());
    ShowInfo("BMP", "C:\\WORK\\gone.bmp");
    ShowInfo("JPG", "C:\\WORK\\bad.jpg");
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Can't open 'C:\\WORK\\gone.bmp'.",
                                                       "'C:\\WORK\\bad.jpg' is a bad JPG file."}));
    EXPECT_EQ(boxes.boxes().back().flags, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// A JPEG cut short is converted, and the batch and Show Info say that it is damaged.
TEST_F(BrowserCommands, AJpegCutShortIsNamedAsDamaged) {
    // Makes the test depend on the convert tool; the macro also supplies im, the command used in
    // the next line.
    REQUIRE_TOOL(im, "/usr/bin/convert");
    ASSERT_EQ(RunCommand(im + " -size 64x64 plasma: -quality 90 " + Host("whole.jpg")), 0);
    Bytes bytes = ReadBytes(Host("whole.jpg"));
    // resize cuts the data because the whole picture is longer than 900 bytes. The header is
    // complete, so the size of 64 x 64 is still known, and the 900 comes back as the file size in
    // Show Info.
    bytes.resize(900);  // past the first row of blocks
    WriteBytes(Host("cut.jpg"), bytes);
    MessageBoxScript boxes;
    boxes.Expect(IDOK).Expect(IDOK);
    Start();
    Choose({"cut.jpg", "whole.jpg"});
    BatchConvert("BMP");
    // Damaged files have their own message, apart from those that were not converted, since
    // cut.BMP is written all the same. whole.jpg is converted too and is not mentioned.
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"The following files are damaged and were converted as far as "
                                                       "they go: cut.jpg: 'cut.jpg' is cut short: part of the picture "
                                                       "is missing.| "}));
    EXPECT_TRUE(win::FileExists(Win("cut.BMP")));
    ShowInfo("JPG", "C:\\WORK\\cut.jpg");
    // For a damaged picture the warning follows the usual lines in the same box, with the full
    // path where the batch gives the bare name.
    EXPECT_EQ(boxes.texts().back(), "File: C:\\WORK\\cut.jpg\nDimensions: 64 x 64\nSize: 900 bytes\nBits/Pixel: 24\n'C:\\WORK\\cut.jpg' is cut short: part of the picture "
                                        "is missing.");
}
