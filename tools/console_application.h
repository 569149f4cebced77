// The application and screen objects for a program without windows: message boxes go to
// a function of the program's own, there are no window messages to process, and the
// cursor is only a value.
#pragma once
#include <functional>
#include <string>

using ConsoleMessageBox = std::function<int(const std::string& text, const std::string& title, unsigned flags)>;
void SetConsoleMessageBox(ConsoleMessageBox answer);
