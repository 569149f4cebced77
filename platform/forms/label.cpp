/*
 * Sets a label's text, font and colour; both setters end by refitting the widget, because text and
 * font each change the size needed.
 */
#include "label.h"

TLabel::TLabel(QWidget* parent) : TControlOf<QLabel>(parent) {}

void TLabel::SetCaption(const std::string& caption) {
    setText(QString::fromStdString(caption));
    adjustSize();
}

void TLabel::SetFont(int heightPixels, bool bold, TColor colour) {
    QFont f = font();
    f.setPixelSize(heightPixels);
    f.setBold(bold);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(colour));
    setPalette(p);
    adjustSize();
}
