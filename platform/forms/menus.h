// Menus: items with caption, check mark, enabled state, click event and submenus; the main
// menu (a form's menu bar) and the popup menu.
#pragma once
#include <QObject>
#include <QMenuBar>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/controls.h"

class QAction;
class QMenu;

// Makes the application's style the desktop's with the menu bars' own chevron; called
// once the application is made, before its first window.
void UseMenuBarStyle();


class TMenuItem : public QObject {
public:
    explicit TMenuItem(const std::string& caption);
    ~TMenuItem() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // A check mark is shown only while the item is checked; a click does not change it.
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool Enabled() const;
    void SetEnabled(bool enabled);

    // Adds an item to this item's submenu; the item takes ownership.
    TMenuItem* Add(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(index).get(); }

    // As the user's click: raises OnClick (an item with a submenu only opens it).
    void Click();
    QAction* Action() const { return action_; }

    // The letter that chooses the item from the keyboard (Alt and the letter in a menu bar,
    // the letter alone in an open menu), underlined in its caption; 0 for none. The menu
    // that takes the item gives it one that its other items do not use.
    char Mnemonic() const { return mnemonic_; }
    void SetMnemonic(char letter);

    std::function<void(TObject* sender)> OnClick;

private:
    void ShowCaption();
    QAction* action_;
    std::string caption_;
    char mnemonic_ = 0;
    std::unique_ptr<QMenu> submenu_;
    std::vector<std::unique_ptr<TMenuItem>> items_;
    bool checked_ = false;
};

// The menu bar of a form (TForm::SetMenu).
class TMainMenu : public QObject {
public:
    TMainMenu();
    ~TMainMenu() override;
    TMenuItem* Add(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(index).get(); }
    QMenuBar* Bar() const { return bar_; }

private:
    QPointer<QMenuBar> bar_;
    std::vector<std::unique_ptr<TMenuItem>> items_;
};

// A popup menu, opened by the right mouse button over the form that holds it
// (TForm::SetPopupMenu) or by Popup.
class TPopupMenu : public QObject {
public:
    TPopupMenu();
    ~TPopupMenu() override;
    TMenuItem* Add(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(index).get(); }
    void Popup(int screenX, int screenY);
    QMenu* Menu() const { return menu_.get(); }

private:
    std::unique_ptr<QMenu> menu_;
    std::vector<std::unique_ptr<TMenuItem>> items_;
};
