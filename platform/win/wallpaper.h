// The desktop wallpaper, set with the running desktop's own tool.
#pragma once
#include <string>

constexpr unsigned SPI_SETDESKWALLPAPER = 20;
constexpr unsigned SPIF_UPDATEINIFILE = 1;

// SPI_SETDESKWALLPAPER only: makes the picture file (a Windows path) the background of the
// running desktop (XDG_CURRENT_DESKTOP): the GNOME family through gsettings (both picture
// keys), KDE through plasma-apply-wallpaperimage, XFCE through xfconf-query, MATE through
// its gsettings key, and any other desktop, or one whose tool is missing, through
// feh --bg-fill. Tools are found on PATH and run with an argument vector, never a shell.
// False when no tool is there, the tool fails, or the action is another.
bool SystemParametersInfo(unsigned action, unsigned param, const std::string& winPath, unsigned flags);
