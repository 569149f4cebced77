#include "console_application.h"

#include "platform/forms/application.h"
#include "platform/win/windows.h"

namespace {
TApplication g_application;
TScreen g_screen;
ConsoleMessageBox g_messageBox;
}  // namespace

TApplication* Application = &g_application;
TScreen* Screen = &g_screen;

void SetConsoleMessageBox(ConsoleMessageBox answer) { g_messageBox = std::move(answer); }

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    if (g_messageBox) return g_messageBox(text, caption, flags);
    return (flags & 0xF) == MB_YESNO ? IDNO : IDOK;
}

void TApplication::ProcessMessages() {}

void TScreen::SetCursor(TCursor cursor) { cursor_ = cursor; }
