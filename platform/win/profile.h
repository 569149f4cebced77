// The Windows folder and the system profile (win.ini in that folder).
#pragma once
#include <string>

// The Windows folder as a Windows path, created when missing: the setting
// ZELK_WINDOWS_DIR, else $XDG_DATA_HOME/zelk/windows (default ~/.local/share/zelk/windows).
// False when the folder cannot be created or lies on no drive.
bool GetWindowsDirectory(std::string& winPath);

// The value of `key` in `section` of win.ini (names compared without case, the value
// without surrounding blanks), else `fallback`. The default printer's entry ("windows",
// "device") comes from the CUPS default printer when win.ini has none, in the same
// "device,driver,port" form. Returns the length of the text given back.
int GetProfileString(const std::string& section, const std::string& key, const std::string& fallback,
                     std::string& value);
