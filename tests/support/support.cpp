/*
 * Ties changes of process or host state to the life of an object: the constructor sets the message
 * box responder, drive table, temporary folder or file size limit, and the destructor undoes it.
 * MessageBoxScript and DriveTable clear their setting instead of restoring an earlier one, so two
 * of a kind must not overlap. The free functions run shell commands, find peer tools and move raw
 * bytes.
 */
#include "support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/win/files.h"
#include "platform/win/windows.h"

MessageBoxScript::MessageBoxScript() {
    win::SetMessageBoxResponder([this](const std::string& text, const std::string& title, unsigned flags) {
        boxes_.push_back({text, title, flags});
        if (answers_.empty()) {
            // ADD_FAILURE does not stop the test, so the code that opened the box still needs an
            // answer to go on.
            ADD_FAILURE() << "unexpected message box: " << text;
            return (flags & 0xF) == MB_YESNO ? IDYES : IDOK;
        }
        int answer = answers_.front();
        answers_.pop_front();
        return answer;
    });
}

MessageBoxScript::~MessageBoxScript() { win::SetMessageBoxResponder(nullptr); }

MessageBoxScript& MessageBoxScript::Expect(int answer) {
    answers_.push_back(answer);
    return *this;
}

std::vector<std::string> MessageBoxScript::texts() const {
    std::vector<std::string> out;
    for (const Box& b : boxes_) out.push_back(b.text);
    return out;
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/zelk-test-XXXXXX";
    char* made = mkdtemp(pattern);
    path_ = made ? made : "";
}

TempFolder::~TempFolder() {
    // A test may have taken permissions away, and a folder without them could not be emptied, so
    // they are given back first.
    if (!path_.empty()) RunCommand("chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'");
}

DriveTable::DriveTable(const std::string& setting) {
    setenv("ZELK_DRIVES", setting.c_str(), 1);
    win::ReloadDrives();
}

DriveTable::~DriveTable() {
    unsetenv("ZELK_DRIVES");
    win::ReloadDrives();
}

int RunCommand(const std::string& command, std::string* output) {
    // The redirection is appended to the text, so in a command of several parts it covers the last
    // one.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FindTool(const std::string& name) {
    // A name with a slash is tested as it stands; a bare name is sought in fixed folders, not on
    // PATH.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        std::string p = std::string(dir) + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

std::string ImageMagick() { return FindTool("/usr/bin/convert"); }

void WriteBytes(const std::string& hostPath, const std::vector<unsigned char>& bytes) {
    std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> ReadBytes(const std::string& hostPath) {
    std::ifstream f(hostPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) : oldHandler_(signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered: an ordinary process could not raise the hard one again.
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
}
