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
    EXPECT_EQ(help.output.rfind("Usage: zelk [FOLDER]\n", 0), 0u) << help.output;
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
        {"/tmp /usr", 2, "zelk: only one folder can be given\nTry 'zelk --help' for more information.\n"},
        {"/no/such/folder", 1, "zelk: cannot start in '/no/such/folder': No such file or directory\n"},
        {"-- --help", 1, "zelk: cannot start in '--help': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        Result run = Zelk(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_EQ(run.output, c.output) << c.arguments;
    }
}

TEST(CommandLine, WithoutADisplayItSaysSoInsteadOfAborting) {
    std::string output;
    int status = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " ZELK, &output);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "zelk: no display to show the windows on (DISPLAY is not set); zelkconv converts without one\n");
}

}  // namespace
