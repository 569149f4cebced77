#include "report.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

namespace report {
namespace {

struct Record {
    bool failed = false;
    std::string text;
};

struct State {
    size_t files = 0;
    bool quiet = false;
    bool progress = false;  // stderr is a terminal
    bool anyFailed = false;
    size_t done = 0;
    size_t nextToPrint = 0;
    std::map<size_t, Record> waiting;  // done, not yet printed: an earlier file is still running
    int sendFd = -1;

    size_t index = 0;  // the current file
    std::string shown;
    std::vector<std::pair<std::string, std::string>> paths;
    Record current;
    bool printedCurrent = false;
};
State g;

void WriteAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

void ClearProgress() {
    if (g.progress) WriteAll(STDERR_FILENO, "\r\033[K");
}

void ShowProgress() {
    if (g.progress && g.done < g.files)
        WriteAll(STDERR_FILENO, "\rzelkconv: " + std::to_string(g.done) + " of " + std::to_string(g.files) + " files");
}

void Print(const std::string& text) {
    if (text.empty()) return;
    ClearProgress();
    WriteAll(STDERR_FILENO, text);
    ShowProgress();
}

// A finished file's record: printed when every earlier file has been printed.
void Deliver(size_t index, Record record) {
    g.anyFailed = g.anyFailed || record.failed;
    ++g.done;
    g.waiting[index] = std::move(record);
    ClearProgress();
    for (auto it = g.waiting.find(g.nextToPrint); it != g.waiting.end(); it = g.waiting.find(++g.nextToPrint)) {
        WriteAll(STDERR_FILENO, it->second.text);
        g.waiting.erase(it);
    }
    ShowProgress();
}

void Add(const std::string& text, bool error) {
    if (error) g.current.failed = true;
    if (!error && g.quiet) return;
    std::string line = g.shown + ": " + HostText(text) + "\n";
    if (g.printedCurrent) Print(line);
    else g.current.text += line;
}

// Records down a pipe: "index failed length\n" and the text.
void Send(size_t index, const Record& record) {
    WriteAll(g.sendFd, std::to_string(index) + " " + (record.failed ? "1" : "0") + " " +
                           std::to_string(record.text.size()) + "\n" + record.text);
}

// Takes every complete record from the front of a pipe's buffer.
void TakeRecords(std::string& buffer) {
    for (;;) {
        size_t newline = buffer.find('\n');
        if (newline == std::string::npos) return;
        size_t index = 0, length = 0;
        int failed = 0;
        if (std::sscanf(buffer.c_str(), "%zu %d %zu", &index, &failed, &length) != 3) return buffer.clear();
        if (buffer.size() < newline + 1 + length) return;
        Deliver(index, {failed != 0, buffer.substr(newline + 1, length)});
        buffer.erase(0, newline + 1 + length);
    }
}

}  // namespace

void Start(size_t files, bool quiet) {
    g = State{};
    g.files = files;
    g.quiet = quiet;
    g.progress = !quiet && isatty(STDERR_FILENO) && files > 1;
    ShowProgress();
}

void BeginFile(size_t index, const std::string& shown) {
    g.index = index;
    g.shown = shown;
    g.paths.clear();
    g.current = {};
    g.printedCurrent = false;
}

void AddPath(const std::string& winPath, const std::string& hostPath) { g.paths.emplace_back(winPath, hostPath); }
void Error(const std::string& text) { Add(text, true); }
void Note(const std::string& text) { Add(text, false); }

void FlushCurrent() {
    Print(g.current.text);
    g.current.text.clear();
    g.printedCurrent = true;
}

void EndFile() {
    if (g.sendFd >= 0) Send(g.index, g.current);
    else Deliver(g.index, std::move(g.current));
    g.current = {};
}

bool Finish() {
    ClearProgress();
    // Files after one whose process ended early are printed all the same.
    for (const auto& [index, record] : g.waiting) WriteAll(STDERR_FILENO, record.text);
    g.waiting.clear();
    g.progress = false;
    return !g.anyFailed;
}

void SendTo(int fd) {
    g.sendFd = fd;
    g.progress = false;
}

void Collect(const std::vector<int>& fds) {
    std::vector<pollfd> polled;
    for (int fd : fds) polled.push_back({fd, POLLIN, 0});
    std::vector<std::string> buffers(fds.size());
    size_t open = fds.size();
    while (open > 0) {
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (size_t i = 0; i < polled.size(); ++i) {
            if (polled[i].fd < 0 || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            ssize_t n = read(polled[i].fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close(polled[i].fd);
                polled[i].fd = -1;
                --open;
                continue;
            }
            buffers[i].append(chunk, static_cast<size_t>(n));
            TakeRecords(buffers[i]);
        }
    }
}

std::string HostText(const std::string& text) {
    std::string out = text;
    for (const auto& [winPath, hostPath] : g.paths)
        for (size_t at = out.find(winPath); at != std::string::npos; at = out.find(winPath, at + hostPath.size()))
            out.replace(at, winPath.size(), hostPath);
    return out;
}

}  // namespace report
