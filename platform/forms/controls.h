// What every component shares: the sender type of events, key codes and shift states,
// placement on the parent, and the raising of event handlers.
#pragma once
#include <QEvent>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "platform/forms/application.h"

class QKeyEvent;

using TObject = QObject;
using WORD = std::uint16_t;

// Shift states, as a set of bits.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;

// Virtual-key codes.
constexpr WORD VK_BACK = 8;
constexpr WORD VK_TAB = 9;
constexpr WORD VK_RETURN = 13;
constexpr WORD VK_SHIFT = 16;
constexpr WORD VK_CONTROL = 17;
constexpr WORD VK_MENU = 18;
constexpr WORD VK_ESCAPE = 27;
constexpr WORD VK_SPACE = 32;
constexpr WORD VK_PRIOR = 33;
constexpr WORD VK_NEXT = 34;
constexpr WORD VK_END = 35;
constexpr WORD VK_HOME = 36;
constexpr WORD VK_LEFT = 37;
constexpr WORD VK_UP = 38;
constexpr WORD VK_RIGHT = 39;
constexpr WORD VK_DOWN = 40;
constexpr WORD VK_INSERT = 45;
constexpr WORD VK_DELETE = 46;
constexpr WORD VK_ADD = 107;
constexpr WORD VK_SUBTRACT = 109;
constexpr WORD VK_F1 = 112;

// The virtual-key code of a Qt key event (0 for keys without one), and its shift state.
WORD VirtualKeyOf(const QKeyEvent& event);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

// Raises an event: a handler that is set is called; an exception that leaves it is shown by
// the application's exception display and goes no further, so the message loop goes on.
template <class Handler, class... Args>
void Fire(const Handler& handler, Args&&... args) {
    if (!handler) return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
}

enum TAlign { alNone, alTop, alBottom, alClient };

// A component on a Qt widget: placement in the parent's client area, enabled and visible
// states, focus, alignment to an edge of the parent, and the hint (tool tip).
template <class Widget>
class TControlOf : public Widget {
public:
    explicit TControlOf(QWidget* parent) : Widget(parent) {}

    void SetBounds(int left, int top, int width, int height) { this->setGeometry(left, top, width, height); }
    int Left() const { return this->x(); }
    int Top() const { return this->y(); }
    int Width() const { return this->width(); }
    int Height() const { return this->height(); }
    void SetWidth(int width) { this->resize(width, this->height()); }
    void SetHeight(int height) {
        this->resize(this->width(), height);
        Realign();
    }

    bool Enabled() const { return this->isEnabled(); }
    void SetEnabled(bool enabled) { this->setEnabled(enabled); }
    bool Visible() const { return !this->isHidden(); }
    void SetVisible(bool visible) { this->setVisible(visible); }
    void SetFocus() { this->setFocus(Qt::OtherFocusReason); }

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) {
        hint_ = hint;
        this->setToolTip(showHint_ ? QString::fromStdString(hint) : QString());
    }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show) {
        showHint_ = show;
        SetHint(hint_);
    }

    // The control follows the parent's size along the chosen edge.
    void SetAlign(TAlign align) {
        align_ = align;
        if (QWidget* parent = this->parentWidget()) parent->installEventFilter(this);
        Realign();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == this->parentWidget() && event->type() == QEvent::Resize) Realign();
        return Widget::eventFilter(watched, event);
    }

private:
    void Realign() {
        QWidget* parent = this->parentWidget();
        if (!parent || align_ == alNone) return;
        int w = parent->width(), h = parent->height();
        switch (align_) {
            case alTop: this->setGeometry(0, 0, w, this->height()); break;
            case alBottom: this->setGeometry(0, h - this->height(), w, this->height()); break;
            case alClient: this->setGeometry(0, 0, w, h); break;
            case alNone: break;
        }
    }

    std::string hint_;
    bool showHint_ = false;
    TAlign align_ = alNone;
};

// A control with a range and a position (progress bar, track bar).
template <typename Widget>
class TRangeControlOf : public TControlOf<Widget> {
public:
    using TControlOf<Widget>::TControlOf;
    int Min() const { return this->minimum(); }
    int Max() const { return this->maximum(); }
    int Position() const { return this->value(); }
    void SetMin(int min) { this->setMinimum(min); }
    void SetMax(int max) { this->setMaximum(max); }
    void SetPosition(int position) { this->setValue(position); }
};

// A button with a caption and a check state (check box, option button).
template <typename Widget>
class TCheckControlOf : public TControlOf<Widget> {
public:
    using TControlOf<Widget>::TControlOf;
    std::string Caption() const { return this->text().toStdString(); }
    void SetCaption(const std::string& caption) { this->setText(QString::fromStdString(caption)); }
    bool Checked() const { return this->isChecked(); }
    void SetChecked(bool checked) { this->setChecked(checked); }
};
