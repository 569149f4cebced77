// What zelkconv says about the files it handles. Each file's lines are kept until the file
// is done and then printed in the order the files were given, whichever process handled
// it; on a terminal a progress line counts the files done. Each line names the file once,
// as given: a message that quotes the file's name quotes it so, any other is prefixed
// with it. Windows paths in the program's messages are shown as host paths. In JSON form
// each file is one line on standard output instead: source, target, result, message and
// the milliseconds it took.
#pragma once
#include <string>
#include <vector>

namespace report {

enum class Form { Text, Json };

// files: how many files the command was given; quiet: only errors and warnings are printed.
void Start(size_t files, bool quiet, Form form = Form::Text);
// Starts the record of the index-th file given, shown under its name as given.
void BeginFile(size_t index, const std::string& shown);
// A Windows path that the file's messages may contain, and its host path.
void AddPath(const std::string& winPath, const std::string& hostPath);
// The host path of the file the current one is written to, for its JSON record.
void SetTarget(const std::string& hostPath);
// The current file was passed over on purpose: nothing written, nothing wrong.
void Skipped();
void Error(const std::string& text);
void Warning(const std::string& text);  // the file was handled, with something to know
void Note(const std::string& text);     // not printed with --quiet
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
