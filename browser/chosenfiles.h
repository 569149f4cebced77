// The chosen (selected) items of the browser's file list.
#pragma once
#include <string>
#include <vector>

// The names of the selected items, in list order. Commands that pump window messages
// while they work take this list once, so what they act on is the set chosen when they
// began, whatever the user clicks meanwhile.
std::vector<std::string> ChosenFileNames();

