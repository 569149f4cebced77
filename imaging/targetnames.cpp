#include "targetnames.h"

#include <cstdio>

#include "platform/win/files.h"
#include "platform/win/windows.h"
#include "saveimage.h"
#include "shell/common.h"
#include "shell/globals.h"

namespace {

std::function<void()> g_refreshFileList;

// The file the user last agreed to replace. The old file stays until the new one is
// complete, so a second check of the same file (batch conversion checks before loading
// and again before saving) must not ask twice. The agreement is used up by that check and
// ends when the file is replaced or another file is asked about.
struct Agreement {
    std::string path;
    win::FileStamp stamp;
};
Agreement g_agreed;

}  // namespace

void SetFileListRefresher(std::function<void()> refresh) { g_refreshFileList = std::move(refresh); }

void GetPrefix(const std::string& source, std::string& stem) { stem = source.substr(0, source.find('.')); }

int CheckForExisting(const std::string& path) {
    std::FILE* f = win::OpenFile(path, "rb");
    if (!f) return 0;
    std::fclose(f);
    win::FileStamp stamp;
    win::GetFileStamp(path, stamp);
    if (!g_agreed.path.empty() && g_agreed.path == path && g_agreed.stamp == stamp) {
        g_agreed = {};
        return 0;
    }
    g_agreed = {};
    std::string existing = path;  // named as it is on disk, whatever case the target was given in
    win::NameOnDisk(path, existing);
    if (AskYesNo("'" + existing + "' exists.  Do you want to overwrite it?") == IDNO) return 1;
    g_agreed = {path, stamp};
    return 0;
}

void SaveOver(const std::string& extension, int quality) {
    std::string stem;
    GetPrefix(ImageDesc.szFileName, stem);
    std::string target = stem + "." + extension;
    if (CheckForExisting(target) == 1) return;
    const bool saved = SaveImage(target, quality) == IL_OK;
    if (g_refreshFileList) g_refreshFileList();
    if (saved) giEditFlag = 0;
}
