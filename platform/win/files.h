// Drives and files by Windows path, on the host's file system.
//
// The system works with Windows paths ("C:\PICS\beach.jpg"). A drive letter maps to a
// host folder: by default C: is "/", and mounted media under /media/$USER and /mnt get
// the following letters. The setting ZELK_DRIVES ("C=/;D=/srv/pictures") replaces the
// table. A path without a drive ("beach.BMP", "PICS\a.bmp") is relative to the
// process's current folder.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace win {

struct Drive {
    char letter;           // upper case
    std::string hostRoot;  // host folder, without a trailing slash except for "/"
};

// The drive table, read once from the setting or the host, on first use from any thread;
// ReloadDrives reads it again on the next use, at a time when no other thread uses it.
const std::vector<Drive>& Drives();
void ReloadDrives();
const Drive* FindDrive(char letter);

// Windows path -> host path. False when the path names a drive that is not in the table.
// As on Windows, a name that does not exist as given finds the existing one that differs
// only in the case of its letters, so every open, list, delete and save by Windows path
// reaches the same file; a name with no such match stays as given.
bool ToHostPath(const std::string& winPath, std::string& hostPath);
// The Windows path with each of its names spelled as on disk ("C:\PICS\photo.JPG" gives
// "C:\PICS\photo.jpg" when that is the file there); names that do not exist stay as given.
bool NameOnDisk(const std::string& winPath, std::string& spelled);
// Host path (absolute) -> Windows path on the drive whose root holds it (the longest
// matching root). False when no drive holds it or the path holds a backslash.
bool ToWindowsPath(const std::string& hostPath, std::string& winPath);

// The process's current folder, as a Windows path, and changing it (chdir).
bool GetCurrentFolder(std::string& winPath);
bool SetCurrentFolder(const std::string& winPath);

// Files by Windows path. OpenFile takes an fopen mode; "b" is implied on Linux.
std::FILE* OpenFile(const std::string& winPath, const char* mode);
bool FileLength(const std::string& winPath, int64_t& length);  // from metadata, no opening
bool FileExists(const std::string& winPath);
// The lengths of the named files in one folder, added up; a name that is no regular file
// there adds 0. Each is looked up in the open folder, without walking its path again.
int64_t TotalFileLength(const std::string& winFolder, const std::vector<std::string>& names);
// What tells one file from its replacement: device, inode, size and modification time.
struct FileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
bool GetFileStamp(const std::string& winPath, FileStamp& stamp);
// A read-only file (no write permission for its owner) is not deleted, as on Windows.
bool DeleteFile(const std::string& winPath);
bool RenameFile(const std::string& fromWinPath, const std::string& toWinPath);

// Names in a folder (host folder given by Windows path): regular files and sub-folders,
// without "." and "..", and without host names that a Windows path cannot carry.
bool ListFolder(const std::string& winFolder, std::vector<std::string>& files,
                std::vector<std::string>& folders);

}  // namespace win

// The system tick counter in milliseconds, 32 bits, wrapping every 49.7 days.
uint32_t GetTickCount();
namespace win {
// Tests replace the tick source; nullptr restores the host's clock.
void SetTickSource(uint32_t (*source)());
}  // namespace win
