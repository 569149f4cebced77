// Test support: scripted message boxes, temporary folders mapped as drives, peer tools.
#pragma once
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <deque>
#include <string>
#include <vector>

// Records every message box and answers from a script. A box that the script does not
// expect fails the test and is answered with the box's first button.
class MessageBoxScript {
public:
    struct Box {
        std::string text;
        std::string title;
        unsigned flags;
    };
    MessageBoxScript();
    ~MessageBoxScript();
    MessageBoxScript& Expect(int answer);  // answer for the next box (IDOK, IDYES, IDNO)
    const std::vector<Box>& boxes() const { return boxes_; }
    std::vector<std::string> texts() const;
    size_t pending() const { return answers_.size(); }

private:
    std::deque<int> answers_;
    std::vector<Box> boxes_;
};

// A fresh temporary host folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }  // host path
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Maps drive letters to host folders for the life of the object ("C=/tmp/x;D=/missing").
class DriveTable {
public:
    explicit DriveTable(const std::string& setting);
    ~DriveTable();
};

// Runs a host command through the shell; returns its exit status (test code only).
int RunCommand(const std::string& command, std::string* output = nullptr);
// The path of a peer tool, or an empty text when it is not installed.
std::string FindTool(const std::string& name);
// ImageMagick 6's convert, never a wrapper first on PATH.
std::string ImageMagick();

#define REQUIRE_TOOL(var, name)                                               \
    std::string var = FindTool(name);                                         \
    if (var.empty()) GTEST_SKIP() << name << " is not installed; skipping"

void WriteBytes(const std::string& hostPath, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ReadBytes(const std::string& hostPath);

// A limit on the size of files the process writes, for the life of the object: a write
// past it fails with EFBIG, as one fails on a full disk (SIGXFSZ, which would end the
// process, is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};
