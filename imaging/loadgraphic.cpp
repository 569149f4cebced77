#include "loadgraphic.h"

#include "graphictypes.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "slots.h"

std::string LoadMessage(int code, const std::string& name) {
    switch (code) {
        case IL_CANNOT_OPEN: return "Can't open '" + name + "'.";
        case IL_BAD_BMP: return "'" + name + "' is a bad BMP file.";
        case IL_BAD_JPG: return "'" + name + "' is a bad JPG file.";
        case IL_BAD_PCX: return "'" + name + "' is a bad PCX file.";
        case IL_BAD_TGA: return "'" + name + "' is a bad TGA file.";
        case IL_BAD_TIF: return "'" + name + "' is a bad TIF file.";
        case IL_NO_MEMORY: return "Cannot allocate enough memory!";
        default: return "'" + name + "' could not be read (error " + std::to_string(code) + ").";
    }
}

void LoadGraphic(const std::string& path, const std::string& name, std::string& message) {
    std::string extension;
    GetFileExtension(name, extension);

    int rc = GetGraphicInfo(extension, path);
    if (rc != IL_OK) {
        message = LoadMessage(rc, name);
        return;
    }

    FreeImageMemory({0, 1, -1});
    if (GetMemoryForImage(path, extension) != 0) {
        message = "Cannot allocate enough memory!";
        return;
    }
    if (GetMemoryForImage2(path, extension) != 0) {
        FreeImageMemory({0, -1});
        message = "Cannot allocate enough memory!";
        return;
    }

    // The codec table turns every fault of a decoder into a code, so a damaged JPEG is
    // reported as any other damaged file.
    rc = CodecOfType(GetExtCode(extension)).load(path.c_str(), &Image1);
    if (rc == IL_OK) {
        message.clear();
        return;
    }
    FreeImageMemory({0, 1, -1});
    message = LoadMessage(rc, name);
}
