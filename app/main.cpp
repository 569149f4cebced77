// The entry point: the Qt application first, then the program's own start-up.
#include <QApplication>

#include "app/icon.h"
#include "app/startup.h"
#include "platform/win/qtwindowsystem.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ZelkIcon());
    win::UseQtWindowSystem();
    return WinMain();
}
