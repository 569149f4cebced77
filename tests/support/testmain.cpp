// Test main: Qt first (offscreen unless told otherwise), then GoogleTest.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "platform/win/qtwindowsystem.h"

int main(int argc, char** argv) {
    // Platform and runtime folder must be set before QApplication is built, as Qt reads them when
    // it starts. Values already in the environment are kept, so a run can choose a real display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        std::string dir = "/tmp/zelk-test-runtime-" + std::to_string(getuid());
        mkdir(dir.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    QApplication app(argc, argv);
    win::UseQtWindowSystem();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
