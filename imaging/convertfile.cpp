#include "convertfile.h"

#include "loadgraphic.h"
#include "saveimage.h"
#include "shell/common.h"
#include "slots.h"
#include "targetnames.h"

bool ConversionTarget(const std::string& folder, const std::string& name, const std::string& type,
                      std::string& target) {
    std::string extension, stem;
    GetFileExtension(name, extension);
    if (StrCompare(extension, type) == 0 || StrCompare(extension, "AVI") == 0) return false;
    GetPrefix(name, stem);
    MakeFullPath(folder, stem + "." + type, target);
    return true;
}

void ConvertGraphicFile(const std::string& folder, const std::string& name, const std::string& type, int quality,
                        std::string& message) {
    ConvertGraphicFileInto(folder, name, folder, type, quality, message);
}

void ConvertGraphicFileInto(const std::string& folder, const std::string& name, const std::string& targetFolder,
                            const std::string& type, int quality, std::string& message) {
    message.clear();
    std::string target, source;
    if (!ConversionTarget(targetFolder, name, type, target)) return;
    if (CheckForExisting(target) == 1) return;
    MakeFullPath(folder, name, source);
    LoadGraphic(source, name, message);
    if (!message.empty()) return;
    if (CheckForExisting(target) == 0) SaveImage(target, quality);
    FreeImageMemory({0, 1, -1});
}
