/*
 * Drives the list, menu, button and form classes with synthetic Qt keys and clicks and checks the
 * state and the events that come out, often by logging handler calls in a vector and comparing the
 * order. The list tests work on temporary host folders that a drive table presents as C:, D: and
 * so on, so paths go in and come out in Windows form. That table is set up before the components
 * that look drives up in it. Components with handlers get them after their setup where the setup's
 * own events must not be counted. Modal tests queue their actions first, because the modal call
 * returns only when the form has ended.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "modal.h"
#include "platform/forms/filectrls.h"
#include "platform/forms/form.h"
#include "platform/forms/menus.h"
#include "platform/forms/stdctrls.h"
#include "platform/win/files.h"
#include "support.h"

namespace {

// Keeps the process's current folder for the test and puts it back afterwards.
class KeepCurrentFolder {
public:
    // With a null buffer getcwd allocates one with malloc, which is why the destructor uses free.
    // If getcwd fails the pointer is null: the return is skipped and free does nothing.
    KeepCurrentFolder() : saved_(getcwd(nullptr, 0)) {}
    // The tests declare this after their TempFolder objects. Locals are destroyed in reverse
    // order, so the process has left a temporary folder before that folder's own object goes.
    ~KeepCurrentFolder() {
        // ADD_FAILURE records the failure and goes on, so the buffer is still freed; the ASSERT
        // macros return from the function and are not usable in a destructor.
        if (saved_ && chdir(saved_) != 0) ADD_FAILURE() << "cannot return to " << saved_;
        free(saved_);
    }

private:
    char* saved_;
};

std::string HostCurrentFolder() {
    char* cwd = getcwd(nullptr, 0);
    std::string out = cwd ? cwd : "";
    free(cwd);
    return out;
}

// The single byte is only filler: the lists are checked by name and count, not by what the files
// hold.
void Touch(const TempFolder& folder, const std::string& name) { WriteBytes(folder.File(name), {1}); }

void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(widget, key, modifiers);
}

// Clicks the item's middle in a list.
void ClickItem(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The rectangle is in viewport coordinates, so the click has to go to the viewport and not to
    // the list itself. The row must be scrolled into view for its middle to be hit.
    QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
}

}  // namespace

TEST(DriveComboBox, ChoosingAnotherDriveRaisesChangeEachTime) {
    TempFolder c, d;
    DriveTable drives("C=" + c.path() + ";D=" + d.path());
    KeepCurrentFolder keep;
    // Must come before the combo box is made, since the box takes its first drive from the current
    // folder.
    ASSERT_EQ(chdir(c.path().c_str()), 0);
    TDriveComboBox combo(nullptr);
    EXPECT_EQ(combo.Drive(), 'C') << "starts on the current folder's drive";
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1).toStdString(), "d: [" + d.path() + "]");
    int changes = 0;
    combo.OnChange = [&](TObject*) { ++changes; };
    // A lower-case letter is accepted and reported as a capital, so the 'D' that follows names the
    // same drive and the count stays at 1.
    combo.SetDrive('d');
    EXPECT_EQ(combo.Drive(), 'D');
    combo.SetDrive('D');
    EXPECT_EQ(changes, 1) << "the same drive again is no change";
    combo.SetDrive('C');
    EXPECT_EQ(changes, 2);
    combo.SetDrive('Q');
    EXPECT_EQ(changes, 2) << "a drive that is not in the table is ignored";
    EXPECT_EQ(combo.currentIndex(), 0);
}

TEST(FileListBox, ListsMatchingNamesSortedWithoutCase) {
    TempFolder folder;
    DriveTable drives("C=" + folder.path());
    // Each name tries one rule: "tga" has no extension, "y.tga.txt" has a wanted one that is not
    // last, and ".hidden.bmp" matches the mask but is left out for its leading point. A.bmp and
    // a.BMP are two files, which needs a host file system that tells case apart.
    for (const char* name : {"b.JPG", "A.bmp", "c.tif", "d.tiff", "e.jpeg", "notes.txt", ".hidden.bmp", "a.BMP",
                             "x.avi", "y.tga.txt", "z.Pcx", "tga", "B_.bmp"})
        Touch(folder, name);
    // A folder whose name matches the mask; only files may be listed.
    mkdir(folder.File("sub.bmp").c_str(), 0755);
    TFileListBox list(nullptr);
    list.SetDirectory("C:\\");
    list.SetMask("*.bmp;*.jpg;*.pcx;*.tga;*.tif;*.avi");
    // d.tiff is matched as Windows matches it through its short name D~1.TIF; e.jpeg's
    // short name has JPE and is not. B_.bmp follows b.JPG as b_.bmp does (a point comes
    // before an underline), though a capital comes before both in the bytes.
    std::vector<std::string> expected = {"A.bmp", "a.BMP", "b.JPG", "B_.bmp", "c.tif", "d.tiff", "x.avi", "z.Pcx"};
    EXPECT_EQ(list.Items(), expected);
    EXPECT_EQ(list.ItemIndex(), -1);
    // FileListShows puts one name to a mask without a list. "*.*" takes names without a point too,
    // as on Windows, and "?" stands for one character here: "a?.bmp" takes a1.bmp but not a12.bmp,
    // whatever the case.
    EXPECT_TRUE(FileListShows("photo.jpg", "*.*"));
    EXPECT_TRUE(FileListShows("readme", "*.*"));
    EXPECT_TRUE(FileListShows("a1.bmp", "a?.BMP"));
    EXPECT_FALSE(FileListShows("a12.bmp", "a?.bmp"));
}

TEST(FileListBox, EveryReadingAndEveryMoveRaisesChange) {
    TempFolder folder;
    DriveTable drives("C=" + folder.path());
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp"}) Touch(folder, name);
    TFileListBox list(nullptr);
    list.SetDirectory("C:\\");
    list.SetMultiSelect(true);
    list.resize(150, 150);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    std::vector<std::string> events;
    // Set after SetDirectory, so the first reading of the folder is not in the log.
    list.OnChange = [&](TObject*) { events.push_back("change"); };
    list.OnClick = [&](TObject*) { events.push_back("click"); };
    // Nothing in the folder has changed between the two readings, yet each raises the event: a
    // reading is not compared with the one before.
    list.Update();
    list.Update();
    EXPECT_EQ(events, (std::vector<std::string>{"change", "change"}));

    events.clear();
    ClickItem(&list, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"click", "change"}));
    EXPECT_TRUE(list.Selected(1));
    EXPECT_EQ(list.ItemIndex(), 1);

    events.clear();
    PressKey(&list, Qt::Key_Down);
    EXPECT_EQ(events, (std::vector<std::string>{"click", "change"})) << "a key move is a click too";
    EXPECT_TRUE(list.Selected(2));

    events.clear();
    // Row 2 is still selected from the key move. Control adds row 0 to it, which leaves the
    // two-file selection that the right clicks below start from.
    ClickItem(&list, 0, Qt::ControlModifier);
    EXPECT_TRUE(list.Selected(0));
    EXPECT_TRUE(list.Selected(2));
    EXPECT_EQ(events, (std::vector<std::string>{"click", "change"}));

    // The right button, before the popup menu: a selected file keeps the selection, one
    // not selected becomes the selection alone.
    events.clear();
    // Row 2 is part of the selection, so nothing changes and no event is raised; row 1 afterwards
    // is not, so it replaces both selected rows and raises a change without a click.
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, list.visualItemRect(list.item(2)).center());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(list.Selected(0));
    EXPECT_TRUE(list.Selected(2));
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, list.visualItemRect(list.item(1)).center());
    EXPECT_EQ(events, std::vector<std::string>{"change"}) << "no click: no automatic preview";
    EXPECT_FALSE(list.Selected(0));
    EXPECT_TRUE(list.Selected(1));
    EXPECT_FALSE(list.Selected(2));
    EXPECT_EQ(list.ItemIndex(), 1);
}

TEST(FileListBox, AChangeOfFolderShowsTheListFromItsTop) {
    TempFolder folder;
    DriveTable drives("C=" + folder.path());
    for (const char* sub : {"A", "B"}) {
        mkdir(folder.File(sub).c_str(), 0755);
        // Both folders hold 60 files, so the scroll position reached in A would also be valid in
        // B. The list can therefore end at 0 only by being put back, not because B is too short.
        for (int i = 0; i < 60; ++i) Touch(folder, std::string(sub) + "/" + std::to_string(i) + ".bmp");
    }
    TFileListBox list(nullptr);
    list.resize(150, 100);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.SetDirectory("C:\\A");
    list.scrollToBottom();
    QApplication::processEvents();
    // Without a real scroll away from the top the last check would pass and prove nothing.
    ASSERT_GT(list.verticalScrollBar()->value(), 0);
    list.SetDirectory("C:\\B");
    QApplication::processEvents();
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
}

TEST(FileListBox, KeyDownGetsVirtualKeysAndCanSwallowThem) {
    TempFolder folder;
    DriveTable drives("C=" + folder.path());
    for (const char* name : {"1.bmp", "2.bmp"}) Touch(folder, name);
    TFileListBox list(nullptr);
    list.SetDirectory("C:\\");
    // Starting on the first row leaves Down a row to move to, so an index still at 0 shows that
    // the key was stopped.
    list.SetItemIndex(0);
    std::vector<WORD> keys;
    // The key arrives by reference, and the handler stops it by writing 0. Return and the keypad's
    // Enter both come as VK_RETURN.
    list.OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        keys.push_back(key);
        if (key == VK_DOWN) key = 0;
    };
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter, Qt::Key_A, Qt::Key_Down})
        PressKey(&list, key);
    EXPECT_EQ(keys, (std::vector<WORD>{VK_ESCAPE, VK_DELETE, VK_RETURN, VK_RETURN, 'A', VK_DOWN}));
    EXPECT_EQ(list.ItemIndex(), 0) << "a key set to 0 does not reach the list";
}

TEST(DirectoryListBox, ShowsThePathAndSubfoldersAndFollowsWithTheFileList) {
    TempFolder root;
    DriveTable drives("C=" + root.path());
    KeepCurrentFolder keep;
    // PICS comes first because mkdir does not make missing parents.
    for (const char* sub : {"PICS", "PICS/beach", "PICS/Alps", "PICS/.cache", "PICS/zoo"})
        mkdir(root.File(sub).c_str(), 0755);
    Touch(root, "PICS/one.bmp");
    TDirectoryListBox folders(nullptr);
    TFileListBox files(nullptr);
    files.SetMask("*.bmp");
    folders.SetFileList(&files);
    std::vector<std::string> seen;
    // Records the file list's folder and count at the moment of the event. Had the file list
    // followed only afterwards, the entry would not read "C:\PICS 1".
    folders.OnChange = [&](TObject*) { seen.push_back(files.Directory() + " " + std::to_string(files.Count())); };

    folders.SetDirectory("C:\\PICS\\");
    EXPECT_EQ(folders.Directory(), "C:\\PICS");
    EXPECT_EQ(HostCurrentFolder(), root.File("PICS")) << "the folder becomes the current folder";
    EXPECT_EQ(seen, std::vector<std::string>{"C:\\PICS 1"}) << "the file list follows before the change event";
    std::vector<std::string> shown;
    for (int i = 0; i < folders.count(); ++i) shown.push_back(folders.item(i)->text().toStdString());
    // The rows are the path from the root down, then the subfolders of the last folder. The folder
    // .cache is left out, and PICS, the folder shown, is the current row 1.
    EXPECT_EQ(shown, (std::vector<std::string>{"c:\\", "PICS", "Alps", "beach", "zoo"}));
    EXPECT_EQ(folders.currentRow(), 1);
    // The path's folders show open, the ones inside it closed.
    const qint64 open = folders.item(0)->icon().cacheKey(), closed = folders.item(2)->icon().cacheKey();
    EXPECT_NE(open, closed);
    EXPECT_EQ(folders.item(1)->icon().cacheKey(), open);
    EXPECT_EQ(folders.item(4)->icon().cacheKey(), closed);
    EXPECT_FALSE(folders.item(0)->icon().isNull());

    // A double click opens a folder; the root item goes up.
    folders.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&folders));
    QRect alps = folders.visualItemRect(folders.item(2));
    QTest::mouseClick(folders.viewport(), Qt::LeftButton, {}, alps.center());
    QTest::mouseDClick(folders.viewport(), Qt::LeftButton, {}, alps.center());
    EXPECT_EQ(folders.Directory(), "C:\\PICS\\Alps");
    EXPECT_EQ(files.Directory(), "C:\\PICS\\Alps");
    // Row 0 is the root of the path, so Return on it goes from C:\PICS\Alps straight to C:\, not
    // just one level up.
    folders.setCurrentRow(0);
    PressKey(&folders, Qt::Key_Return);
    EXPECT_EQ(folders.Directory(), "C:\\");

    // A relative path starts from the folder shown, here C:\. The ".." has nowhere higher to go
    // and stays at the root, "." adds nothing, and the result is C:\PICS\zoo.
    folders.SetDirectory("..\\PICS\\.\\zoo");
    EXPECT_EQ(folders.Directory(), "C:\\PICS\\zoo");
}

TEST(FileListBox, TheFocusedListShowsItsFocusOnItsFrame) {
    TempFolder folder;
    DriveTable drives("C=" + folder.path());
    KeepCurrentFolder keep;
    QWidget window;
    // The window is declared before its children so that they are destroyed first and leave it; a
    // QWidget deletes the children it still has, which must not happen to objects on the stack.
    TDirectoryListBox folders(&window);
    TFileListBox files(&window);
    folders.SetBounds(0, 0, 100, 100);
    files.SetBounds(110, 0, 100, 100);
    window.show();
    // The highlight compared below is the one of the palette's active group, so the window has to
    // be active before the frames are looked at.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QColor highlight = files.palette().color(QPalette::Active, QPalette::Highlight);
    // Reads a pixel in the leftmost column, halfway down the 100-pixel list, where the frame is
    // drawn.
    auto frameColour = [](QWidget& list) { return list.grab().toImage().pixelColor(0, 50); };
    // Both frames are checked on each pass, so the second pass also proves that the file list
    // drops the highlight when it loses the focus.
    for (QWidget* focused : {static_cast<QWidget*>(&files), static_cast<QWidget*>(&folders)}) {
        focused->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(frameColour(files) == highlight, focused == &files);
        EXPECT_EQ(frameColour(folders) == highlight, focused == &folders);
    }
}

TEST(DirectoryListBox, AFolderThatCannotBeOpenedIsReportedAndBothListsStayWhereTheyWere) {
    TempFolder root;
    DriveTable drives("C=" + root.path());
    KeepCurrentFolder keep;
    mkdir(root.File("gone").c_str(), 0755);
    Touch(root, "here.bmp");
    TDirectoryListBox folders(nullptr);
    TFileListBox files(nullptr);
    folders.SetFileList(&files);
    folders.SetDirectory("C:\\");
    rmdir(root.File("gone").c_str());  // listed, then removed: it cannot be read any more

    MessageBoxScript boxes;
    boxes.Expect(IDOK);
    // Row 0 is the root and row 1 the only subfolder; here.bmp is a file and has no row in this
    // list.
    folders.setCurrentRow(1);
    ASSERT_EQ(folders.currentItem()->text(), "gone");
    PressKey(&folders, Qt::Key_Return);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot read the folder C:\\gone");
    EXPECT_EQ(folders.Directory(), "C:\\");
    EXPECT_EQ(folders.currentItem()->text(), "c:\\") << "the highlight is back on the folder shown";
    EXPECT_EQ(files.Directory(), "C:\\");
    EXPECT_EQ(files.Items(), std::vector<std::string>{"here.bmp"});
}

TEST(DirectoryListBox, AnUnreadableDriveRaisesAndChangesNothing) {
    TempFolder c, d;
    // E: is in the table but its host folder does not exist. The drive is thus known and still
    // unreadable, unlike a letter missing from the table.
    DriveTable drives("C=" + c.path() + ";D=" + d.path() + ";E=" + c.path() + "/missing");
    KeepCurrentFolder keep;
    mkdir(d.File("deep").c_str(), 0755);
    ASSERT_EQ(chdir(c.path().c_str()), 0);
    TDirectoryListBox folders(nullptr);
    int changes = 0;
    folders.OnChange = [&](TObject*) { ++changes; };
    // A call from code gets the failure as an exception, while the key press in the test before
    // shows it in a message box. The current folder must be unchanged after it too.
    EXPECT_THROW(folders.SetDrive('E'), Exception);
    EXPECT_EQ(folders.Directory(), "C:\\");
    EXPECT_EQ(HostCurrentFolder(), c.path());
    EXPECT_EQ(changes, 0);

    folders.SetDrive('D');
    folders.SetDirectory("deep");
    folders.SetDrive('C');
    folders.SetDrive('D');
    EXPECT_EQ(folders.Directory(), "D:\\deep") << "a drive keeps the folder last shown on it";
    EXPECT_EQ(changes, 4);
}

TEST(Form, OuterSizeIsClientPlusEdgesCaptionAndMenuBar) {
    TForm form;
    form.SetBounds(10, 20, 300, 200);
    EXPECT_EQ(form.Width(), 300);
    EXPECT_EQ(form.Height(), 200);
    EXPECT_EQ(form.ClientWidth(), 300 - 2 * GetSystemMetrics(SM_CXEDGE));
    EXPECT_EQ(form.ClientHeight(), 200 - GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CYEDGE));
    TMainMenu menu;
    menu.Add(new TMenuItem("File"));
    // Taken before the menu is set, because the form then grows by the height of the bar and keeps
    // its client height. The growth over the first 200 gives the bar's height, which is also where
    // the client area starts.
    int client = form.ClientHeight();
    form.SetMenu(&menu);
    EXPECT_EQ(form.ClientHeight(), client) << "the menu bar lies outside the client area";
    int menuBar = form.Height() - 200;
    EXPECT_GT(menuBar, 0);
    EXPECT_EQ(form.ClientArea()->height(), client);
    EXPECT_EQ(form.ClientArea()->y(), menuBar);
    // Setting the client size works the outer size out again from the edges, the caption and the
    // menu bar, so the bar must not be lost from the sum.
    form.SetClientWidth(100);
    form.SetClientHeight(50);
    EXPECT_EQ(form.Width(), 100 + 2 * GetSystemMetrics(SM_CXEDGE));
    EXPECT_EQ(form.Height(), 50 + menuBar + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYEDGE));
    EXPECT_EQ(form.ClientArea()->height(), 50);
}

TEST(Form, CentredAtEachShowingAtTheSizeItsOnShowGave) {
    TForm form;
    form.SetBounds(0, 0, 200, 100);
    form.SetPosition(poScreenCenter);
    int shows = 0;
    form.OnShow = [&](TObject*) {
        ++shows;
        // The width is 300 at the first showing and 400 at the second. Centring before OnShow
        // would use the old width and miss the expected left edge.
        form.SetWidth(200 + 100 * shows);  // as a player takes its movie's size
    };
    for (int showing = 1; showing <= 2; ++showing) {
        // Moves the form off centre, so the second showing passes only if it centres the form
        // anew.
        form.SetLeft(5);
        form.Show();
        EXPECT_EQ(shows, showing);
        EXPECT_EQ(form.Left(), (Screen->Width() - form.Width()) / 2) << "showing " << showing;
        EXPECT_EQ(form.Top(), (Screen->Height() - 100) / 2);
        form.Hide();
    }
}

TEST(Form, DialogsAreDialogWindowsWithoutMinimiseOrMaximise) {
    TForm form;
    form.SetDialog(true);
    const Qt::WindowFlags flags = form.windowFlags();
    // The mask keeps the bits for the kind of window; the buttons are separate hint bits, tested
    // on their own.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    form.SetBorderIcons(0);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(Form, WithoutTheSystemMenuAWindowManagersCloseBoxDoesNotCloseIt) {
    Watchdog watchdog;
    TForm form;
    form.SetDialog(true);
    form.SetBorderIcons(0);
    WhenModalShown([&](QWidget*) {
        // Closing the QWindow takes the path of a request from outside, unlike form.Close(). The
        // handle is there because the form has been shown by now.
        form.windowHandle()->close();  // as the window manager's close box asks
        QApplication::processEvents();
        EXPECT_TRUE(form.isVisible());
        // With the outside close ignored, this is what ends the modal loop and lets ShowModal
        // return.
        form.SetModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
}

TEST(Form, PlacedBesideAnotherWindowInsideTheScreen) {
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    TForm other, dialog;
    dialog.SetBounds(0, 0, 262, 200);
    struct Case {
        QRect other;
        QPoint expected;
    } cases[] = {
        {{100, 50, 320, 240}, {420, 50}},                                          // to its right
        {{free.right() - 400, 50, 400, 300}, {free.right() - 400 - 262, 50}},       // to its left
        {{0, free.bottom() - 20, free.width(), 300}, {0, free.bottom() + 1 - 200}},  // kept inside
    };
    for (const Case& c : cases) {
        other.SetBounds(c.other.x(), c.other.y(), c.other.width(), c.other.height());
        dialog.PlaceBeside(&other);
        EXPECT_EQ(QPoint(dialog.Left(), dialog.Top()), c.expected) << c.other.x() << "," << c.other.y();
    }
}

TEST(Form, CaptionsFitTheLayoutsAt11Pixels) {
    TForm form;
    EXPECT_EQ(form.font().pixelSize(), 11);
    TCheckBox box(form.ClientArea());
    box.SetBounds(32, 80, 109, 13);
    box.SetCaption("Proportional");
    QFont bold = box.font();
    bold.setBold(true);
    box.setFont(bold);
    const int mark = box.style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &box);
    EXPECT_LE(mark, 13) << "the mark fits the 13-pixel check box";
    EXPECT_LE(QFontMetrics(bold).height(), 13) << "so does the caption";
    // Mark, gap and text together must fit the 109 pixels of the box, or the caption would be cut
    // off.
    EXPECT_LE(box.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &box) +
                  box.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &box) +
                  QFontMetrics(bold).horizontalAdvance("Proportional"),
              109);
}

TEST(Form, ShowModalReturnsItsModalResultAndOnCloseMayRefuse) {
    Watchdog watchdog;
    TForm form;
    int closes = 0;
    form.OnClose = [&](TObject*, TCloseAction& action) {
        // The first close comes from SetModalResult(mrOk) and is refused, which also drops that
        // result. The second comes from Close() and passes, so ShowModal returns mrCancel after
        // two closes.
        if (++closes == 1) action = caNone;  // the first close is refused
    };
    WhenModalShown([&](QWidget* modal) {
        EXPECT_EQ(modal, &form);
        form.SetModalResult(mrOk);
        // Runs on a later turn of the event loop, once the modal loop has acted on mrOk and met
        // the refusal; a check made here directly would come too early.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(form.isVisible()) << "a refused close keeps the form open";
            QTest::keyClick(&form, Qt::Key_Escape);  // no effect: no handler ends it
            form.Close();
        });
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(form.isVisible());
}

// A form shown modal before its loop runs (a picture shown at start-up, while the rest
// of the program is made) that is closed in that time ends its loop at once, and does
// not show again.
TEST(Form, AFormClosedBeforeItsModalLoopEndsIt) {
    Watchdog watchdog(2000);
    TForm form;
    int closes = 0;
    form.OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    form.BeginModal();
    form.Close();
    EXPECT_EQ(form.ShowModal(), mrCancel);
    // OnClose was raised by Close() alone; ShowModal finds the form already ended and does not
    // raise it again.
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form.isVisible());
}

TEST(Form, KeyPreviewSeesKeysBeforeTheFocusedComponent) {
    TForm form;
    TFileListBox list(form.ClientArea());
    std::vector<std::string> order;
    list.OnKeyDown = [&](TObject*, WORD&, TShiftState) { order.push_back("list"); };
    form.OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        order.push_back("form");
        // The form lets A through and stops Escape, so the log reads form, list for A and just
        // form for Escape.
        if (key == VK_ESCAPE) key = 0;
    };
    form.SetKeyPreview(true);
    form.SetActiveControl(&list);
    form.Show();
    // Makes the form active without waiting for a window manager, so that setFocus on the list
    // takes effect at once.
    QApplication::setActiveWindow(&form);
    list.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &list);
    QTest::keyClick(&list, Qt::Key_A);
    QTest::keyClick(&list, Qt::Key_Escape);
    EXPECT_EQ(order, (std::vector<std::string>{"form", "list", "form"}));
}

TEST(MenuItem, ClickRaisesOnClickAndLeavesTheCheckMarkToItsOwner) {
    TPopupMenu popup;
    TMenuItem* parent = popup.Add(new TMenuItem("Convert To..."));
    TMenuItem* item = parent->Add(new TMenuItem("BMP"));
    int clicks = 0;
    item->OnClick = [&](TObject* sender) {
        EXPECT_EQ(sender, item);
        ++clicks;
    };
    item->SetChecked(true);
    // Triggering a checkable QAction normally flips its mark. The item has to undo that, since
    // only its owner may change the mark through SetChecked.
    item->Action()->trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(item->Checked());
    EXPECT_TRUE(item->Action()->isChecked());
    item->SetChecked(false);
    EXPECT_FALSE(item->Action()->isCheckable()) << "an unchecked item shows no mark";
    item->SetEnabled(false);
    item->Click();
    EXPECT_EQ(clicks, 1) << "a disabled item does not click";
    EXPECT_EQ(parent->Count(), 1);
    EXPECT_EQ(popup.Items(0)->Items(0)->Caption(), "BMP");
}

TEST(MenuItem, EachItemGetsAMnemonicItsSiblingsDoNotUse) {
    TPopupMenu popup;
    struct {
        const char* caption;
        const char* shown;
    } cases[] = {
        {"Preview", "&Preview"},
        {"Convert To...", "&Convert To..."},
        {"Delete", "&Delete"},
        {"Show Info", "&Show Info"},
        {"SlideShow", "S&lideShow"},   // its word's first letter is taken
        {"Save & Quit", "Save && &Quit"},  // an '&' of the caption stays an '&'
    };
    // Letters are given out in the order of adding, so the order of the cases matters. "Show Info"
    // has S before "SlideShow" comes, which falls back to its l; "Save & Quit" finds S taken and
    // prefers Q, the start of another word, to the letters inside "Save".
    for (const auto& c : cases) {
        TMenuItem* item = popup.Add(new TMenuItem(c.caption));
        EXPECT_EQ(item->Action()->text().toStdString(), c.shown);
        EXPECT_EQ(item->Caption(), c.caption) << "the caption itself has no mnemonic mark";
    }
}

TEST(Form, TheMainMenuOpensFromTheKeyboard) {
    TForm form;
    TMainMenu* menu = new TMainMenu();
    TMenuItem* options = menu->Add(new TMenuItem("Options"));
    // Shares its first letter with About but sits in a submenu, so it is no sibling and About
    // keeps A for its mnemonic.
    options->Add(new TMenuItem("Automatic Preview"));
    TMenuItem* about = menu->Add(new TMenuItem("About"));
    form.SetMenu(menu);
    int abouts = 0;
    about->OnClick = [&](TObject*) { ++abouts; };
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QMenu* optionsMenu = options->Action()->menu();

    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_TRUE(optionsMenu->isVisible()) << "F10 opens the first menu";
    // Closed again so that the next check sees the menu opened by its own key and not left open by
    // this one.
    optionsMenu->hide();
    QTest::keyClick(&form, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(optionsMenu->isVisible()) << "Alt and the mnemonic open a menu";
    optionsMenu->hide();
    QTest::keyClick(&form, Qt::Key_A, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(abouts, 1) << "Alt and the mnemonic choose an item without a menu";
    // The test owns the menu and deletes it while the form still exists, the same order that the
    // menu on the stack in the size test gets.
    delete menu;
}

TEST(Form, ThePopupMenuOpensFromTheKeyboard) {
    TForm form;
    TPopupMenu popup;
    popup.Add(new TMenuItem("Preview"));
    form.SetPopupMenu(&popup);
    TButton button(form.ClientArea());
    form.SetActiveControl(&button);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // (The Menu key is turned into the same request by Qt's window system layer.)
    QTest::keyClick(&button, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(popup.Menu()->isVisible());
    popup.Menu()->hide();
}

TEST(Events, AnExceptionInAHandlerIsShownAndGoesNoFurther) {
    MessageBoxScript boxes;
    boxes.Expect(IDOK);
    // Application is shared by the whole program, so this title stays set after the test. The
    // message box takes its title from it.
    Application->Title = "Zelk for Windows 3.01";
    TButton button(nullptr);
    button.OnClick = [](TObject*) { throw Exception("broken"); };
    // Returns normally although the handler throws: the exception is caught on the way and shown,
    // because it must not travel up through Qt's event code.
    button.click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "broken");
    EXPECT_EQ(boxes.boxes()[0].title, "Zelk for Windows 3.01");
}
