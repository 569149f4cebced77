#include "filectrls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <cctype>

#include "platform/forms/drawnicon.h"
#include "platform/win/files.h"

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool SameTextNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Upper(x) == Upper(y);
           });
}

// Sorts names without regard to case, names that differ in case alone by their bytes.
// Each name is folded to lower case once, not at every comparison: a folder of ten
// thousand files takes over a hundred thousand comparisons.
void SortNoCase(std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> keyed;  // the folded name, the name
    keyed.reserve(names.size());
    for (std::string& name : names) {
        std::string folded(name);
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        keyed.emplace_back(std::move(folded), std::move(name));
    }
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

// Names that start with a point are the host's hidden files; the lists leave them out, as
// they leave out hidden files.
bool Hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// '*' any run of characters, '?' any one character, others without regard to case.
bool Glob(const char* name, const char* pattern) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && Upper(*pattern) == Upper(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
    if (pattern == "*.*" || pattern == "*") return true;
    if (Glob(name.c_str(), pattern.c_str())) return true;
    // A name whose extension is longer than three characters also has a short name with the
    // extension's first three, which a pattern with a three-letter extension matches.
    size_t point = name.rfind('.');
    if (point == std::string::npos || name.size() - point - 1 <= 3) return false;
    std::string shortName = name.substr(0, point + 4);
    size_t patternPoint = pattern.rfind('.');
    return patternPoint != std::string::npos && pattern.size() - patternPoint - 1 == 3 &&
           Glob(shortName.c_str(), pattern.c_str());
}

// Paints each folder of the folder list indented by its depth.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kDepthRole = Qt::UserRole + 1;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem indented(option);
        indented.rect.adjust(index.data(kDepthRole).toInt() * 8, 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

constexpr int kPathRole = Qt::UserRole;

// The folder shown first: the process's current folder, or the first drive's root when
// that folder lies on no drive (then made the current folder, so that both agree).
std::string StartingFolder() {
    std::string folder;
    if (win::GetCurrentFolder(folder)) return folder;
    const auto& drives = win::Drives();
    if (drives.empty()) return "";
    folder = std::string(1, drives.front().letter) + ":\\";
    win::SetCurrentFolder(folder);
    return folder;
}

// The mask's patterns, without the blanks around them, read once for a whole folder.
std::vector<std::string> MaskPatterns(const std::string& mask) {
    std::vector<std::string> patterns;
    size_t start = 0;
    while (start <= mask.size()) {
        size_t end = std::min(mask.find(';', start), mask.size());
        std::string pattern = mask.substr(start, end - start);
        pattern.erase(0, pattern.find_first_not_of(' '));
        pattern.erase(pattern.find_last_not_of(' ') + 1);
        if (!pattern.empty()) patterns.push_back(std::move(pattern));
        start = end + 1;
    }
    return patterns;
}

bool MatchesAnyPattern(const std::string& name, const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return MatchesPattern(name, pattern); });
}

// The file list's rule for a file's name: not hidden, one a Windows path can carry, and
// matching one of the patterns.
bool ListsName(const std::string& name, const std::vector<std::string>& patterns) {
    return !Hidden(name) && name.find('\\') == std::string::npos && MatchesAnyPattern(name, patterns);
}

// A folder glyph in the 16-colour palette on a 16-pixel grid: closed, or open with its
// front flap down. Drawn rather than looked up in the desktop's icon theme, which on the
// way to the first window would cost more than the rest of the folder list.
void DrawFolder(QPainter& p, bool open) {
    const QColor black(0, 0, 0), olive(128, 128, 0), yellow(255, 255, 0), white(255, 255, 255);
    p.setPen(black);
    p.setBrush(yellow);
    p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(2, 2), QPoint(6, 2), QPoint(7, 4)}));  // the tab
    if (!open) {
        p.drawRect(1, 4, 13, 9);
        p.setPen(white);
        p.drawLine(2, 5, 13, 5);
        p.drawLine(2, 5, 2, 12);
        return;
    }
    p.setBrush(olive);
    p.drawRect(1, 4, 12, 9);
    p.setBrush(yellow);
    p.drawPolygon(QPolygon({QPoint(1, 13), QPoint(4, 7), QPoint(15, 7), QPoint(12, 13)}));
}

QIcon FolderIcon(bool open) {
    return DrawnIcon([open](QPainter& painter) { DrawFolder(painter, open); });
}

}  // namespace

bool FileListShows(const std::string& name, const std::string& mask) { return ListsName(name, MaskPatterns(mask)); }

std::string NormalFolder(const std::string& folder, const std::string& base) {
    std::string path = folder;
    if (path.size() < 2 || path[1] != ':') {
        if (!path.empty() && path[0] == '\\') path = base.substr(0, 2) + path;
        else path = base + "\\" + path;
    }
    if (path.size() < 2 || path[1] != ':') return "";
    std::vector<std::string> parts;
    size_t start = 2;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = std::string(1, Upper(path[0])) + ":";
    if (parts.empty()) return out + "\\";
    for (const std::string& part : parts) out += "\\" + part;
    return out;
}

// ---- TListBox ----

bool TListBox::event(QEvent* event) {
    bool handled = QListWidget::event(event);
    if (event->type() == QEvent::Paint && hasFocus()) {
        // The frame lies around the viewport; painting the whole rectangle touches only it.
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    return handled;
}

// ---- TDriveComboBox ----

TDriveComboBox::TDriveComboBox(QWidget* parent) : TControlOf<QComboBox>(parent) {
    view()->setAccessibleName("Drives");
    std::string current = StartingFolder();
    for (const win::Drive& d : win::Drives()) {
        char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(d.letter)));
        addItem(QString("%1: [%2]").arg(QChar(lower)).arg(QString::fromStdString(d.hostRoot)), QChar(d.letter));
        if (!current.empty() && Upper(current[0]) == d.letter) {
            setCurrentIndex(count() - 1);
            drive_ = d.letter;
        }
    }
    if (!drive_ && count() > 0) drive_ = itemData(0).toChar().toLatin1();
    connect(this, &QComboBox::activated, this, [this](int index) { Choose(index); });
}

void TDriveComboBox::Choose(int index) {
    if (index >= 0) SetDrive(itemData(index).toChar().toLatin1());
}

void TDriveComboBox::SetDrive(char letter) {
    letter = Upper(letter);
    int index = findData(QChar(letter));
    if (index < 0 || letter == drive_) {
        setCurrentIndex(findData(QChar(drive_)));
        return;
    }
    drive_ = letter;
    setCurrentIndex(index);
    Fire(OnChange, this);
}

// ---- TDirectoryListBox ----

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : TListBox(parent), openFolder_(FolderIcon(true)), closedFolder_(FolderIcon(false)) {
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { Open(item); });
    directory_ = StartingFolder();
    std::vector<std::string> files, subfolders;
    win::ListFolder(directory_, files, subfolders);
    BuildList(subfolders);
}

void TDirectoryListBox::SetDrive(char letter) {
    letter = Upper(letter);
    if (letter == Drive()) return;
    auto last = lastFolderOnDrive_.find(letter);
    SetDirectory(last != lastFolderOnDrive_.end() ? last->second : std::string(1, letter) + ":\\");
}

void TDirectoryListBox::SetDirectory(const std::string& folder) {
    if (folder.empty()) return;
    std::string target = NormalFolder(folder, directory_);
    if (SameTextNoCase(target, directory_)) return;
    std::vector<std::string> files, subfolders;
    if (!win::ListFolder(target, files, subfolders) || !win::SetCurrentFolder(target))
        throw Exception("Cannot read the folder " + target);
    directory_ = target;
    lastFolderOnDrive_[Drive()] = directory_;
    BuildList(subfolders);
    if (fileList_) fileList_->SetDirectory(directory_);
    Fire(OnChange, this);
}

void TDirectoryListBox::SetFileList(TFileListBox* list) {
    fileList_ = list;
    if (fileList_) fileList_->SetDirectory(directory_);
}

void TDirectoryListBox::Update() {
    std::vector<std::string> files, subfolders;
    if (!win::ListFolder(directory_, files, subfolders)) throw Exception("Cannot read the folder " + directory_);
    BuildList(subfolders);
}

void TDirectoryListBox::BuildList(const std::vector<std::string>& subfolders) {
    clear();
    if (directory_.size() < 3) return;
    auto add = [&](const std::string& text, const std::string& path, int depth, const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, QString::fromStdString(text), this);
        item->setData(kPathRole, QString::fromStdString(path));
        item->setData(IndentDelegate::kDepthRole, depth);
        return item;
    };
    std::string path = directory_.substr(0, 3);
    std::string rootText = path;
    rootText[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(rootText[0])));
    QListWidgetItem* current = add(rootText, path, 0, openFolder_);
    int depth = 1;
    size_t start = 3;
    while (start < directory_.size()) {
        size_t end = std::min(directory_.find('\\', start), directory_.size());
        std::string name = directory_.substr(start, end - start);
        path = directory_.substr(0, end);
        current = add(name, path, depth++, openFolder_);
        start = end + 1;
    }
    std::vector<std::string> sorted;
    for (const std::string& name : subfolders)
        if (!Hidden(name)) sorted.push_back(name);
    SortNoCase(sorted);
    std::string prefix = directory_.size() > 3 ? directory_ + "\\" : directory_;
    for (const std::string& name : sorted) add(name, prefix + name, depth, closedFolder_);
    setCurrentItem(current);
}

void TDirectoryListBox::Open(QListWidgetItem* item) {
    if (!item) return;
    try {
        SetDirectory(item->data(kPathRole).toString().toStdString());
    } catch (const std::exception& e) {
        Application->ShowException(e);
        // The folder shown is still the one before: the highlight goes back to it.
        for (int i = 0; i < count(); ++i)
            if (this->item(i)->data(kPathRole).toString().toStdString() == directory_) setCurrentRow(i);
    }
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Open(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---- TFileListBox ----

TFileListBox::TFileListBox(QWidget* parent) : TListBox(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    viewport()->setMouseTracking(true);
    directory_ = StartingFolder();
    ReadFileNames();
}

void TFileListBox::SetMask(const std::string& mask) {
    mask_ = mask;
    ReadFileNames();
}

void TFileListBox::SetDrive(char letter) {
    if (Upper(letter) != Drive()) SetDirectory(std::string(1, Upper(letter)) + ":\\");
}

void TFileListBox::SetDirectory(const std::string& folder) {
    std::string target = NormalFolder(folder, directory_);
    if (SameTextNoCase(target, directory_)) return;
    directory_ = target;
    ReadFileNames();
    scrollToTop();
}

void TFileListBox::SetMultiSelect(bool multiSelect) {
    multiSelect_ = multiSelect;
    setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TFileListBox::Update() { ReadFileNames(); }

void TFileListBox::ReadFileNames() {
    std::vector<std::string> files, folders;
    names_.clear();
    if (win::ListFolder(directory_, files, folders)) {
        const std::vector<std::string> patterns = MaskPatterns(mask_);
        for (std::string& name : files)
            if (ListsName(name, patterns)) names_.push_back(std::move(name));
        SortNoCase(names_);
    }
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(names_.size()));
    for (const std::string& name : names_) texts.append(QString::fromStdString(name));
    {
        QSignalBlocker block(this);
        clear();
        addItems(texts);  // one insertion for the whole list
    }
    Fire(OnChange, this);
}

bool TFileListBox::Selected(int index) const {
    const QListWidgetItem* it = item(index);
    return it && it->isSelected();
}

void TFileListBox::SetSelected(int index, bool selected) {
    if (QListWidgetItem* it = item(index)) it->setSelected(selected);
}

void TFileListBox::SetItemIndex(int index) {
    // A list of several selections moves only its current item; a list of one selects it.
    if (multiSelect_) setCurrentRow(index, QItemSelectionModel::NoUpdate);
    else setCurrentRow(index);
}

void TFileListBox::ClickFrom(int before) {
    Fire(OnClick, this);
    if (currentRow() != before) Fire(OnChange, this);
}

void TFileListBox::keyPressEvent(QKeyEvent* event) {
    WORD key = VirtualKeyOf(*event);
    Fire(OnKeyDown, this, key, ShiftStateOf(event->modifiers()));
    if (key == 0) return;
    int before = currentRow();
    QList<QListWidgetItem*> selectedBefore = selectedItems();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before || selectedItems() != selectedBefore) ClickFrom(before);
}

void TFileListBox::mousePressEvent(QMouseEvent* event) {
    int before = currentRow();
    if (event->button() == Qt::RightButton) {
        // The popup menu that follows works on the selection: a file not selected becomes
        // the selection alone, a selected one keeps the selection as it is.
        QListWidgetItem* under = itemAt(event->position().toPoint());
        if (under && !under->isSelected()) {
            setCurrentItem(under, QItemSelectionModel::ClearAndSelect);
            if (currentRow() != before) Fire(OnChange, this);
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    QListWidget::mousePressEvent(event);
    if (itemAt(event->position().toPoint())) ClickFrom(before);
}

void TFileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint())) Fire(OnDblClick, this);
}

void TFileListBox::mouseMoveEvent(QMouseEvent* event) {
    QListWidget::mouseMoveEvent(event);
    QPoint p = event->position().toPoint();
    Fire(OnMouseMove, this, ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

bool TFileListBox::viewportEvent(QEvent* event) {
    // The hint belongs to the whole list, not to an item.
    if (event->type() == QEvent::ToolTip) {
        if (ShowHint() && !Hint().empty())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromStdString(Hint()), this);
        return true;
    }
    return QListWidget::viewportEvent(event);
}
