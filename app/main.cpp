// The entry point: the command line, the Qt application, then the program's own start-up.
//
//   zelk [FOLDER]   starts in FOLDER (default: the current folder) as if started there
//   zelk FILE       starts in FILE's folder and opens FILE, as a double click on it does
//   zelk --help     prints the usage and ends
//   zelk --version  prints the version and ends
#include <sys/stat.h>
#include <unistd.h>
#include <fontconfig/fontconfig.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/icon.h"
#include "app/startup.h"
#include "imaging/loadgraphic.h"
#include "platform/forms/menus.h"
#include "platform/win/qtwindowsystem.h"

namespace {

const char* const kUsage =
    "Usage: zelk [FOLDER | FILE]\n"
    "Browse, view and convert the BMP, JPG, PCX, TGA and TIF pictures and play the AVI\n"
    "films of FOLDER, by default the current folder. Given a FILE, start in its folder\n"
    "and open it: a picture in the image window, a film in the player. The folder\n"
    "started in keeps the options file zelk30.opt.\n"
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

// Qt's own options, which QApplication takes out of the arguments; the value-taking ones
// are followed by their value.
bool IsQtOption(const std::string& argument, bool& takesValue) {
    static const char* const withValue[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                            "-qmljsdebugger", "-qwindowgeometry", "-qwindowicon",
                                            "-qwindowtitle", "-session", "-display", "-geometry", "-style",
                                            "-stylesheet"};
    static const char* const flags[] = {"-reverse", "-widgetcount"};
    const size_t equals = argument.find('=');
    std::string name = argument.substr(0, equals);
    if (name.rfind("--", 0) == 0) name.erase(0, 1);
    for (const char* option : withValue)
        if (name == option) {
            takesValue = equals == std::string::npos;
            return true;
        }
    takesValue = false;
    for (const char* option : flags)
        if (name == option) return true;
    return false;
}

// Whether Qt can reach a display. Qt ends the program with an abort when it cannot, so a
// missing or dead X display is found out here first. `why` says what is missing.
bool DisplayReachable(int argc, char** argv, std::string& why) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return true;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland && !platform) return true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        why = "DISPLAY is not set";
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reached) why = std::string("cannot open display '") + display + "'";
    return reached;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "zelk: %s\nTry 'zelk --help' for more information.\n", message.c_str());
    return 2;
}

// The folder or file named by the arguments (empty for none), Qt's own options passed
// over; false with `error` set on a usage error.
bool GivenPlace(int argc, char** argv, std::string& place, std::string& error) {
    std::vector<std::string> places;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool takesValue = false;
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && IsQtOption(argument, takesValue)) {
            i += takesValue;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            error = "unrecognised option '" + argument + "'";
            return false;
        } else {
            places.push_back(argument);
        }
    }
    if (places.size() > 1) {
        error = "only one folder or file can be given";
        return false;
    }
    place = places.empty() ? std::string() : places[0];
    return true;
}

// The folder to start in (empty for the current one) and the file to open (empty for
// none) that the place given names: the folder itself, or a file's folder and its name.
void SplitStartPlace(const std::string& place, std::string& folder, std::string& file) {
    folder = place;
    file.clear();
    struct stat st {};
    if (!place.empty() && stat(place.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        const size_t slash = place.find_last_of('/');
        folder = slash == std::string::npos ? "." : place.substr(0, slash + 1);
        file = place.substr(slash == std::string::npos ? 0 : slash + 1);
    }
}

// Decodes a picture given on a thread of its own while Qt starts. The arguments are read
// as they stand before Qt takes its own options out; WinMain takes the picture only when
// it opens the same file.
void DecodeGivenPictureAhead(int argc, char** argv, PictureAhead& ahead) {
    std::string place, error, folder, file;
    if (!GivenPlace(argc, argv, place, error)) return;
    SplitStartPlace(place, folder, file);
    if (!file.empty()) DecodeStartPictureAhead(folder, file, ahead);
}

// Enters the folder given, or the folder of the file given (whose name then goes into
// `file`); false, having said why, when it cannot be entered.
bool EnterStartFolder(const std::string& place, std::string& file) {
    std::string folder;
    SplitStartPlace(place, folder, file);
    if (folder.empty() || chdir(folder.c_str()) == 0) return true;
    std::fprintf(stderr, "zelk: cannot start in '%s': %s\n", place.c_str(), std::strerror(errno));
    return false;
}

// Reads the font configuration on a thread of its own while Qt starts: the browser's
// menus are the first to ask for fonts, and fontconfig's first reading of its files then
// is done. fontconfig sets up its configuration once, from whichever thread comes first.
std::jthread ReadFontConfigurationAhead() {
    try {
        return std::jthread([] { FcInit(); });
    } catch (const std::system_error&) {  // no thread to be had: Qt reads it when it needs it
        return {};
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswersAtOnce(argc, argv)) return 0;
    std::string place, error, why;
    if (!DisplayReachable(argc, argv, why)) {
        if (!GivenPlace(argc, argv, place, error)) return UsageError(error);
        std::fprintf(stderr, "zelk: no display to show the windows on (%s); zelkconv converts without one\n",
                     why.c_str());
        return 1;
    }
    const std::jthread fonts = ReadFontConfigurationAhead();  // joined on every way out
    PictureAhead ahead;  // waited for on every way out, after the application has gone
    DecodeGivenPictureAhead(argc, argv, ahead);
    // The menus stay in their windows, whose sizes count them, rather than going to a
    // desktop's global menu bar, which Qt would first look for over D-Bus.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication application(argc, argv);  // takes Qt's own options out of argv
    UseMenuBarStyle();
    std::string file;
    if (!GivenPlace(argc, argv, place, error)) return UsageError(error);
    if (!EnterStartFolder(place, file)) return 1;
    QApplication::setWindowIcon(ZelkIcon());
    win::UseQtWindowSystem();
    return WinMain(file, ahead);
}
