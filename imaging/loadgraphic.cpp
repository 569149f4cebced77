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

namespace {

std::string NoticeOf(const LoadNotes& notes, const std::string& name) {
    return notes.cutShort ? "'" + name + "' is cut short: part of the picture is missing." : "";
}

// Decodes the file into img with the codec of its type; only the JPEG decoder has notes.
int LoadNoted(int typeCode, const std::string& path, imgdes* img, int jpegDenominator, LoadNotes& notes) {
    notes = {};
    if (typeCode == IL_TYPE_JPG) return loadjpgnoted(path.c_str(), img, jpegDenominator, &notes);
    return CodecOfType(typeCode).load(path.c_str(), img);
}

}  // namespace

void LoadGraphic(const std::string& path, const std::string& name, std::string& message) {
    std::string notice;
    LoadGraphic(path, name, message, notice);
}

std::string DamageNotice(const std::string& path, const std::string& name) {
    std::string extension;
    GetFileExtension(name, extension);
    if (GetExtCode(extension) != IL_TYPE_JPG || GetGraphicInfo(extension, path) != IL_OK) return "";
    // An eighth of each side is enough: every byte of the file is read all the same.
    constexpr int kDenominator = 8;
    const GraphicSize size = GetInfoSize(extension);
    imgdes picture {};
    if (allocimage(&picture, (size.width + kDenominator - 1) / kDenominator,
                   (size.height + kDenominator - 1) / kDenominator, size.bits) != IL_OK)
        return "";
    LoadNotes notes;
    const int rc = LoadNoted(IL_TYPE_JPG, path, &picture, kDenominator, notes);
    freeimage(&picture);
    return rc == IL_OK ? NoticeOf(notes, name) : "";
}

void LoadGraphic(const std::string& path, const std::string& name, std::string& message, std::string& notice) {
    notice.clear();
    std::string extension;
    GetFileExtension(name, extension);

    int rc = GetGraphicInfo(extension, path);
    if (rc != IL_OK) {
        message = LoadMessage(rc, name);
        return;
    }

    FreeImageMemory({kImage1, kImage2, kEndOfSlots});
    if (GetMemoryForImage(path, extension) != 0) {
        message = "Cannot allocate enough memory!";
        return;
    }
    if (GetMemoryForImage2(path, extension) != 0) {
        FreeImageMemory({kImage1, kEndOfSlots});
        message = "Cannot allocate enough memory!";
        return;
    }

    // The codec table turns every fault of a decoder into a code, so a damaged JPEG is
    // reported as any other damaged file.
    LoadNotes notes;
    rc = LoadNoted(GetExtCode(extension), path, &Image1, 1, notes);
    if (rc == IL_OK) {
        message.clear();
        notice = NoticeOf(notes, name);
        return;
    }
    FreeImageMemory({kImage1, kImage2, kEndOfSlots});
    message = LoadMessage(rc, name);
}
