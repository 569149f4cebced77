#include "report.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
    Form form = Form::Text;
    int outFd = STDERR_FILENO;  // where the records go: text on standard error, JSON on output
    bool progress = false;  // stderr is a terminal
    bool anyFailed = false;
    size_t done = 0;
    size_t nextToPrint = 0;
    std::map<size_t, Record> waiting;  // done, not yet printed: an earlier file is still running
    int sendFd = -1;

    size_t index = 0;  // the current file
    std::string shown;
    std::string bareName;  // the name without its folder, as the program's messages quote it
    std::vector<std::pair<std::string, std::string>> paths;
    Record current;
    bool printedCurrent = false;
    std::string target;
    bool skipped = false;
    std::vector<std::string> messages;  // for the JSON record
    std::chrono::steady_clock::time_point began;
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
        WriteAll(g.outFd, it->second.text);
        g.waiting.erase(it);
    }
    ShowProgress();
}

// The message as its line says it, and whether it names the file itself: a quote of the
// file's bare name becomes a quote of the name as given.
std::pair<std::string, bool> Body(const std::string& text) {
    std::string body = HostText(text);
    const std::string asGiven = "'" + g.shown + "'";
    for (const std::string& quoted : {asGiven, "'" + g.bareName + "'"}) {
        const size_t at = body.find(quoted);
        if (at != std::string::npos) return {body.replace(at, quoted.size(), asGiven), true};
    }
    return {body, false};
}

enum class Kind { Error, Warning, Note };

void Add(const std::string& text, Kind kind) {
    if (kind == Kind::Error) g.current.failed = true;
    auto [body, named] = Body(text);
    if (kind == Kind::Warning) body = "warning: " + body;
    g.messages.push_back(body);
    if (g.form == Form::Json || (kind == Kind::Note && g.quiet)) return;
    std::string line = (named ? "" : g.shown + ": ") + body + "\n";
    if (g.printedCurrent) Print(line);
    else g.current.text += line;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonRecord() {
    std::string message;
    for (const std::string& m : g.messages) message += (message.empty() ? "" : "\n") + m;
    const auto elapsed = std::chrono::steady_clock::now() - g.began;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    const char* result = g.current.failed ? "failed" : g.skipped ? "skipped" : "converted";
    return "{\"source\":" + JsonString(g.shown) + ",\"target\":" + (g.target.empty() ? "null" : JsonString(g.target)) +
           ",\"result\":\"" + result + "\",\"message\":" + JsonString(message) + ",\"milliseconds\":" +
           std::to_string(ms) + "}\n";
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

void Start(size_t files, bool quiet, Form form) {
    g = State{};
    g.files = files;
    g.quiet = quiet;
    g.form = form;
    g.outFd = form == Form::Json ? STDOUT_FILENO : STDERR_FILENO;
    g.progress = !quiet && isatty(STDERR_FILENO) && files > 1;
    ShowProgress();
}

void BeginFile(size_t index, const std::string& shown) {
    g.index = index;
    g.shown = shown;
    g.bareName = shown.substr(shown.rfind('/') + 1);
    g.paths.clear();
    g.current = {};
    g.printedCurrent = false;
    g.target.clear();
    g.skipped = false;
    g.messages.clear();
    g.began = std::chrono::steady_clock::now();
}

void AddPath(const std::string& winPath, const std::string& hostPath) { g.paths.emplace_back(winPath, hostPath); }
void SetTarget(const std::string& hostPath) { g.target = hostPath; }
void Skipped() { g.skipped = true; }
void Error(const std::string& text) { Add(text, Kind::Error); }
void Warning(const std::string& text) { Add(text, Kind::Warning); }
void Note(const std::string& text) { Add(text, Kind::Note); }

void FlushCurrent() {
    if (g.form == Form::Json) return;  // the record is one line, written when the file is done
    Print(g.current.text);
    g.current.text.clear();
    g.printedCurrent = true;
}

void EndFile() {
    if (g.form == Form::Json) g.current.text = JsonRecord();
    if (g.sendFd >= 0) Send(g.index, g.current);
    else Deliver(g.index, std::move(g.current));
    g.current = {};
}

bool Finish() {
    ClearProgress();
    // Files after one whose process ended early are printed all the same.
    for (const auto& [index, record] : g.waiting) WriteAll(g.outFd, record.text);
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
