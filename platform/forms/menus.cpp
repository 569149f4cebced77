#include "menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

TMenuItem::TMenuItem(const std::string& caption) : action_(new QAction(QString::fromStdString(caption), this)) {
    // Qt checks a checkable action on its own before it reports the click; the item keeps
    // the state its owner set.
    connect(action_, &QAction::triggered, this, [this] {
        action_->setChecked(checked_);
        Fire(OnClick, this);
    });
}

TMenuItem::~TMenuItem() = default;

std::string TMenuItem::Caption() const { return action_->text().toStdString(); }
void TMenuItem::SetCaption(const std::string& caption) { action_->setText(QString::fromStdString(caption)); }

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
        action_->setMenu(submenu_.get());
    }
    items_.emplace_back(item);
    submenu_->addAction(item->Action());
    return item;
}

void TMenuItem::Click() {
    if (!submenu_ && action_->isEnabled()) action_->trigger();
}

TMainMenu::TMainMenu() : bar_(new QMenuBar) {}

TMainMenu::~TMainMenu() {
    if (bar_ && !bar_->parent()) delete bar_;  // a form that took the bar deletes it with itself
}

TMenuItem* TMainMenu::Add(TMenuItem* item) {
    items_.emplace_back(item);
    bar_->addAction(item->Action());
    return item;
}

TPopupMenu::TPopupMenu() : menu_(std::make_unique<QMenu>()) {}
TPopupMenu::~TPopupMenu() = default;

TMenuItem* TPopupMenu::Add(TMenuItem* item) {
    items_.emplace_back(item);
    menu_->addAction(item->Action());
    return item;
}

void TPopupMenu::Popup(int screenX, int screenY) { menu_->popup(QPoint(screenX, screenY)); }
