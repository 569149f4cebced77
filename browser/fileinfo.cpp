#include "fileinfo.h"

#include <cstdio>

#include "imaging/graphictypes.h"
#include "imaging/loadgraphic.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/files.h"
#include "shell/common.h"

void ShowInfo(const std::string& type, const std::string& path) {
    if (path.empty()) return;
    if (StrCompare(type, "AVI") == 0) return;
    // A header that cannot be read, or a file that has gone, gets its reason instead of
    // numbers that would describe some earlier file.
    int code = GetGraphicInfo(type, path);
    int64_t length = 0;
    if (code == IL_OK && !win::FileLength(path, length)) code = IL_CANNOT_OPEN;
    if (code != IL_OK) {
        ErrorMessage(LoadMessage(code, path));
        return;
    }
    GraphicSize info = GetInfoSize(type);
    std::string size;
    SprintfDollar(size, length);
    std::string message = "File: " + path + "\nDimensions: " + std::to_string(info.width) + " x " +
                          std::to_string(info.height) + "\nSize: " + size + " bytes\nBits/Pixel: " +
                          std::to_string(info.bits);
    // A picture that loads with a missing part says so on a line of its own.
    const std::string notice = DamageNotice(path, path);
    if (!notice.empty()) message += "\n" + notice;
    InfoMessage(message);
}
