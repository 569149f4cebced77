// The entry point: the command line, the Qt application, then the program's own start-up.
//
//   zelk [FOLDER]   starts in FOLDER (default: the current folder) as if started there
//   zelk --help     prints the usage and ends
//   zelk --version  prints the version and ends
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/icon.h"
#include "app/startup.h"
#include "platform/win/qtwindowsystem.h"

namespace {

const char* const kUsage =
    "Usage: zelk [FOLDER]\n"
    "Browse, view and convert the BMP, JPG, PCX, TGA and TIF pictures and play the AVI\n"
    "films of FOLDER, by default the current folder. The folder started in keeps the\n"
    "options file zelk30.opt.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Zelk needs a display (X11 or Wayland); zelkconv converts without one.\n";
const char* const kVersion = "zelk 3.01\n";

// --help and --version need no display, so they are answered before Qt starts.
bool AnswersAtOnce(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(kVersion, stdout);
            return true;
        }
    }
    return false;
}

// Qt without a display ends the program with an abort; say plainly what is missing.
bool HasDisplay(int argc, char** argv) {
    for (const char* setting : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(setting); value && *value) return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    return false;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "zelk: %s\nTry 'zelk --help' for more information.\n", message.c_str());
    return 2;
}

// The folder named by the arguments that Qt left (empty for none); false with `error`
// set on a usage error.
bool GivenFolder(int argc, char** argv, std::string& folder, std::string& error) {
    std::vector<std::string> folders;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            error = "unrecognised option '" + argument + "'";
            return false;
        } else {
            folders.push_back(argument);
        }
    }
    if (folders.size() > 1) {
        error = "only one folder can be given";
        return false;
    }
    folder = folders.empty() ? std::string() : folders[0];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswersAtOnce(argc, argv)) return 0;
    if (!HasDisplay(argc, argv)) {
        std::fputs("zelk: no display to show the windows on (DISPLAY is not set); zelkconv converts without one\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);  // takes Qt's own options out of argv
    std::string folder, error;
    if (!GivenFolder(argc, argv, folder, error)) return UsageError(error);
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "zelk: cannot start in '%s': %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    QApplication::setWindowIcon(ZelkIcon());
    win::UseQtWindowSystem();
    return WinMain();
}
