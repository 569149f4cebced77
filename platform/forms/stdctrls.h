// Buttons, panels and progress bars.
#pragma once
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/forms/controls.h"

class TButton : public TControlOf<QPushButton> {
public:
    explicit TButton(QWidget* parent);
    std::string Caption() const { return text().toStdString(); }
    void SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }
    std::function<void(TObject* sender)> OnClick;
};

enum TPanelBevel { bvNone, bvLowered, bvRaised };

// A panel: a plain surface framed by an outer bevel, a border and an inner bevel, with an
// optional centred caption. Its client area is its whole area.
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
    std::function<void(TObject* sender)> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::string caption_;
    TPanelBevel bevelInner_ = bvNone;
    TPanelBevel bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
};

class TProgressBar : public TControlOf<QProgressBar> {
public:
    explicit TProgressBar(QWidget* parent);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    void SetMin(int min) { setMinimum(min); }
    void SetMax(int max) { setMaximum(max); }
    void SetPosition(int position) { setValue(position); }
};
