// The browser window: drive, folder and file lists, the preview panel, the main menu with
// the options and the About box, and the file list's popup menu of commands.
#pragma once
#include <string>

#include "platform/forms/filectrls.h"
#include "platform/forms/form.h"
#include "platform/forms/menus.h"
#include "platform/forms/stdctrls.h"

class TfrmMain : public TForm {
public:
    TfrmMain();

    TDriveComboBox* drive1;
    TDirectoryListBox* directory1;
    TFileListBox* filelist1;
    TButton* cmdRefresh;
    TProgressBar* progress1;
    TPanel* panelPreview;
    TButton* cmdClear;

    TMainMenu* mnuMain;
    TMenuItem* Options1;
    TMenuItem* mnuAutomaticPreview;
    TMenuItem* mnuVerifyDeletes;
    TMenuItem* mnuAbout;

    TPopupMenu* popup1;
    TMenuItem* mnuPreview;
    TMenuItem* mnuConvertTo;
    TMenuItem* mnuConvertToBMP;
    TMenuItem* mnuConvertToJPG;
    TMenuItem* mnuConvertToPCX;
    TMenuItem* mnuConvertToTGA;
    TMenuItem* mnuConvertToTIF;
    TMenuItem* mnuDelete;
    TMenuItem* mnuShowInfo;
    TMenuItem* mnuSlideShow;

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void drive1Change(TObject* Sender);
    void directory1Change(TObject* Sender);
    void cmdRefreshClick(TObject* Sender);
    void filelist1Change(TObject* Sender);
    void filelist1Click(TObject* Sender);
    void filelist1DblClick(TObject* Sender);
    // Chooses the file of that name alone in the list and opens it as a double click does;
    // a name the list does not show is reported.
    void OpenStartFile(const std::string& name);
    // The same for a picture that the image window shows already, opened before the
    // browser was made (BeginViewGraphic); returns when the viewing ends.
    void ViewStartPicture(const std::string& name);
    void filelist1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void filelist1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void mnuAutomaticPreviewClick(TObject* Sender);
    void mnuVerifyDeletesClick(TObject* Sender);
    void mnuAboutClick(TObject* Sender);
    void mnuPreviewClick(TObject* Sender);
    void mnuConvertToBMPClick(TObject* Sender);
    void mnuConvertToJPGClick(TObject* Sender);
    void mnuConvertToPCXClick(TObject* Sender);
    void mnuConvertToTGAClick(TObject* Sender);
    void mnuConvertToTIFClick(TObject* Sender);
    void mnuDeleteClick(TObject* Sender);
    void mnuShowInfoClick(TObject* Sender);
    void mnuSlideShowClick(TObject* Sender);
    void panelPreviewDblClick(TObject* Sender);
    void cmdClearClick(TObject* Sender);

private:
    void BuildMenus();
    // Makes the item the one chosen file.
    void ChooseAlone(int index);
    // The index of the file of that name in the list, or -1.
    int ListIndex(const std::string& name) const;
    // The picture (no film) `step` places from the chosen file in the list, or -1.
    int NeighbourPicture(int step) const;
    // Opens the chosen picture in the image window (or waits for the window that shows it
    // already); Space and Backspace there go on to the next and the previous picture, each
    // opened the same way.
    void ViewChosenPictures(bool firstShown = false);
    // ViewChosenPictures, an exception on the way reported.
    void ViewChosenPicturesReported(bool firstShown);
    void ConnectEvents();
};

// Whether the file list, once made, shows the file of that name in the current folder (or
// in the Windows folder given) as a picture: a picture given at start-up opens before the
// browser is made.
bool ListedAsPicture(const std::string& name);
bool ListedAsPicture(const std::string& folder, const std::string& name);
// The number of files in the file list and their total size in bytes, into giDirFiles
// and glDirSize.
void GetDirectoryInfo();
// Sets gszGraphicFile to the first selected file of the list (kept when none is selected)
// and gives its upper-cased extension.
void GetChosenGraphicFile(std::string& type);
