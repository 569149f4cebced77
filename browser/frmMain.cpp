/*
 * Builds the browser window and turns its events into work on the selected files: previewing,
 * viewing, converting, deleting and slide shows. The lists and the code outside this class meet in
 * globals: gszCurrentGraphicPath follows the folder, gszGraphicFile names the file to open, and
 * giDirFiles and glDirSize hold the folder's totals. A folder change must store the path before
 * GetDirectoryInfo adds up the lengths, and GetChosenGraphicFile must run before a file is opened.
 * Several handlers pump window messages while they work, so the click, double-click and key
 * handlers refuse to be entered again.
 */
#include "frmMain.h"

#include <algorithm>

#include "browser/batchconvert.h"
#include "browser/chosenfiles.h"
#include "browser/deletefiles.h"
#include "browser/fileinfo.h"
#include "browser/preview.h"
#include "platform/forms/accessibility.h"
#include "imaging/slots.h"
#include "platform/win/devicecaps.h"
#include "platform/win/files.h"
#include "platform/win/windows.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "shell/options.h"
#include "slideshow/frmBlack.h"
#include "slideshow/slideshow.h"
#include "video/frmAvi.h"
#include "viewer/frmImage.h"
#include "viewer/viewgraphic.h"

namespace {

// A handler's busy flag: set for the run of the handler and cleared on every way out.
class BusyGuard {
public:
    // The guard does not test the flag itself. A handler must return on a set flag before it makes
    // a guard, or the inner guard would clear the flag while the outer run is still going.
    explicit BusyGuard(int& flag) : flag_(flag) { flag_ = 1; }
    ~BusyGuard() { flag_ = 0; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    int& flag_;
};

// The pictures the file list shows; it shows films besides.
const char* const kPictureMask = "*.bmp;*.jpg;*.pcx;*.tga;*.tif";

// Each handler has its own flag because they may nest: Ctrl+Enter on a film calls
// filelist1DblClick from inside filelist1KeyDown, which one shared flag would block.
int g_clickBusy = 0;
int g_dblClickBusy = 0;
int g_keyDownBusy = 0;

const char* const kAboutText =
    "Zelk For Windows 3.01\n\n"
    "Browses, views and converts BMP, JPG, PCX, TGA and TIF pictures, and plays AVI films.\n\n"
    "Built on the Zelk imaging library, with libjpeg-turbo, libtiff and FFmpeg beneath it.";

}  // namespace

TfrmMain::TfrmMain() {
    BuildMenus();
    SetBounds(150, 172, 583, 281);
    SetPosition(poScreenCenter);
    SetBorderIcons(biSystemMenu | biMinimize);
    QWidget* client = ClientArea();

    drive1 = new TDriveComboBox(client);
    drive1->SetBounds(4, 10, 153, 19);

    directory1 = new TDirectoryListBox(client);
    directory1->SetBounds(4, 32, 153, 141);
    directory1->setAccessibleName("Folders");

    filelist1 = new TFileListBox(client);
    filelist1->SetBounds(164, 14, 177, 159);
    filelist1->setAccessibleName("Files");
    // Films are added only here. ListedAsPicture uses kPictureMask alone, so a film appears in the
    // list but does not count as a picture.
    filelist1->SetMask(std::string(kPictureMask) + ";*.avi");
    filelist1->SetMultiSelect(true);
    filelist1->SetShowHint(true);
    QPalette black = filelist1->palette();
    black.setColor(QPalette::Text, Qt::black);
    filelist1->setPalette(black);
    // directory1Change reads the new folder from filelist1, not from directory1, so it relies on
    // this link to carry the folder over.
    directory1->SetFileList(filelist1);

    cmdRefresh = new TButton(client);
    cmdRefresh->SetBounds(216, 182, 65, 21);
    cmdRefresh->SetCaption("Refresh");

    progress1 = new TProgressBar(client);
    progress1->SetHeight(25);
    progress1->SetAlign(alBottom);
    progress1->SetMin(0);
    progress1->SetMax(100);
    // Hidden until a batch conversion or a deletion shows it; both set it as a percentage, hence
    // the range 0 to 100.
    progress1->SetVisible(false);
    progress1->setAccessibleName("Progress");

    panelPreview = new TPanel(client);
    panelPreview->SetBounds(364, 18, 200, 150);
    panelPreview->SetBevelInner(bvLowered);
    panelPreview->SetBevelOuter(bvLowered);
    panelPreview->SetBevelWidth(2);
    panelPreview->SetBorderWidth(1);
    AnnounceAsPicture(panelPreview);
    panelPreview->setAccessibleName("Preview");
    // The popup's commands work on the file list's selection, not on the preview.
    panelPreview->setContextMenuPolicy(Qt::PreventContextMenu);

    cmdClear = new TButton(client);
    cmdClear->SetBounds(434, 182, 65, 21);
    cmdClear->SetCaption("Clear");

    SetActiveControl(filelist1);
    // Comes last because it dereferences every control and menu item made above, and because
    // handlers such as filelist1Change reach the window through the global frmMain, which `frmMain
    // = new TfrmMain` sets only after the constructor returns.
    ConnectEvents();
}

// Check marks are left off here; FormShow adds them once the options have been read.
void TfrmMain::BuildMenus() {
    mnuMain = new TMainMenu();
    mnuMain->setParent(this);
    Options1 = mnuMain->Add(new TMenuItem("Options"));
    mnuAutomaticPreview = Options1->Add(new TMenuItem("Automatic Preview"));
    mnuVerifyDeletes = Options1->Add(new TMenuItem("Verify Deletes"));
    mnuAbout = mnuMain->Add(new TMenuItem("About"));
    SetMenu(mnuMain);

    popup1 = new TPopupMenu();
    popup1->setParent(this);
    mnuPreview = popup1->Add(new TMenuItem("Preview"));
    mnuConvertTo = popup1->Add(new TMenuItem("Convert To..."));
    mnuConvertToBMP = mnuConvertTo->Add(new TMenuItem("BMP"));
    mnuConvertToJPG = mnuConvertTo->Add(new TMenuItem("JPG"));
    mnuConvertToPCX = mnuConvertTo->Add(new TMenuItem("PCX"));
    mnuConvertToTGA = mnuConvertTo->Add(new TMenuItem("TGA"));
    mnuConvertToTIF = mnuConvertTo->Add(new TMenuItem("TIF"));
    mnuDelete = popup1->Add(new TMenuItem("Delete"));
    mnuShowInfo = popup1->Add(new TMenuItem("Show Info"));
    mnuSlideShow = popup1->Add(new TMenuItem("SlideShow"));
    SetPopupMenu(popup1);
}

// The lambdas hold a bare this, so none of them may run after the window has been destroyed.
void TfrmMain::ConnectEvents() {
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    drive1->OnChange = [this](TObject* s) { drive1Change(s); };
    directory1->OnChange = [this](TObject* s) { directory1Change(s); };
    cmdRefresh->OnClick = [this](TObject* s) { cmdRefreshClick(s); };
    filelist1->OnChange = [this](TObject* s) { filelist1Change(s); };
    filelist1->OnClick = [this](TObject* s) { filelist1Click(s); };
    filelist1->OnDblClick = [this](TObject* s) { filelist1DblClick(s); };
    filelist1->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { filelist1KeyDown(s, k, sh); };
    filelist1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { filelist1MouseMove(s, sh, x, y); };
    panelPreview->OnDblClick = [this](TObject* s) { panelPreviewDblClick(s); };
    cmdClear->OnClick = [this](TObject* s) { cmdClearClick(s); };
    mnuAutomaticPreview->OnClick = [this](TObject* s) { mnuAutomaticPreviewClick(s); };
    mnuVerifyDeletes->OnClick = [this](TObject* s) { mnuVerifyDeletesClick(s); };
    mnuAbout->OnClick = [this](TObject* s) { mnuAboutClick(s); };
    mnuPreview->OnClick = [this](TObject* s) { mnuPreviewClick(s); };
    mnuConvertToBMP->OnClick = [this](TObject* s) { mnuConvertToBMPClick(s); };
    mnuConvertToJPG->OnClick = [this](TObject* s) { mnuConvertToJPGClick(s); };
    mnuConvertToPCX->OnClick = [this](TObject* s) { mnuConvertToPCXClick(s); };
    mnuConvertToTGA->OnClick = [this](TObject* s) { mnuConvertToTGAClick(s); };
    mnuConvertToTIF->OnClick = [this](TObject* s) { mnuConvertToTIFClick(s); };
    mnuDelete->OnClick = [this](TObject* s) { mnuDeleteClick(s); };
    mnuShowInfo->OnClick = [this](TObject* s) { mnuShowInfoClick(s); };
    mnuSlideShow->OnClick = [this](TObject* s) { mnuSlideShowClick(s); };
}

// ---- Start-up and shutdown ----

void TfrmMain::FormShow(TObject*) {
    SetCaption(kProductTitle);
    GetWindowEdges();
    giBitsPerPixel = GetDeviceCaps(Canvas()->Handle(), BITSPIXEL);
    // A 32-bit screen is recorded as 24 bits; lower depths stay as they are.
    if (giBitsPerPixel > 24) giBitsPerPixel = 24;
    // Must precede GetDirectoryInfo, which looks up the listed names in this folder.
    gszCurrentGraphicPath = directory1->Directory();
    GetDirectoryInfo();
    gcPreviewFlag = 0;
    ReadOptionsFile();
    // The items start unchecked, so only an option that is on needs its mark set. From then on
    // ToggleOption changes mark and option together.
    if (gcDeleteVerify) mnuVerifyDeletes->SetChecked(true);
    if (gcAutomaticPreview) mnuAutomaticPreview->SetChecked(true);
    gcSlideShow = 0;
    gcQuitKey = 0;
    // Gives drive1Change a drive to return to if the very first change fails.
    gcLastDrive = static_cast<unsigned char>(drive1->Drive());
    gszZelkPath = directory1->Directory();
    // frmBlack must already exist when this window is first shown.
    frmBlack->SetWidth(Screen->Width());
    frmBlack->SetHeight(Screen->Height());
}

void TfrmMain::FormClose(TObject*, TCloseAction&) { Quit(); }

// ---- Drives and folders ----

void TfrmMain::drive1Change(TObject*) {
    try {
        // Each step reads back what the control before it settled on: the file list takes drive
        // and folder from directory1, and the global path comes from the file list at the end.
        directory1->SetDrive(drive1->Drive());
        filelist1->SetDrive(directory1->Drive());
        directory1->Update();
        filelist1->SetDirectory(directory1->Directory());
        filelist1->Update();
        gszCurrentGraphicPath = filelist1->Directory();
        DoEvents();
        GetDirectoryInfo();
        // Reached only if nothing above threw, so a failed drive never replaces the last good one.
        // Going from C to an unreadable A leaves C here, and the catch block returns to C.
        gcLastDrive = static_cast<unsigned char>(drive1->Drive());
    } catch (const Exception&) {
        ErrorMessage("Can't access that drive!");
        directory1->SetDrive(static_cast<char>(gcLastDrive));
        filelist1->SetDrive(directory1->Drive());
        // Setting the drive list raises this handler again for the last good drive.
        drive1->SetDrive(filelist1->Drive());
    }
}

void TfrmMain::directory1Change(TObject*) {
    WaitCursor();
    // Stored before messages are pumped, so that whatever runs inside DoEvents already sees the
    // new folder.
    gszCurrentGraphicPath = filelist1->Directory();
    DoEvents();
    GetDirectoryInfo();
    NormalCursor();
}

void TfrmMain::cmdRefreshClick(TObject*) {
    filelist1->Update();
    ClearPreviewWindow();
    DoEvents();
}

// ---- The file list ----

void TfrmMain::filelist1Change(TObject*) { GetDirectoryInfo(); }

// The hint is made from the totals GetDirectoryInfo stored last, so moving the mouse does not read
// the disk.
void TfrmMain::filelist1MouseMove(TObject*, TShiftState, int, int) {
    std::string files, bytes, hint;
    SprintfDollar(files, giDirFiles);
    SprintfDollar(bytes, glDirSize);
    MakeString(hint, {files, " files: ", bytes, " bytes", ""});
    filelist1->SetHint(hint);
    DoEvents();
}

void TfrmMain::filelist1Click(TObject*) {
    if (g_clickBusy) return;
    BusyGuard busy(g_clickBusy);
    // Disabled while messages are pumped and the preview loads, so that further clicks cannot
    // change the selection halfway.
    filelist1->SetEnabled(false);
    DoEvents();
    // A preview left by an earlier click is cleared even when automatic preview is off, so it does
    // not stay beside a newly selected file.
    if (gcPreviewFlag) {
        gcPreviewFlag = 0;
        ClearPreviewWindow();
    }
    if (gcAutomaticPreview) ShowPreview();
    filelist1->SetEnabled(true);
    // Disabling the list took the keyboard focus away from it, so it has to be given back once the
    // list is enabled.
    filelist1->SetFocus();
    DoEvents();
}

void TfrmMain::filelist1DblClick(TObject*) {
    if (g_dblClickBusy) return;
    BusyGuard busy(g_dblClickBusy);
    std::string type;
    // Sets gszGraphicFile as well as the type; both branches below open that path.
    GetChosenGraphicFile(type);
    if (StrCompare(type, "AVI") == 0) {
        WaitCursor();
        // File name and display have to be in place before ShowModal, which does not return until
        // the film window closes.
        frmAvi->media1->FileName = gszGraphicFile;
        frmAvi->media1->Display = frmAvi;
        NormalCursor();
        frmAvi->ShowModal();
        return;
    }
    if (gcPreviewFlag) {
        // The slots are given back before the viewer loads its own picture.
        FreeImageMemory({kImage1, kImage2, kEndOfSlots});
        ClearPreviewWindow();
        gcPreviewFlag = 0;
    }
    ViewChosenPicturesReported(false);
}

void TfrmMain::ViewChosenPicturesReported(bool firstShown) {
    std::string name;
    // The name is declared outside the try block so that the message can use it. Only Exception
    // and types derived from it are caught; others pass on to the caller.
    try {
        StripPath(gszGraphicFile, name);
        ViewChosenPictures(firstShown);
    } catch (const Exception&) {
        std::string message;
        MakeString(message, {"Unknown error in trying to view ", name,
                             ".  You may need to exit Zelk 3.01 before you can delete this file.", ""});
        ErrorMessage(message);
    }
}

void TfrmMain::OpenStartFile(const std::string& name) {
    const int index = ListIndex(name);
    if (index < 0) {
        ErrorMessage("'" + name + "' is not a BMP, JPG, PCX, TGA, TIF or AVI file that Zelk can show.");
        return;
    }
    // The file is made the sole selection and then treated as double-clicked, so films and
    // pictures part ways in filelist1DblClick and not here.
    ChooseAlone(index);
    filelist1DblClick(filelist1);
}

// For a picture the viewer is already showing: the list only has to catch up with it, so the run
// is finished with EndViewGraphic instead of loading the picture again.
void TfrmMain::ViewStartPicture(const std::string& name) {
    const int index = ListIndex(name);
    if (index < 0) {  // gone from the folder since it was opened: no list to step through
        EndViewGraphic();
        return;
    }
    ChooseAlone(index);
    std::string type;
    // Called to set gszGraphicFile, which the viewing loop reads; the type is not used.
    GetChosenGraphicFile(type);
    ViewChosenPicturesReported(true);
}

// Compares names exactly, including upper and lower case, and gives -1 when there is no match.
int TfrmMain::ListIndex(const std::string& name) const {
    const std::vector<std::string>& names = filelist1->Items();
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// Sets every item, so any earlier selection is dropped. This matters because GetChosenGraphicFile
// and NeighbourPicture both go by the first selected item. The item index is moved along so that
// it agrees with the selection.
void TfrmMain::ChooseAlone(int index) {
    for (int i = 0; i < static_cast<int>(filelist1->Items().size()); ++i) filelist1->SetSelected(i, i == index);
    filelist1->SetItemIndex(index);
}

// Starts at the first selected item and goes by step until it meets something other than a film,
// or returns -1 at either end. With a.bmp, b.avi and c.jpg and the first selected, step 1 passes
// over 1 and returns 2, while step -1 returns -1. The step must not be 0, since on a film the loop
// would then never move.
int TfrmMain::NeighbourPicture(int step) const {
    const std::vector<std::string>& names = filelist1->Items();
    const int count = static_cast<int>(names.size());
    int index = 0;
    while (index < count && !filelist1->Selected(index)) ++index;
    for (index += step; index >= 0 && index < count; index += step) {
        std::string extension;
        GetFileExtension(names[index], extension);
        if (StrCompare(extension, "AVI") != 0) return index;
    }
    return -1;
}

void TfrmMain::ViewChosenPictures(bool firstShown) {
    // Lets the image window ask whether there is a picture in a direction without knowing the file
    // list; it is taken back after the loop.
    frmImage->HasNeighbour = [this](int step) { return NeighbourPicture(step) >= 0; };
    // firstShown counts for the first round only; every later picture has to be loaded by
    // ViewGraphic.
    for (bool shown = firstShown;; shown = false) {
        std::string name, type;
        StripPath(gszGraphicFile, name);
        if (shown) EndViewGraphic();
        else ViewGraphic(gszGraphicFile, name);
        // StepRequested is read after the viewer has returned. Zero means no move was asked for,
        // and it is tested first so that NeighbourPicture never gets a zero step from here.
        const int next = frmImage->StepRequested ? NeighbourPicture(frmImage->StepRequested) : -1;
        if (next < 0) break;
        // The selection moves first, because GetChosenGraphicFile derives the next path from it
        // and the following NeighbourPicture call starts from it.
        ChooseAlone(next);
        GetChosenGraphicFile(type);
    }
    frmImage->HasNeighbour = nullptr;
}

void TfrmMain::filelist1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
    if (g_keyDownBusy) return;
    // DeleteGraphicFiles and the viewer handle messages while they run, so a repeated key would
    // otherwise start a second run inside the first.
    BusyGuard busy(g_keyDownBusy);
    if (Key == VK_ESCAPE) {
        Quit();
        Application->Terminate();
    } else if (Key == VK_DELETE) {
        DeleteGraphicFiles();
    } else if (Key == VK_RETURN) {
        std::string type;
        GetChosenGraphicFile(type);
        if (StrCompare(type, "AVI") == 0) {
            // Films open by double click, or by Ctrl+Enter for the keyboard.
            if (Shift & ssCtrl) filelist1DblClick(Sender);
            // Plain Enter on a film does nothing and leaves any preview in place.
            return;
        }
        if (gcPreviewFlag) {
            ClearPreviewWindow();
            gcPreviewFlag = 0;
        }
        ViewChosenPictures();
    }
}

// ---- Menus ----

namespace {
// Any nonzero value counts as on, and the option is always left as exactly 0 or 1.
void ToggleOption(unsigned char& option, TMenuItem* item) {
    if (option) {
        item->SetChecked(false);
        option = 0;
    } else {
        item->SetChecked(true);
        option = 1;
    }
}
}  // namespace

void TfrmMain::mnuAutomaticPreviewClick(TObject*) { ToggleOption(gcAutomaticPreview, mnuAutomaticPreview); }
void TfrmMain::mnuVerifyDeletesClick(TObject*) { ToggleOption(gcDeleteVerify, mnuVerifyDeletes); }
void TfrmMain::mnuAboutClick(TObject*) { InfoMessage(kAboutText); }

void TfrmMain::mnuPreviewClick(TObject*) { ShowPreview(); }
void TfrmMain::mnuConvertToBMPClick(TObject*) { BatchConvert("BMP"); }
void TfrmMain::mnuConvertToJPGClick(TObject*) { BatchConvert("JPG"); }
void TfrmMain::mnuConvertToPCXClick(TObject*) { BatchConvert("PCX"); }
void TfrmMain::mnuConvertToTGAClick(TObject*) { BatchConvert("TGA"); }
void TfrmMain::mnuConvertToTIFClick(TObject*) { BatchConvert("TIF"); }
void TfrmMain::mnuDeleteClick(TObject*) { DeleteGraphicFiles(); }

void TfrmMain::mnuShowInfoClick(TObject*) {
    std::string type;
    GetChosenGraphicFile(type);
    // ShowInfo returns without a message for an empty path or a film.
    ShowInfo(type, gszGraphicFile);
}

void TfrmMain::mnuSlideShowClick(TObject*) {
    // The slide show gets the folder and a copy of the names as they are now, with
    // ClearPreviewWindow as a function to call.
    StartSlideShow({gszCurrentGraphicPath, ChosenFileNames(), ClearPreviewWindow});
}

void TfrmMain::cmdClearClick(TObject*) {
    ClearPreviewWindow();
    // The same 200 by 150 that the constructor gives the panel's bounds, here applied to its
    // client area.
    panelPreview->SetClientWidth(200);
    panelPreview->SetClientHeight(150);
}

// ---- Reading the file list ----

bool ListedAsPicture(const std::string& name) {
    std::string folder;
    // Tests the name against the process's current folder, and answers false if that folder cannot
    // be determined.
    return win::GetCurrentFolder(folder) && ListedAsPicture(folder, name);
}

bool ListedAsPicture(const std::string& folder, const std::string& name) {
    std::string path;
    // The mask is tested first, so a name of another type costs no look at the disk.
    if (!FileListShows(name, kPictureMask)) return false;
    MakeFullPath(folder, name, path);
    return win::FileExists(path);  // a regular file
}

void GetDirectoryInfo() {
    // The names carry no folder, so the total is right only while gszCurrentGraphicPath is the
    // folder the list shows.
    const std::vector<std::string>& items = frmMain->filelist1->Items();
    giDirFiles = static_cast<int32_t>(items.size());
    glDirSize = win::TotalFileLength(gszCurrentGraphicPath, items);  // one that cannot be read adds 0
}

// Takes the first selected item only: with items 2 and 5 selected, item 2 is used. With nothing
// selected gszGraphicFile keeps its earlier value, and the type is taken from that.
void GetChosenGraphicFile(std::string& type) {
    TFileListBox* list = frmMain->filelist1;
    for (int i = 0; i < list->Count(); ++i) {
        if (list->Selected(i)) {
            MakeFullPath(gszCurrentGraphicPath, list->Items()[i], gszGraphicFile);
            break;
        }
    }
    GetFileExtension(gszGraphicFile, type);
}
