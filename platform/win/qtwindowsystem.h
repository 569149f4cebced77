// The window system under the Windows layer's message boxes, message processing and
// cursor, on Qt Widgets. The windowed program installs it at start, after creating its
// QApplication.
#pragma once

namespace win {
void UseQtWindowSystem();
}  // namespace win
