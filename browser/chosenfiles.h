// The chosen (selected) items of the browser's file list, and lists of them in messages.
#pragma once
#include <string>
#include <vector>

// The names of the selected items, in list order. Commands that pump window messages
// while they work take this list once, so what they act on is the set chosen when they
// began, whatever the user clicks meanwhile.
std::vector<std::string> ChosenFileNames();

// The entries, each followed by `separator` except the last, for a message box: once the
// text would pass kMessageListLimit characters the rest are counted as " and N more", so
// a box for thousands of files still fits on the screen.
constexpr size_t kMessageListLimit = 1000;
std::string ListForMessage(const std::vector<std::string>& entries, const std::string& separator);
