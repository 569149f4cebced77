// zelkconv: the browser's file information and batch conversion, and the image window's
// effects, from the command line.
//
// It runs the program's own loading, saving and naming code; message boxes become lines
// on standard error, prefixed with the file they concern.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "apply.h"
#include "console_application.h"
#include "imaging/convertfile.h"
#include "imaging/graphictypes.h"
#include "imaging/loadgraphic.h"
#include "imaging/saveimage.h"
#include "imaging/slots.h"
#include "imaging/targetnames.h"
#include "options.h"
#include "platform/win/files.h"
#include "platform/win/windows.h"
#include "report.h"
#include "shell/common.h"
#include "shell/globals.h"

namespace {

const char* const kVersion = "zelkconv 3.01\n";

std::string Usage() {
    return "Usage:\n"
           "  zelkconv info [--brief] FILE...\n"
           "  zelkconv convert --to BMP|JPG|PCX|TGA|TIF [--quality N] [--yes|--no] [--jobs N]\n"
           "                   [--out-dir DIR] [--skip-existing] [--files-from LIST [--null]]\n"
           "                   [--json] [--quiet] FILE...\n"
           "  zelkconv apply [--effect NAME[=A[,B]]]... [--quality N] [--yes|--no] [--quiet]\n"
           "                 --out TARGET SOURCE\n"
           "\n"
           "info     prints the file, its dimensions, its size and its bits per pixel;\n"
           "         --brief prints one line per file: path, width, height, bytes and bits\n"
           "         per pixel, separated by tabs.\n"
           "convert  writes each file in the given format beside it (or into --out-dir),\n"
           "         named after the part of its name before the first point\n"
           "         (my.photo.jpg -> my.BMP). Files already of that type and AVI files are\n"
           "         passed over, and a target that is itself one of the files given is\n"
           "         never replaced. A deeper picture is written to BMP, PCX and TIF as\n"
           "         8 bits in the rainbow palette; TGA needs 24 bits per pixel.\n"
           "apply    loads SOURCE, runs the image window's effects in the order given and\n"
           "         writes TARGET in the format of its extension. The effects:\n" +
           EffectHelp() +
           "\n"
           "  -t, --to TYPE       the format to convert to\n"
           "  -q, --quality N     JPEG quality 0 to 100 (default 97)\n"
           "  -y, --yes, -n, --no answer the question before an existing file is replaced;\n"
           "                      without either, it is asked on the terminal\n"
           "  -j, --jobs N        with --yes or --no: convert in N processes at once\n"
           "                      (default: the number of cores)\n"
           "  --out-dir DIR       write the converted files into DIR\n"
           "  --skip-existing     pass over a file whose target exists and is newer than it,\n"
           "                      so that an interrupted run can be started again\n"
           "  --files-from LIST   convert the files named in LIST as well, one a line\n"
           "                      (- for standard input, which then needs --yes or --no)\n"
           "  --null              the names in LIST end with a NUL byte, not a new line\n"
           "  --json              one JSON line per file on standard output instead of the\n"
           "                      messages: source, target, result (converted, skipped or\n"
           "                      failed), message and milliseconds\n"
           "  -e, --effect E      an effect of apply (any number of them)\n"
           "  -o, --out TARGET    the file apply writes\n"
           "  --quiet             print errors and warnings only\n"
           "  --version, --help\n"
           "\n"
           "Options may be given as --to=BMP or --to BMP; -- ends the options. Messages go\n"
           "to standard error, in the order of the files given. The exit status is 0 when\n"
           "every file was handled without an error, 1 otherwise, 2 for wrong arguments.\n";
}

int UsageError(const std::string& text) {
    std::cerr << "zelkconv: " << text << "\nTry 'zelkconv --help' for more information.\n";
    return 2;
}

enum class Answer { Ask, Yes, No };

// The file being handled: where its target goes, for the question and its messages.
std::string g_targetHost;

// The system's reason why a host file cannot be opened for reading; empty when it can.
std::string OpenReason(const std::string& host) {
    int fd = open(host.c_str(), O_RDONLY);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return {};
}

// The system's reason why a file cannot be created as host; empty when one can be.
std::string CreateReason(const std::string& host) {
    struct stat st {};
    if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    std::string probe = std::filesystem::path(host).parent_path().string() + "/.zelkconv-XXXXXX";
    int fd = mkstemp(probe.data());
    if (fd < 0) return std::strerror(errno);
    close(fd);
    unlink(probe.c_str());
    return {};
}

std::string WithReason(const std::string& text, const std::string& reason) {
    return reason.empty() ? text : text + " (" + reason + ")";
}

void InstallResponder(Answer answer) {
    SetConsoleMessageBox([answer](const std::string& text, const std::string&, unsigned flags) {
        if ((flags & 0xF) != MB_YESNO) {
            if ((flags & 0xF0) == MB_ICONINFORMATION) report::Note(text);
            else if (text.rfind("Cannot create the file", 0) == 0) report::Error(WithReason(text, CreateReason(g_targetHost)));
            else report::Error(WithReason(text, CodecFailureReason()));
            return IDOK;
        }
        int reply = answer == Answer::Yes ? IDYES : IDNO;
        if (answer == Answer::Ask) {
            report::FlushCurrent();
            reply = IDNO;
            for (std::string line; std::cerr << report::HostText(text) << " [y/n] " << std::flush &&
                                   std::getline(std::cin, line);) {
                if (line == "y" || line == "Y" || line == "yes") {
                    reply = IDYES;
                    break;
                }
                if (line == "n" || line == "N" || line == "no") break;
            }
        }
        if (reply == IDNO) {
            report::Skipped();
            report::Note("'" + g_targetHost + "' exists; the existing file was kept.");
        }
        return reply;
    });
}

// A file named on the command line, checked before the program's own code sees it.
struct Source {
    std::string shown;  // as given
    std::string host;   // absolute host path
    std::string win;    // Windows path; empty when no drive holds it
    std::string error;  // why it cannot be handled; empty when it can
};

bool IsPictureName(const std::string& name) {
    std::string extension;
    GetFileExtension(name, extension);
    for (int code = 0; code < IL_TYPE_COUNT; ++code)
        if (StrCompare(extension, CodecOfType(code).extension) == 0) return true;
    return false;
}

std::string NotAPictureName(const std::string& shown) {
    return "'" + shown + "' is not a BMP, JPG, PCX, TGA or TIF file name.";
}

Source CheckSource(const std::string& argument) {
    Source s{argument, {}, {}, {}};
    std::error_code ec;
    s.host = std::filesystem::absolute(argument, ec).lexically_normal().string();
    if (ec || !win::ToWindowsPath(s.host, s.win)) {
        s.win.clear();
        s.error = "Can't open '" + argument + "'.";
    } else if (std::filesystem::is_directory(s.host, ec)) {
        s.error = "'" + argument + "' is a folder, not a picture file.";
    } else if (!IsPictureName(s.host)) {
        s.error = NotAPictureName(argument);
    }
    return s;
}

// A loading message with its reason: the system's when the file could not be opened,
// else the library's.
std::string LoadFailure(const std::string& message, const Source& s) {
    return WithReason(message, message.rfind("Can't open", 0) == 0 ? OpenReason(s.host) : CodecFailureReason());
}

std::string FolderOf(const std::string& winPath) {
    std::string folder = winPath.substr(0, winPath.rfind('\\'));
    if (folder.size() == 2) folder += '\\';  // a drive root keeps its backslash
    return folder;
}

bool ReadNumber(const std::string& text, int low, int high, int& value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

// Options shared by the commands that write files.
struct WriteOptions {
    int quality = 97;
    Answer answer = Answer::Ask;
    bool quiet = false;
};

bool ReadWriteOptions(const ParsedOptions& o, WriteOptions& w, std::string& error) {
    if (o.has("quality") && !ReadNumber(o.last("quality"), 0, 100, w.quality))
        return error = "--quality takes a number from 0 to 100", false;
    if (o.has("yes") && o.has("no")) return error = "--yes and --no exclude each other", false;
    w.answer = o.has("yes") ? Answer::Yes : o.has("no") ? Answer::No : Answer::Ask;
    w.quiet = o.has("quiet");
    return true;
}

const OptionRule kQuality{"quality", 'q', true}, kYes{"yes", 'y', false}, kNo{"no", 'n', false},
    kQuiet{"quiet", 0, false};

int Info(const std::vector<std::string>& args) {
    ParsedOptions o;
    std::string error;
    if (!ParseOptions(args, {{"brief", 0, false}}, o, error)) return UsageError(error);
    if (o.operands.empty()) return UsageError("info needs at least one file");
    const bool brief = o.has("brief");
    InstallResponder(Answer::No);
    report::Start(o.operands.size(), true);
    for (size_t i = 0; i < o.operands.size(); ++i) {
        const Source s = CheckSource(o.operands[i]);
        report::BeginFile(i, s.shown);
        std::string extension;
        GetFileExtension(s.host, extension);
        int rc = s.error.empty() ? GetGraphicInfo(extension, s.win) : IL_OK;
        int64_t length = 0;
        if (s.error.empty() && rc == IL_OK && !win::FileLength(s.win, length)) rc = IL_CANNOT_OPEN;
        if (!s.error.empty()) {
            report::Error(s.error);
        } else if (rc != IL_OK) {
            report::Error(LoadFailure(LoadMessage(rc, s.shown), s));
        } else {
            const GraphicSize info = GetInfoSize(extension);
            std::string size;
            SprintfDollar(size, length);
            if (brief)
                std::printf("%s\t%d\t%d\t%lld\t%d\n", s.shown.c_str(), info.width, info.height,
                            static_cast<long long>(length), info.bits);
            else
                std::printf("File: %s\nDimensions: %d x %d\nSize: %s bytes\nBits/Pixel: %d\n", s.shown.c_str(),
                            info.width, info.height, size.c_str(), info.bits);
            std::fflush(stdout);
        }
        report::EndFile();
    }
    return report::Finish() ? 0 : 1;
}

struct Job {
    size_t index;
    Source source;
    std::string targetFolder;  // Windows path
};

struct ConvertSettings {
    std::string type;
    int quality = 97;
    bool skipExisting = false;
};

// True when the host file target exists and was modified after source.
bool IsNewerThan(const std::string& target, const std::string& source) {
    struct stat t {}, s {};
    if (stat(target.c_str(), &t) != 0 || stat(source.c_str(), &s) != 0) return false;
    return t.st_mtim.tv_sec != s.st_mtim.tv_sec ? t.st_mtim.tv_sec > s.st_mtim.tv_sec
                                                : t.st_mtim.tv_nsec > s.st_mtim.tv_nsec;
}

// One file, as the browser's batch conversion handles it.
void Convert(const Job& job, const ConvertSettings& settings, const ConversionSources& chosen) {
    report::BeginFile(job.index, job.source.shown);
    ClearCodecFailureReason();  // a file's messages carry no reason of the file before
    if (!job.source.error.empty()) {
        // Movies are passed over, as the browser's conversion does.
        std::string extension;
        GetFileExtension(job.source.host, extension);
        if (StrCompare(extension, "AVI") != 0 || std::filesystem::is_directory(job.source.host))
            report::Error(job.source.error);
        else
            report::Skipped();
        return report::EndFile();
    }
    std::string name, target;
    StripPath(job.source.win, name);
    if (!ConversionTarget(job.targetFolder, name, settings.type, target)) {
        report::Skipped();  // already of that type
        return report::EndFile();
    }
    win::ToHostPath(target, g_targetHost);
    report::AddPath(target, g_targetHost);
    std::string existing, existingHost;  // the question names an existing target as it is on disk
    if (win::NameOnDisk(target, existing) && existing != target) {
        win::ToHostPath(existing, existingHost);
        report::AddPath(existing, existingHost);
    }
    const std::string& onDisk = existingHost.empty() ? g_targetHost : existingHost;
    report::SetTarget(onDisk);
    if (settings.skipExisting && IsNewerThan(onDisk, job.source.host)) {
        report::Skipped();
        report::Note("'" + onDisk + "' is newer than its source; it was kept.");
        return report::EndFile();
    }
    std::string message, notice;
    ConvertGraphicFileInto(FolderOf(job.source.win), name, job.targetFolder, settings.type, settings.quality, chosen,
                           message, notice);
    if (!message.empty()) report::Error(LoadFailure(message, job.source));
    if (!notice.empty()) report::Warning(notice);
    report::EndFile();
}

// The new targets reach the disk together once the last is written. False, with a line
// on standard error, when they may not all have reached it.
bool ConvertAll(const std::vector<Job>& jobs, const ConvertSettings& settings, const ConversionSources& chosen) {
    SyncNewFilesTogether together;
    for (const Job& job : jobs) Convert(job, settings, chosen);
    if (together.Finish()) return true;
    std::fprintf(stderr, "zelkconv: the converted files could not all be written to the disk\n");
    return false;
}

// Files that share a target (names that differ only in case are one file, as on Windows)
// stay in one process, in their order, so the result is the same as one file at a time.
// Each process sends its files' messages to this one, which prints them in the order of
// the files given.
bool ConvertInProcesses(const std::vector<Job>& jobs, const ConvertSettings& settings, const ConversionSources& chosen,
                        int processes) {
    std::map<std::string, size_t> groupOfTarget;
    std::vector<std::vector<Job>> groups;
    for (const Job& job : jobs) {
        std::string name, target;
        StripPath(job.source.win, name);
        const bool written =
            job.source.error.empty() && ConversionTarget(job.targetFolder, name, settings.type, target);
        StringToUpper(target);
        auto [it, added] = groupOfTarget.try_emplace(written ? target : job.source.shown + "\n", groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(job);
    }
    std::vector<std::vector<Job>> shares(static_cast<size_t>(processes));
    for (size_t i = 0; i < groups.size(); ++i)
        for (Job& job : groups[i]) shares[i % shares.size()].push_back(std::move(job));

    std::vector<pid_t> children;
    std::vector<int> pipes;
    bool ok = true;
    for (const std::vector<Job>& share : shares) {
        if (share.empty()) continue;
        int fds[2];
        std::fflush(nullptr);
        pid_t pid = pipe(fds) == 0 ? fork() : -1;
        if (pid == 0) {
            close(fds[0]);
            for (int other : pipes) close(other);
            report::SendTo(fds[1]);
            _exit(ConvertAll(share, settings, chosen) ? 0 : 1);
        }
        if (pid < 0) {
            ok = ConvertAll(share, settings, chosen) && ok;
            continue;
        }
        close(fds[1]);
        pipes.push_back(fds[0]);
        children.push_back(pid);
    }
    report::Collect(pipes);
    for (pid_t pid : children) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

// The names in a list file ("-": standard input), one a line or each ended by NUL; empty
// names are passed over. False with a one-line error when the list cannot be read.
bool ReadNameList(const std::string& list, bool nulSeparated, std::vector<std::string>& names, std::string& error) {
    std::ifstream file;
    if (list != "-") {
        file.open(list, std::ios::binary);
        if (!file) return error = "--files-from: cannot read '" + list + "' (" + std::strerror(errno) + ")", false;
    }
    std::istream& in = list == "-" ? std::cin : file;
    for (std::string name; std::getline(in, name, nulSeparated ? '\0' : '\n');)
        if (!name.empty()) names.push_back(name);
    if (in.bad()) return error = "--files-from: cannot read '" + list + "'", false;
    return true;
}

int ConvertCommand(const std::vector<std::string>& args) {
    ParsedOptions o;
    std::string error;
    if (!ParseOptions(args,
                      {{"to", 't', true}, kQuality, kYes, kNo, {"jobs", 'j', true}, {"out-dir", 0, true}, kQuiet,
                       {"skip-existing", 0, false}, {"files-from", 0, true}, {"null", 0, false}, {"json", 0, false}},
                      o, error))
        return UsageError(error);
    WriteOptions w;
    if (!ReadWriteOptions(o, w, error)) return UsageError(error);
    ConvertSettings settings{o.last("to"), w.quality, o.has("skip-existing")};
    StringToUpper(settings.type);
    if (!o.has("to")) return UsageError("convert needs --to");
    if (!IsPictureName("." + settings.type)) return UsageError("--to takes BMP, JPG, PCX, TGA or TIF");
    int jobs = 0;
    if (o.has("jobs") && !ReadNumber(o.last("jobs"), 1, 1024, jobs))
        return UsageError("--jobs takes a number from 1 to 1024");
    if (o.has("null") && !o.has("files-from")) return UsageError("--null needs --files-from");
    std::vector<std::string> files = o.operands;
    if (o.has("files-from")) {
        for (const std::string& list : o.given.at("files-from")) {
            if (list == "-" && w.answer == Answer::Ask)
                return UsageError("--files-from - needs --yes or --no: standard input holds the names");
            if (!ReadNameList(list, o.has("null"), files, error)) return UsageError(error);
        }
    } else if (files.empty()) {
        return UsageError("convert needs at least one file");
    }
    if (jobs > 1 && w.answer == Answer::Ask) return UsageError("--jobs needs --yes or --no");
    if (jobs == 0) jobs = w.answer == Answer::Ask ? 1 : static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));

    std::string outDir;
    if (o.has("out-dir")) {
        const Source dir = CheckSource(o.last("out-dir"));
        if (dir.win.empty() || !std::filesystem::is_directory(dir.host))
            return UsageError("--out-dir: '" + o.last("out-dir") + "' is not a folder");
        outDir = dir.win;
    }

    InstallResponder(w.answer);
    std::vector<Job> planned;
    std::vector<std::string> given;
    for (size_t i = 0; i < files.size(); ++i) {
        Job job{i, CheckSource(files[i]), outDir};
        if (job.targetFolder.empty() && !job.source.win.empty()) job.targetFolder = FolderOf(job.source.win);
        if (!job.source.win.empty()) given.push_back(job.source.win);
        planned.push_back(std::move(job));
    }
    const ConversionSources chosen(given);
    report::Start(planned.size(), w.quiet, o.has("json") ? report::Form::Json : report::Form::Text);
    bool ok = true;
    if (jobs == 1 || planned.size() <= 1) ok = ConvertAll(planned, settings, chosen);
    else ok = ConvertInProcesses(planned, settings, chosen, jobs);
    return report::Finish() && ok ? 0 : 1;
}

int ApplyCommand(const std::vector<std::string>& args) {
    ParsedOptions o;
    std::string error;
    if (!ParseOptions(args, {{"effect", 'e', true}, {"out", 'o', true}, kQuality, kYes, kNo, kQuiet}, o, error))
        return UsageError(error);
    WriteOptions w;
    if (!ReadWriteOptions(o, w, error)) return UsageError(error);
    std::vector<EffectStep> steps;
    if (o.has("effect"))
        for (const std::string& text : o.given.at("effect")) {
            EffectStep step;
            if (!ParseEffect(text, step, error)) return UsageError(error);
            steps.push_back(step);
        }
    if (!o.has("out")) return UsageError("apply needs --out TARGET");
    if (o.operands.size() != 1) return UsageError("apply takes one SOURCE file");
    const Source target = CheckSource(o.last("out"));
    if (target.win.empty()) return UsageError("--out: cannot write '" + target.shown + "'");
    if (!IsPictureName(target.host)) return UsageError("--out: " + NotAPictureName(target.shown));

    InstallResponder(w.answer);
    report::Start(1, w.quiet);
    const Source source = CheckSource(o.operands[0]);
    report::BeginFile(0, source.shown);
    g_targetHost = target.host;
    report::AddPath(target.win, target.host);
    if (!source.error.empty()) {
        report::Error(source.error);
    } else if (!target.error.empty()) {
        report::Error(target.error);
    } else if (CheckForExisting(target.win) == 0) {
        std::string name, message;
        StripPath(source.win, name);
        LoadGraphic(source.win, name, message);
        if (!message.empty()) {
            report::Error(LoadFailure(message, source));
        } else {
            FreeImageMemory({kImage2, kEndOfSlots});  // the effects work in place; no backup is needed
            // The target's format rules are checked before the effects do their work.
            const PictureSize after =
                SizeAfter(steps, {ImageDesc.iWidth, ImageDesc.iHeight, ImageDesc.iBitsPerPixel});
            std::string refusal;
            bool ok = SaveRefusal(target.win, after.width, after.height, after.bits, refusal) == IL_OK;
            if (!ok) report::Error(WithReason(refusal, CodecFailureReason()));
            for (const EffectStep& step : steps)
                if (ok && !(ok = RunEffect(step, error))) report::Error(error);
            if (ok && CheckForExisting(target.win) == 0) SaveImage(target.win, w.quality);
        }
        FreeImageMemory({kImage1, kImage2, kImageEight, kEndOfSlots});
    }
    report::EndFile();
    return report::Finish() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    if (command == "--help" || command == "-h" || command == "help") return std::cout << Usage(), 0;
    if (command == "--version") return std::cout << kVersion, 0;
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return std::cout << Usage(), 0;
    }
    if (command == "info") return Info(args);
    if (command == "convert") return ConvertCommand(args);
    if (command == "apply") return ApplyCommand(args);
    return UsageError(command.empty() ? "no command given" : "unknown command " + command);
}
