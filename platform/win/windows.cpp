/*
 * Forwards message boxes, message processing, cursor changes and input blocking to the functions
 * stored by SetWindowSystem, with a fixed answer or no effect where one is empty. Both cursor
 * calls end in ApplyCursor, which combines the stored shape with the display count. LongCommand
 * objects share one flag, so only the outermost blocks and frees input.
 */
#include "windows.h"

#include <utility>

namespace {
win::WindowSystem g_system;
win::MessageBoxFunction g_responder;
win::Cursor g_cursor = win::kDefaultCursor;
int g_cursorCount = 0;
bool g_longCommandRunning = false;

void BlockInput(bool block) {
    if (g_system.blockInput) g_system.blockInput(block);
}

// The shape in g_cursor survives hiding: at count -1 kNoCursor is shown, and back at 0 the last
// shape set returns.
void ApplyCursor() {
    if (g_system.showCursor) g_system.showCursor(g_cursorCount < 0 ? win::kNoCursor : g_cursor);
}
}  // namespace

int MessageBox(const std::string& text, const std::string& title, unsigned flags) {
    if (g_responder) return g_responder(text, title, flags);
    if (g_system.messageBox) return g_system.messageBox(text, title, flags);
    // The mask drops the icon bits: 0x34 & 0xF is 4, a Yes/No box, while 0x30 & 0xF is 0 and gives
    // IDOK.
    return (flags & 0xF) == MB_YESNO ? IDNO : IDOK;
}

namespace win {

void SetWindowSystem(WindowSystem system) { g_system = std::move(system); }

void SetMessageBoxResponder(MessageBoxFunction responder) { g_responder = std::move(responder); }

void ProcessMessages() {
    if (g_system.processMessages) g_system.processMessages();
}

LongCommand::LongCommand() : began_(!g_longCommandRunning) {
    if (!began_) return;
    g_longCommandRunning = true;
    BlockInput(true);
}

LongCommand::~LongCommand() {
    if (!began_) return;
    g_longCommandRunning = false;
    BlockInput(false);
}

void SetScreenCursor(Cursor cursor) {
    g_cursor = cursor;
    ApplyCursor();
}

Cursor ScreenCursor() { return g_cursor; }

}  // namespace win

int ShowCursor(bool show) {
    g_cursorCount += show ? 1 : -1;
    ApplyCursor();
    return g_cursorCount;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        case SM_CYCAPTION: return 19;
        default: return 0;
    }
}
