// The information box on the chosen picture file.
#pragma once
#include <string>

// type: the file's upper-cased extension; path: its full path.
void ShowInfo(const std::string& type, const std::string& path);
