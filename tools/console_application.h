// The window system of a program without windows: message boxes go to a function of the
// program's own, there are no window messages to process, and the cursor is only a value.
#pragma once
#include "platform/win/windows.h"

void SetConsoleMessageBox(win::MessageBoxFunction answer);
