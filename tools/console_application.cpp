#include "console_application.h"

#include <utility>

void SetConsoleMessageBox(win::MessageBoxFunction answer) { win::SetWindowSystem({std::move(answer), {}, {}, {}}); }
