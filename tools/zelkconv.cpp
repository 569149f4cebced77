// zelkconv: the browser's file information and batch conversion from the command line.
//
// It runs the program's own loading, saving and naming code; message boxes become lines
// on standard error, prefixed with the file they concern.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "imaging/graphictypes.h"
#include "imaging/convertfile.h"
#include "imaging/loadgraphic.h"
#include "platform/win/files.h"
#include "platform/win/windows.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "console_application.h"

namespace {

const char* const kUsage =
    "Usage:\n"
    "  zelkconv info FILE...\n"
    "  zelkconv convert --to BMP|JPG|PCX|TGA|TIF [--quality N] [--yes|--no] [--jobs N] FILE...\n"
    "\n"
    "info     prints the file, its dimensions, its size and its bits per pixel.\n"
    "convert  writes each file in the given format beside it, named after the part of its\n"
    "         name before the first point (my.photo.jpg -> my.BMP). Files already of that\n"
    "         type and AVI files are passed over. A deeper picture is written to BMP, PCX\n"
    "         and TIF as 8 bits in the rainbow palette; TGA needs 24 bits per pixel.\n"
    "  --quality N  JPEG quality 0 to 100 (default 97)\n"
    "  --yes, --no  answer the question before an existing file is replaced; without\n"
    "               either, it is asked on the terminal\n"
    "  --jobs N     with --yes or --no: convert in N processes at once (default: the\n"
    "               number of cores)\n"
    "\n"
    "Messages go to standard error. The exit status is 0 when every file was handled\n"
    "without an error, 1 otherwise, 2 for wrong arguments.\n";

enum class Answer { Ask, Yes, No };

// The file being handled, for the prefix of messages, and whether it met an error.
std::string g_currentFile;
bool g_fileFailed = false;

void Report(const std::string& file, const std::string& text) {
    std::string line = file + ": " + text + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

void InstallResponder(Answer answer) {
    SetConsoleMessageBox([answer](const std::string& text, const std::string&, unsigned flags) {
        if ((flags & 0xF) != MB_YESNO) {
            Report(g_currentFile, text);
            if ((flags & 0xF0) != MB_ICONINFORMATION) g_fileFailed = true;
            return IDOK;
        }
        if (answer != Answer::Ask) return answer == Answer::Yes ? IDYES : IDNO;
        std::string prompt = g_currentFile + ": " + text + " [y/n] ";
        for (;;) {
            std::cerr << prompt << std::flush;
            std::string reply;
            if (!std::getline(std::cin, reply)) return IDNO;
            if (reply == "y" || reply == "Y" || reply == "yes") return IDYES;
            if (reply == "n" || reply == "N" || reply == "no") return IDNO;
        }
    });
}

// The Windows path of a file named on the command line.
bool WindowsPathOf(const std::string& argument, std::string& winPath) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(argument, ec).lexically_normal();
    return !ec && win::ToWindowsPath(absolute.string(), winPath);
}

void FolderOf(const std::string& winPath, std::string& folder) {
    folder = winPath.substr(0, winPath.rfind('\\'));
    if (folder.size() == 2) folder += '\\';  // a drive root keeps its backslash
}

int Info(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& file : files) {
        std::string path, extension, size;
        if (!WindowsPathOf(file, path)) {
            Report(file, "Can't open '" + file + "'.");
            status = 1;
            continue;
        }
        GetFileExtension(path, extension);
        int rc = GetGraphicInfo(extension, path);
        int64_t length = 0;
        if (rc == IL_OK && !win::FileLength(path, length)) rc = IL_CANNOT_OPEN;
        if (rc != IL_OK) {
            Report(file, LoadMessage(rc, file));
            status = 1;
            continue;
        }
        GraphicSize info = GetInfoSize(extension);
        SprintfDollar(size, length);
        std::printf("File: %s\nDimensions: %d x %d\nSize: %s bytes\nBits/Pixel: %d\n", file.c_str(), info.width,
                    info.height, size.c_str(), info.bits);
    }
    return status;
}

struct Job {
    std::string argument;  // as given, for messages
    std::string folder;    // Windows path of its folder; empty when it has none
    std::string name;
    std::string target;    // Windows path; empty when the file is passed over
};

Job PlanJob(const std::string& argument, const std::string& type) {
    Job job {argument, {}, {}, {}};
    std::string path;
    if (!WindowsPathOf(argument, path)) return job;
    FolderOf(path, job.folder);
    StripPath(path, job.name);
    ConversionTarget(job.folder, job.name, type, job.target);
    return job;
}

// One file, as the browser's batch conversion handles it. False when it failed.
bool Convert(const Job& job, const std::string& type, int quality) {
    g_currentFile = job.argument;
    g_fileFailed = false;
    if (job.folder.empty()) {
        Report(job.argument, "Can't open '" + job.argument + "'.");
        return false;
    }
    std::string message;
    ConvertGraphicFile(job.folder, job.name, type, quality, message);
    if (!message.empty()) Report(job.argument, message);
    return message.empty() && !g_fileFailed;
}

bool ConvertAll(const std::vector<Job>& jobs, const std::string& type, int quality) {
    bool ok = true;
    for (const Job& job : jobs) ok = Convert(job, type, quality) && ok;
    return ok;
}

// Files that share a target stay in one process, in their order, so the result is the
// same as one file at a time.
bool ConvertInProcesses(const std::vector<Job>& jobs, const std::string& type, int quality, int processes) {
    std::map<std::string, size_t> groupOfTarget;
    std::vector<std::vector<Job>> groups;
    for (const Job& job : jobs) {
        auto [it, added] = groupOfTarget.try_emplace(job.target.empty() ? job.argument + "\n" : job.target,
                                                      groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(job);
    }
    std::vector<std::vector<Job>> shares(static_cast<size_t>(processes));
    for (size_t i = 0; i < groups.size(); ++i)
        for (Job& job : groups[i]) shares[i % shares.size()].push_back(std::move(job));

    std::vector<pid_t> children;
    bool ok = true;
    for (const std::vector<Job>& share : shares) {
        if (share.empty()) continue;
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) _exit(ConvertAll(share, type, quality) ? 0 : 1);
        if (pid < 0) ok = ConvertAll(share, type, quality) && ok;
        else children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

int Fail(const std::string& text) {
    std::cerr << "zelkconv: " << text << "\n\n" << kUsage;
    return 2;
}

bool ReadNumber(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

int ConvertCommand(int argc, char** argv) {
    std::string type;
    int quality = 97;
    int jobs = 0;
    Answer answer = Answer::Ask;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--to") {
            type = value();
            StringToUpper(type);
            if (type != "BMP" && type != "JPG" && type != "PCX" && type != "TGA" && type != "TIF")
                return Fail("--to takes BMP, JPG, PCX, TGA or TIF");
        } else if (arg == "--quality") {
            if (!ReadNumber(value(), 0, 100, quality)) return Fail("--quality takes a number from 0 to 100");
        } else if (arg == "--jobs") {
            if (!ReadNumber(value(), 1, 1024, jobs)) return Fail("--jobs takes a number from 1 to 1024");
        } else if (arg == "--yes" || arg == "--no") {
            answer = arg == "--yes" ? Answer::Yes : Answer::No;
        } else if (arg == "--") {
            files.insert(files.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Fail("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (type.empty()) return Fail("convert needs --to");
    if (files.empty()) return Fail("no files given");
    if (jobs > 1 && answer == Answer::Ask) return Fail("--jobs needs --yes or --no");
    if (jobs == 0) jobs = answer == Answer::Ask ? 1 : static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));

    InstallResponder(answer);
    std::vector<Job> planned;
    for (const std::string& file : files) planned.push_back(PlanJob(file, type));
    bool ok = jobs == 1 || planned.size() == 1 ? ConvertAll(planned, type, quality)
                                                : ConvertInProcesses(planned, type, quality, jobs);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "info") {
        if (argc < 3) return Fail("no files given");
        InstallResponder(Answer::No);
        return Info(std::vector<std::string>(argv + 2, argv + argc));
    }
    if (command == "convert") return ConvertCommand(argc, argv);
    return Fail(command.empty() ? "no command given" : "unknown command " + command);
}
