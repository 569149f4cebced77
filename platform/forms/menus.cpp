#include "menus.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPolygon>
#include <QProxyStyle>
#include <algorithm>
#include <cctype>

#include "platform/forms/drawnicon.h"

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool StartsWord(const std::string& text, size_t i) { return i == 0 || text[i - 1] == ' '; }

// Where the mnemonic is underlined: its first place at the start of a word, else its
// first place; npos when the caption does not hold it.
size_t MnemonicPlace(const std::string& caption, char letter) {
    size_t first = std::string::npos;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (Lower(caption[i]) != Lower(letter)) continue;
        if (StartsWord(caption, i)) return i;
        if (first == std::string::npos) first = i;
    }
    return first;
}

// The first letter or digit of the caption, those that start a word first, that no item
// in `taken` uses; 0 when every one is taken.
char FreeMnemonic(const std::string& caption, const std::vector<std::unique_ptr<TMenuItem>>& taken) {
    auto used = [&](char c) {
        return std::any_of(taken.begin(), taken.end(), [&](const auto& item) { return Lower(item->Mnemonic()) == Lower(c); });
    };
    for (bool wordStarts : {true, false})
        for (size_t i = 0; i < caption.size(); ++i)
            if (IsLetterOrDigit(caption[i]) && StartsWord(caption, i) == wordStarts && !used(caption[i]))
                return caption[i];
    return 0;
}

// Adds the item to a menu's list of items, with a mnemonic of its own among them.
TMenuItem* Enlist(std::vector<std::unique_ptr<TMenuItem>>& items, TMenuItem* item) {
    item->SetMnemonic(FreeMnemonic(item->Caption(), items));
    items.emplace_back(item);
    return item;
}

// The chevron of a menu bar too narrow for its items, in the 16-colour palette.
void DrawChevrons(QPainter& painter) {
    painter.setPen(QColor(0, 0, 0));
    for (int x : {4, 8}) painter.drawPolyline(QPolygon({QPoint(x, 4), QPoint(x + 3, 7), QPoint(x, 10)}));
}

// The desktop's style, with the menu bar's chevron drawn: the style would read it from an
// image file, and reading the first image file loads every image format plug-in, on the
// way to the first window.
class MenuBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        if (icon == SP_ToolBarHorizontalExtensionButton) return DrawnIcon(DrawChevrons);
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

}  // namespace

TMenuItem::TMenuItem(const std::string& caption) : action_(new QAction(this)), caption_(caption) {
    ShowCaption();
    // Qt checks a checkable action on its own before it reports the click; the item keeps
    // the state its owner set.
    connect(action_, &QAction::triggered, this, [this] {
        action_->setChecked(checked_);
        Fire(OnClick, this);
    });
}

TMenuItem::~TMenuItem() = default;

std::string TMenuItem::Caption() const { return caption_; }

void TMenuItem::SetCaption(const std::string& caption) {
    caption_ = caption;
    ShowCaption();
}

void TMenuItem::SetMnemonic(char letter) {
    mnemonic_ = letter;
    ShowCaption();
}

void TMenuItem::ShowCaption() {
    // Qt underlines the character after '&' and takes it as the mnemonic; "&&" is an '&'.
    size_t place = mnemonic_ ? MnemonicPlace(caption_, mnemonic_) : std::string::npos;
    std::string text;
    for (size_t i = 0; i < caption_.size(); ++i) {
        if (i == place || caption_[i] == '&') text += '&';
        text += caption_[i];
    }
    action_->setText(QString::fromStdString(text));
    if (submenu_) submenu_->setAccessibleName(QString::fromStdString(caption_));
}

void TMenuItem::SetChecked(bool checked) {
    checked_ = checked;
    action_->setCheckable(checked);
    action_->setChecked(checked);
}

bool TMenuItem::Enabled() const { return action_->isEnabled(); }
void TMenuItem::SetEnabled(bool enabled) { action_->setEnabled(enabled); }

TMenuItem* TMenuItem::Add(TMenuItem* item) {
    if (!submenu_) {
        submenu_ = std::make_unique<QMenu>();
        submenu_->setAccessibleName(QString::fromStdString(caption_));  // the menu is named as its item
        action_->setMenu(submenu_.get());
    }
    submenu_->addAction(Enlist(items_, item)->Action());
    return item;
}

void TMenuItem::Click() {
    if (!submenu_ && action_->isEnabled()) action_->trigger();
}

void UseMenuBarStyle() { QApplication::setStyle(new MenuBarStyle(QApplication::style()->name())); }

TMainMenu::TMainMenu() : bar_(new QMenuBar) { bar_->setAccessibleName("Menu bar"); }

TMainMenu::~TMainMenu() {
    if (bar_ && !bar_->parent()) delete bar_;  // a form that took the bar deletes it with itself
}

TMenuItem* TMainMenu::Add(TMenuItem* item) {
    bar_->addAction(Enlist(items_, item)->Action());
    return item;
}

TPopupMenu::TPopupMenu() : menu_(std::make_unique<QMenu>()) { menu_->setAccessibleName("Context menu"); }
TPopupMenu::~TPopupMenu() = default;

TMenuItem* TPopupMenu::Add(TMenuItem* item) {
    menu_->addAction(Enlist(items_, item)->Action());
    return item;
}

void TPopupMenu::Popup(int screenX, int screenY) { menu_->popup(QPoint(screenX, screenY)); }
