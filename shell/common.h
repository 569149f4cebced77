// Common functions: message boxes, cursors, message pumping, the stop watch and the text
// functions.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

extern const char* const kProductTitle;  // "Zelk For Windows 3.01"

void InfoMessage(const std::string& text);
void ErrorMessage(const std::string& text);
int AskYesNo(const std::string& text);  // 6 Yes, 7 No

void WaitCursor();
void NormalCursor();
void DoEvents();
// The window edge and caption sizes, into giBorderWidth, giBorderHeight and giTitleHeight.
void GetWindowEdges();

// 0 starts the watch and gives -1.0; any other value gives the seconds since the start.
double StopWatch(int mode);

// The value in decimal with a comma between groups of three digits.
void SprintfDollar(std::string& out, int64_t value);

// Text lists end at their first empty text, which is not part of the list.
void MakeString(std::string& out, std::initializer_list<std::string_view> texts);
void AddStrings(std::string& text, std::initializer_list<std::string_view> texts);

int StrCompare(const std::string& a, const std::string& b);
void StringToUpper(std::string& text);
void GetFileExtension(const std::string& path, std::string& extension);
void StripPath(const std::string& path, std::string& name);
void MakeFullPath(const std::string& folder, const std::string& name, std::string& out);
void SwapInt(int& a, int& b);

// The entries, each followed by `separator` except the last, for a message box: once the
// text would pass kMessageListLimit characters the rest are counted as " and N more", so
// a box for thousands of files still fits on the screen.
constexpr size_t kMessageListLimit = 1000;
std::string ListForMessage(const std::vector<std::string>& entries, const std::string& separator);
