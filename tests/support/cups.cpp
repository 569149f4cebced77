/*
 * Runs a CUPS scheduler of the test's own, with its socket, spool and logs under a temporary
 * folder, apart from the host's queues. The constructor checks what is needed and starts the
 * scheduler; on failure why_ holds the reason. While it runs, CUPS_SERVER and HOME point into that
 * folder, so the command-line tools started from this process reach it. Stop ends the child and
 * puts both variables back.
 */
#include "cups.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "modal.h"

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kCupsPdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kCupsPdfConfig = "/etc/cups/cups-pdf.conf";  // where cups-pdf always reads it
constexpr const char* kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// had keeps an unset variable apart from an empty one, so that restoring can unset it again. The
// value is copied because a later setenv may invalidate getenv's pointer.
void SaveEnv(const char* name, bool& had, std::string& value) {
    const char* v = getenv(name);
    had = v != nullptr;
    value = v ? v : "";
}

void RestoreEnv(const char* name, bool had, const std::string& value) {
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace

PrivateCups::PrivateCups() {
    if (getuid() != 0) {
        why_ = "a private CUPS scheduler with cups-pdf needs root here; skipping";
        return;
    }
    for (const char* needed : {kCupsd, kCupsPdfBackend, kCupsPdfConfig, kCupsPdfPpd})
        if (access(needed, F_OK) != 0) {
            why_ = std::string(needed) + " is not installed; skipping";
            return;
        }
    if (root_.path().empty()) {
        why_ = "no temporary folder for the scheduler";
        return;
    }
    SaveEnv("CUPS_SERVER", hadServer_, oldServer_);
    SaveEnv("HOME", hadHome_, oldHome_);
    if (!Start()) Stop();
}

PrivateCups::~PrivateCups() { Stop(); }

bool PrivateCups::Start() {
    const std::string& r = root_.path();
    socket_ = r + "/cups.sock";
    output_ = r + "/pdf";
    for (const char* dir : {"/spool", "/cache", "/state", "/log", "/pdf", "/ssl", "/home"}) mkdir((r + dir).c_str(), 0755);
    // Filters run as the scheduler's unprivileged user and write their temporary files here.
    mkdir((r + "/tmp").c_str(), 01777);
    // The umask cuts mkdir's mode (022 would leave 01755), so chmod sets the write bits for
    // everyone.
    chmod((r + "/tmp").c_str(), 01777);
    std::ofstream(r + "/cupsd.conf") << "Listen " << socket_ << "\nBrowsing No\nWebInterface No\nLogLevel warn\n"
                                     << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    std::ofstream(r + "/cups-files.conf")
        << "ServerRoot " << r << "\nRequestRoot " << r << "/spool\nCacheDir " << r << "/cache\nStateDir " << r
        << "/state\nTempDir " << r << "/tmp\nServerKeychain " << r << "/ssl\nPrintcap " << r << "/printcap\n"
        << "AccessLog " << r << "/log/access_log\nErrorLog " << r << "/log/error_log\nPageLog " << r
        << "/log/page_log\n";
    std::ofstream(r + "/cups-pdf.conf") << "Out " << output_ << "\nSpool " << r << "/pdfspool\nLog " << r
                                        << "/log\nAnonDirName " << output_ << "\nGSTmp " << r
                                        << "/tmp\nGrp root\n";

    // Everything the child needs is made before fork: it only makes system calls.
    const std::string pdfConfig = r + "/cups-pdf.conf", cupsdConf = r + "/cupsd.conf",
                      filesConf = r + "/cups-files.conf", log = r + "/log/cupsd_output";
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        why_ = "cannot start the scheduler: fork failed";
        return false;
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a test that crashed
        // If the parent died before prctl took effect, no signal would come; a changed parent id
        // reveals that case.
        if (getppid() != parent) _exit(126);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 1), dup2(fd, 2);
        // The bind mount lays this run's settings over the fixed cups-pdf path, in a mount
        // namespace of the child's own. Making / private first keeps the mount from spreading to
        // the host. Exit code 125 tells the parent that this step failed.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(pdfConfig.c_str(), kCupsPdfConfig, nullptr, MS_BIND, nullptr) != 0)
            _exit(125);
        execl(kCupsd, kCupsd, "-f", "-c", cupsdConf.c_str(), "-s", filesConf.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    setenv("HOME", (r + "/home").c_str(), 1);  // no lpoptions of the host's user
    int status = 0;
    const bool running = WaitUntil(
        [&] {
            // Once reaped, the child's id may be reused, so pid_ becomes -1 and Stop will not
            // signal it; this also ends the wait early.
            if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
            return pid_ < 0 || RunCommand("lpstat -r | grep -q 'is running'") == 0;
        },
        30000);
    if (pid_ < 0 || !running) {
        std::string output;
        RunCommand("cat '" + log + "'", &output);
        // pid_ is tested first because status is still 0 while the child has not exited, and 0
        // would read as a normal exit.
        why_ = pid_ < 0 && WIFEXITED(status) && WEXITSTATUS(status) == 125
                   ? "cannot make a mount namespace for the scheduler here; skipping"
                   : "the private CUPS scheduler did not start: " + output + Log();
        return false;
    }
    return true;
}

// May run twice, after a failed Start and from the destructor: pid_ and socket_ are cleared so
// that the second call does nothing. SIGTERM gets a limited wait, then SIGKILL and a blocking
// waitpid make sure the child is reaped.
void PrivateCups::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 20000)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (!socket_.empty()) {
        RestoreEnv("CUPS_SERVER", hadServer_, oldServer_);
        RestoreEnv("HOME", hadHome_, oldHome_);
        socket_.clear();
    }
}

std::string PrivateCups::PdfPpd() { return kCupsPdfPpd; }

bool PrivateCups::AddPdfQueue(const std::string& name, const std::string& ppd) {
    std::string output;
    // The name and the path stand in single quotes in a shell command, so neither may contain one.
    // -E after -p enables the queue and lets it accept jobs.
    if (RunCommand("lpadmin -p '" + name + "' -E -v cups-pdf:/ -P '" + ppd + "' -o printer-is-shared=no",
                   &output) != 0) {
        why_ = "the cups-pdf queue " + name + " cannot be added: " + output;
        return false;
    }
    return true;
}

bool PrivateCups::QueueIdle(const std::string& queue) const {
    std::string jobs;
    // lpstat lists the pending jobs, so empty output means none; a failed command counts as not
    // idle.
    return RunCommand("lpstat -o '" + queue + "'", &jobs) == 0 && jobs.empty();
}

std::string PrivateCups::Log() const {
    std::string text;
    RunCommand("cat '" + root_.File("log/error_log") + "'", &text);
    return text;
}
