// The program's command line: --help and --version answer without a display, anything
// else but one folder is a usage error, a folder that cannot be entered says why, and so
// does a start without a display.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

struct Result {
    int status;
    std::string output;
};

// Runs zelk with the arguments (already quoted for the shell), without a display.
Result Zelk(const std::string& arguments) {
    Result run;
    run.status = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen " ZELK " " + arguments,
                            &run.output);
    return run;
}

TEST(CommandLine, HelpAndVersionPrintAndEnd) {
    Result help = Zelk("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: zelk [FOLDER | FILE]\n", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("needs a display"), std::string::npos);
    Result version = Zelk("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "zelk 3.01\n");
}

TEST(CommandLine, UsageErrorsAndAFolderThatCannotBeEntered) {
    struct {
        const char* arguments;
        int status;
        const char* output;
    } cases[] = {
        {"--frobnicate", 2, "zelk: unrecognised option '--frobnicate'\nTry 'zelk --help' for more information.\n"},
        {"/tmp /usr", 2, "zelk: only one folder or file can be given\nTry 'zelk --help' for more information.\n"},
        {"/no/such/file.bmp", 1, "zelk: cannot start in '/no/such/file.bmp': No such file or directory\n"},
        {"/no/such/folder", 1, "zelk: cannot start in '/no/such/folder': No such file or directory\n"},
        {"-- --help", 1, "zelk: cannot start in '--help': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        Result run = Zelk(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_EQ(run.output, c.output) << c.arguments;
    }
}

// Without a display, or with one that cannot be reached, it says so instead of letting Qt
// abort; a bad option is reported first all the same.
TEST(CommandLine, WithoutADisplayItSaysSoInsteadOfAborting) {
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    const std::string deadDisplay = "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:1999 ";
    const std::string advice = "; zelkconv converts without one\n";
    struct {
        std::string command;
        int status;
        std::string output;
    } cases[] = {
        {noDisplay + ZELK, 1, "zelk: no display to show the windows on (DISPLAY is not set)" + advice},
        {deadDisplay + ZELK, 1, "zelk: no display to show the windows on (cannot open display ':1999')" + advice},
        {noDisplay + ZELK " --bogus", 2, "zelk: unrecognised option '--bogus'\nTry 'zelk --help' for more information.\n"},
        {noDisplay + ZELK " -style fusion /tmp", 1, "zelk: no display to show the windows on (DISPLAY is not set)" + advice},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(RunCommand(c.command, &output), c.status) << c.command;
        EXPECT_EQ(output, c.output) << c.command;
    }
}

}  // namespace

// The libraries of printing and of movies load with their modules, when first used; the
// program itself starts without them.
TEST(CommandLine, TheProgramStartsWithoutThePrintAndMovieLibraries) {
    std::string libraries;
    ASSERT_EQ(RunCommand("LD_TRACE_LOADED_OBJECTS=1 " ZELK, &libraries), 0) << libraries;
    ASSERT_NE(libraries.find("libQt6Widgets"), std::string::npos) << libraries;
    for (const char* library : {"libQt6PrintSupport", "libcups", "libQt6Multimedia", "libavcodec", "libavformat"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << " is loaded at start:\n" << libraries;
}
