// Buttons, labels, edits, check boxes, option buttons, group boxes, panels and progress
// bars.
#pragma once
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QImage>
#include <QRadioButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/forms/controls.h"
#include "platform/win/dc.h"

class TButton : public TControlOf<QPushButton> {
public:
    explicit TButton(QWidget* parent);
    std::string Caption() const { return text().toStdString(); }
    void SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }
    std::function<void(TObject* sender)> OnClick;
};

using TColor = QRgb;
constexpr TColor clBlack = 0xFF000000;
constexpr TColor clYellow = 0xFFFFFF00;

// A label; the component it names (FocusControl) is announced by screen readers with the
// label's caption.
class TLabel : public TControlOf<QLabel> {
public:
    explicit TLabel(QWidget* parent) : TControlOf<QLabel>(parent) {}
    std::string Caption() const { return text().toStdString(); }
    void SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }
    void SetFocusControl(QWidget* control) { setBuddy(control); }
    // The font's height in pixels, its weight and its colour.
    void SetFont(int heightPixels, bool bold, TColor colour);
};

// A one-line edit; MaxLength 0 means no limit.
class TEdit : public TControlOf<QLineEdit> {
public:
    explicit TEdit(QWidget* parent) : TControlOf<QLineEdit>(parent) {}
    std::string Text() const { return text().toStdString(); }
    void SetText(const std::string& text) { setText(QString::fromStdString(text)); }
    void SetMaxLength(int length) { setMaxLength(length > 0 ? length : 32767); }
};

class TCheckBox : public TCheckControlOf<QCheckBox> {
public:
    explicit TCheckBox(QWidget* parent);
    std::function<void(TObject* sender)> OnClick;
};

// An option button: the option buttons of one parent exclude each other. As on Windows,
// Tab stops only at the chosen one, and the arrow keys move the choice.
class TRadioButton : public TCheckControlOf<QRadioButton> {
public:
    explicit TRadioButton(QWidget* parent);
};

// A framed group with a caption; its components are placed in its own coordinates.
class TGroupBox : public TControlOf<QGroupBox> {
public:
    explicit TGroupBox(QWidget* parent) : TControlOf<QGroupBox>(parent) {}
    std::string Caption() const { return title().toStdString(); }
    void SetCaption(const std::string& caption) { setTitle(QString::fromStdString(caption)); }
};

enum TPanelBevel { bvNone, bvLowered, bvRaised };

// A panel: a plain surface framed by an outer bevel, a border and an inner bevel, with an
// optional centred caption. Its client area is its whole area.
//
// What is drawn on its window through GetDC stays on screen over its background, as the
// window system keeps a window's pixels, until the panel changes size: then it paints its
// plain background again.
class TPanel : public TControlOf<QWidget> {
public:
    explicit TPanel(QWidget* parent);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    void SetBevelInner(TPanelBevel bevel);
    void SetBevelOuter(TPanelBevel bevel);
    void SetBevelWidth(int width);
    void SetBorderWidth(int width);
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientWidth(int width) { resize(width, height()); }
    void SetClientHeight(int height) { resize(width(), height); }
    // A device context on the panel's window, open for drawing until ReleaseDC.
    HDC GetDC();
    void ReleaseDC(HDC dc);
    std::function<void(TObject* sender)> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage drawn_;  // what was drawn on the window, transparent where nothing was
    std::optional<DeviceContext> dc_;
    std::string caption_;
    TPanelBevel bevelInner_ = bvNone;
    TPanelBevel bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
};

class TProgressBar : public TRangeControlOf<QProgressBar> {
public:
    explicit TProgressBar(QWidget* parent);
};
