// The Windows calls the system makes beyond files: message boxes, system metrics and
// device capabilities.
#pragma once
#include <functional>
#include <string>

// Message-box flags and results.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A modal box over all windows of the program; returns when the user has closed it.
// A Yes/No box has no Cancel: Escape and the close box do not end it.
int MessageBox(const std::string& text, const std::string& title, unsigned flags);

namespace win {
// Tests and tools answer message boxes themselves: the responder gets every box instead of
// the screen. An empty function restores the real box.
using MessageBoxResponder = std::function<int(const std::string& text, const std::string& title, unsigned flags)>;
void SetMessageBoxResponder(MessageBoxResponder responder);
}  // namespace win

// System metrics: fixed values, so client and outer sizes of windows stay consistent.
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
int GetSystemMetrics(int index);

// Device capabilities of the display.
using HDC = void*;
constexpr int BITSPIXEL = 12;
int GetDeviceCaps(HDC dc, int index);
