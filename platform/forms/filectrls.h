// The file controls: the drive list, the folder list and the file list, over the drive
// table of the Windows layer. Folders are Windows paths without a trailing backslash,
// except at a drive root ("C:\").
#pragma once
#include <QComboBox>
#include <QIcon>
#include <QListWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/forms/controls.h"

// The drive list: one item per drive of the table ("c: [/srv/pictures]").
class TDriveComboBox : public TControlOf<QComboBox> {
public:
    explicit TDriveComboBox(QWidget* parent);
    char Drive() const { return drive_; }  // upper case
    // Choosing another drive, by the user or here, raises OnChange.
    void SetDrive(char letter);
    std::function<void(TObject* sender)> OnChange;

private:
    void Choose(int index);
    char drive_ = 0;
};

class TFileListBox;

// A list of the file controls. While it has the keyboard focus its frame is drawn in the
// highlight colour, so the focused list is seen at a glance, also when its current item
// is selected.
class TListBox : public TControlOf<QListWidget> {
public:
    using TControlOf<QListWidget>::TControlOf;

protected:
    bool event(QEvent* event) override;
};

// The folder list: the folders of the path from the drive root down to the current folder,
// then the current folder's sub-folders. A double click or Enter opens a folder. Its folder
// is the process's current folder; a change updates the linked file list first, then
// raises OnChange. A folder that cannot be read raises Exception and changes nothing;
// opened by the user, the exception is shown and the highlight returns to the folder shown.
class TDirectoryListBox : public TListBox {
public:
    explicit TDirectoryListBox(QWidget* parent);
    char Drive() const { return directory_.empty() ? 0 : directory_[0]; }
    // Goes to the folder last shown on that drive in this run, else to its root.
    void SetDrive(char letter);
    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& folder);
    void SetFileList(TFileListBox* list);
    // Reads the folder's sub-folders again.
    void Update();
    std::function<void(TObject* sender)> OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Open(QListWidgetItem* item);
    void BuildList(const std::vector<std::string>& subfolders);
    QIcon openFolder_, closedFolder_;  // the path's folders, and the ones inside the last
    std::string directory_;
    std::map<char, std::string> lastFolderOnDrive_;
    TFileListBox* fileList_ = nullptr;
};

// The file list: the names of the files in its folder that match its mask, sorted without
// regard to case, shown from the top after each change of folder. Every reading raises
// OnChange; so does a click or key that moves the current item, after OnClick. A right
// click on a file that is not selected selects it alone (OnChange, no OnClick).
class TFileListBox : public TListBox {
public:
    explicit TFileListBox(QWidget* parent);

    const std::string& Mask() const { return mask_; }
    // Patterns separated by ';', with '*' and '?', matched without regard to case.
    void SetMask(const std::string& mask);
    char Drive() const { return directory_.empty() ? 0 : directory_[0]; }
    void SetDrive(char letter);
    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& folder);
    void SetMultiSelect(bool multiSelect);
    // Reads the folder again.
    void Update();

    int Count() const { return static_cast<int>(names_.size()); }
    const std::vector<std::string>& Items() const { return names_; }
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    // The current item (-1 for none).
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);

    std::function<void(TObject* sender)> OnChange;
    std::function<void(TObject* sender)> OnClick;
    std::function<void(TObject* sender)> OnDblClick;
    std::function<void(TObject* sender, WORD& key, TShiftState shift)> OnKeyDown;
    std::function<void(TObject* sender, TShiftState shift, int x, int y)> OnMouseMove;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void ReadFileNames();
    // OnClick, then OnChange when the current item has moved since `before`.
    void ClickFrom(int before);
    std::string mask_ = "*.*";
    std::string directory_;
    std::vector<std::string> names_;
    bool multiSelect_ = false;
};

// True when the file list shows a file of this name under the mask, if it is a regular
// file of its folder: not hidden, a name a Windows path can carry, matching one of the
// mask's patterns (see TFileListBox::SetMask).
bool FileListShows(const std::string& name, const std::string& mask);
// The folder as the controls give it: drive letter upper case, "." and ".." resolved, no
// trailing backslash except at a root. A path without a drive is taken from `base`.
std::string NormalFolder(const std::string& folder, const std::string& base);
