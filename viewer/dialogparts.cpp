/*
 * Makes placed labels and buttons for dialogs, restyles a widget's text and parses whole numbers,
 * keeping no state between calls.
 */
#include "dialogparts.h"

#include <climits>
#include <cstdlib>

TLabel* NewLabel(QWidget* parent, const std::string& caption, const QRect& bounds) {
    auto* label = new TLabel(parent);
    label->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    label->SetCaption(caption);
    return label;
}

TButton* NewButton(QWidget* parent, const std::string& caption, const QRect& bounds) {
    auto* button = new TButton(parent);
    button->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    button->SetCaption(caption);
    return button;
}

void MakeBoldBlack(QWidget* widget) {
    QFont bold = widget->font();
    bold.setBold(true);
    widget->setFont(bold);
    QPalette black = widget->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    widget->setPalette(black);
}

// strtoll stops at the first character that is no digit, so "12px" gives 12. It saturates at the
// 64-bit ends, so an even longer number still clamps to the matching int limit.
int WholeNumber(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
