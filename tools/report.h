// What zelkconv says about the files it handles. Each file's lines are kept until the file
// is done and then printed in the order the files were given, whichever process handled
// it; on a terminal a progress line counts the files done. Lines name the file as given,
// and Windows paths in the program's messages are shown as host paths.
#pragma once
#include <string>
#include <vector>

namespace report {

// files: how many files the command was given; quiet: only errors are printed.
void Start(size_t files, bool quiet);
// Starts the record of the index-th file given, shown under its name as given.
void BeginFile(size_t index, const std::string& shown);
// A Windows path that the file's messages may contain, and its host path.
void AddPath(const std::string& winPath, const std::string& hostPath);
void Error(const std::string& text);
void Note(const std::string& text);  // not printed with --quiet
// Prints the current file's lines at once (before a question on the terminal).
void FlushCurrent();
void EndFile();
// Clears the progress line; true when no file failed.
bool Finish();

// In a child process: records go down the pipe instead of being printed.
void SendTo(int fd);
// In the parent: reads the records of child processes until their pipes close.
void Collect(const std::vector<int>& fds);

// The text with every registered Windows path replaced by its host path.
std::string HostText(const std::string& text);

}  // namespace report
