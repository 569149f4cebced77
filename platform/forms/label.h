// The label: a line of text in a chosen font and colour, sized to its text.
#pragma once
#include <QLabel>
#include <QRgb>
#include <string>

#include "platform/forms/controls.h"

using TColor = QRgb;
constexpr TColor clBlack = 0xFF000000;
constexpr TColor clYellow = 0xFFFFFF00;

class TLabel : public TControlOf<QLabel> {
public:
    explicit TLabel(QWidget* parent);
    std::string Caption() const { return text().toStdString(); }
    void SetCaption(const std::string& caption);
    // The font's height in pixels, its weight and its colour.
    void SetFont(int heightPixels, bool bold, TColor colour);
};
