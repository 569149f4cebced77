// What the amount and resize dialogs share: their labels and buttons, and reading the
// numbers typed into their boxes and shown in their labels.
#pragma once
#include <QRect>
#include <string>

#include "platform/forms/stdctrls.h"

// A label or button placed in the parent's client area.
TLabel* NewLabel(QWidget* parent, const std::string& caption, const QRect& bounds);
TButton* NewButton(QWidget* parent, const std::string& caption, const QRect& bounds);
// Bold black text, as the dialogs' labels and check box show it.
void MakeBoldBlack(QWidget* widget);

// The whole number that the text begins with, after blanks and an optional sign, as the
// component library's conversion reads it; 0 for a text that begins with no digit. A
// number beyond the 32-bit range gives the nearest 32-bit value.
int WholeNumber(const std::string& text);
