// Reading numbers typed into the dialogs' boxes and shown in their labels.
#pragma once
#include <string>

// The whole number that the text begins with, after blanks and an optional sign, as the
// component library's conversion reads it; 0 for a text that begins with no digit. A
// number beyond the 32-bit range gives the nearest 32-bit value.
int WholeNumber(const std::string& text);
