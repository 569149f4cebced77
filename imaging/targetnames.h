// Names of files written under a new name, and the question before one is replaced.
#pragma once
#include <functional>
#include <string>

// The source up to, not including, its first point.
void GetPrefix(const std::string& source, std::string& stem);
// 0 when the caller may write the file (absent, or the user agreed to replace it), 1 when
// the user declined. An agreed file stays until the new one is complete: the library
// writes beside it and renames over it, so a failed write loses nothing.
int CheckForExisting(const std::string& path);
// Save As from the image window: stem of the picture's name + "." + extension.
void SaveOver(const std::string& extension, int quality);
// The browser window registers how its file list is re-read after a save.
void SetFileListRefresher(std::function<void()> refresh);
