#include "targetnames.h"

#include <cstdio>

#include "platform/win/files.h"
#include "platform/win/windows.h"
#include "saveimage.h"
#include "shell/common.h"
#include "shell/globals.h"

namespace {
std::function<void()> g_refreshFileList;
}

void SetFileListRefresher(std::function<void()> refresh) { g_refreshFileList = std::move(refresh); }

void GetPrefix(const std::string& source, std::string& stem) { stem = source.substr(0, source.find('.')); }

int CheckForExisting(const std::string& path) {
    std::FILE* f = win::OpenFile(path, "rb");
    if (!f) return 0;
    std::fclose(f);
    return AskYesNo("'" + path + "' exists.  Do you want to overwrite it?") == IDNO ? 1 : 0;
}

void SaveOver(const std::string& extension, int quality) {
    std::string stem;
    GetPrefix(ImageDesc.szFileName, stem);
    std::string target = stem + "." + extension;
    if (CheckForExisting(target) == 1) return;
    SaveImage(target, quality);
    if (g_refreshFileList) g_refreshFileList();
    giEditFlag = 0;
}
