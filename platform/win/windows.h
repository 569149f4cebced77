// The Windows calls the system makes beyond files: message boxes, the processing of
// waiting window messages, the screen cursor and system metrics. None of them needs a
// window system here: the program sets its window system's part at start
// (SetWindowSystem), so the same calls serve the windowed program and the tools.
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

using MessageBoxFunction = std::function<int(const std::string& text, const std::string& title, unsigned flags)>;

// The screen cursor, by the component library's numbers.
using Cursor = int;
constexpr Cursor kDefaultCursor = 0;
constexpr Cursor kHourGlassCursor = -11;
// What the window system is asked to show while the cursor is hidden (ShowCursor).
constexpr Cursor kNoCursor = 1;

// What the window system does for the calls of this header. A part left empty does
// nothing: a box then gets the answer of its first button (OK, or No for Yes/No, so a
// program without windows never replaces or deletes anything unasked).
struct WindowSystem {
    MessageBoxFunction messageBox;
    std::function<void()> processMessages;
    std::function<void(Cursor)> showCursor;
    // true: the program's windows take no user input from now on; false: they take it again.
    std::function<void(bool)> blockInput;
};
void SetWindowSystem(WindowSystem system);

// Tests answer message boxes themselves: the responder gets every box before the window
// system. An empty function restores the window system's box.
void SetMessageBoxResponder(MessageBoxFunction responder);

// Handles the window messages waiting for the program, user input included, and returns.
void ProcessMessages();

// The run of one long command (a deletion, a conversion, printing, a frame export), which
// processes waiting messages between its steps. While one runs, the program's windows keep
// painting but take no user input, as under a modal progress window; the boxes that the
// command shows take theirs as usual. Commands do not nest: one begun while another runs
// has not Began() and its caller returns at once.
class LongCommand {
public:
    LongCommand();
    ~LongCommand();
    LongCommand(const LongCommand&) = delete;
    LongCommand& operator=(const LongCommand&) = delete;
    bool Began() const { return began_; }

private:
    bool began_;
};

// The screen cursor: set shows it at once; it stays until the next set.
void SetScreenCursor(Cursor cursor);
Cursor ScreenCursor();

}  // namespace win

// The mouse cursor's display count, as Windows keeps it: each call adds 1 (show) or takes
// 1 away (hide); the cursor is seen, in the screen cursor's shape, while the count is 0 or
// more. Returns the new count.
int ShowCursor(bool show);

// System metrics: fixed values, so client and outer sizes of windows stay consistent.
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
int GetSystemMetrics(int index);

// A device context (platform/win/dc.h), as the component library's canvas hands it out.
class DeviceContext;
using HDC = DeviceContext*;
