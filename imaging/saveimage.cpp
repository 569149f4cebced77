#include "saveimage.h"

#include <cstdio>

#include "graphictypes.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "slots.h"

namespace {

using Writer = int (*)(const char* path, const imgdes* img);

int WriteBmp(const char* path, const imgdes* img) { return savebmp(path, img, 0); }
int WritePcx(const char* path, const imgdes* img) { return savepcx(path, img); }
int WriteTif(const char* path, const imgdes* img) { return savetif(path, img, 0); }

// BMP, PCX and TIF files hold at most 8 bits per pixel: a deeper picture is written from
// its rainbow-palette copy. Returns the write's code, or IL_OK when the reduction failed
// and nothing was written.
int WriteAtMostEightBits(Writer write, const std::string& target) {
    if (ImageDesc.iBitsPerPixel <= 8) return write(target.c_str(), &Image1);
    if (Reduce_24to8() == 0) return IL_OK;
    int rc = write(target.c_str(), &ImageEight);
    FreeImageMemory({2, -1});
    return rc;
}

// Both reductions: a fresh 8-bit ImageEight at the picture's size, filled by `fill`.
int ReduceInto(int (*fill)(const imgdes* src, imgdes* dst)) {
    FreeImageMemory({2, -1});
    if (allocimage(&ImageEight, ImageDesc.iWidth, ImageDesc.iHeight, 8) != IL_OK) return 0;
    MemoryFlags[3] = 1;
    if (fill(&Image1, &ImageEight) != IL_OK) {
        FreeImageMemory({2, -1});
        return 0;
    }
    return 1;
}

int ScatterToRainbow(const imgdes* src, imgdes* dst) {
    int rc = colorscatter(src, dst, 1);
    if (rc == IL_OK) rainbowpalette(dst);
    return rc;
}

// The message for a library code of a write; empty when the code has none.
std::string SaveMessage(int code, const std::string& target, int bitsPerPixel) {
    switch (code) {
        case IL_BAD_DATA:
        case IL_CORRUPTED: return "Image is corrupted!";
        case IL_NO_MEMORY: return "Insufficient memory to save!";
        case IL_BAD_BPP: {
            char text[96];
            std::snprintf(text, sizeof text, "This image is a %d-bit image.  Zelk does not support this.",
                          bitsPerPixel);
            return text;
        }
        case IL_COMPRESSED_DIB: return "This image is a compressed DIB.  Zelk does not know how to handle this.";
        case IL_CANNOT_CREATE: return "Cannot create the file '" + target + "'.";
        case IL_DISK_FULL: return "Your hard drive is full.  Please clear off some space and try again.";
        default: return {};
    }
}

}  // namespace

void SaveImage(const std::string& target, int quality) {
    WaitCursor();
    std::string extension;
    GetFileExtension(target, extension);

    int rc = IL_OK;
    switch (GetExtCode(extension)) {
        case 0: rc = WriteAtMostEightBits(WriteBmp, target); break;
        case 1: rc = savejpg(target.c_str(), &Image1, quality); break;
        case 2: rc = WriteAtMostEightBits(WritePcx, target); break;
        case 3:
            if (ImageDesc.iBitsPerPixel < 24) {
                ErrorMessage("Zelk does not promote pictures to TGA format which have less than 24 bits/pixel.");
                return;
            }
            rc = savetga(target.c_str(), &Image1, 0);
            break;
        default: rc = WriteAtMostEightBits(WriteTif, target); break;
    }

    NormalCursor();
    if (rc == IL_OK) return;
    std::string message = SaveMessage(rc, target, ImageDesc.iBitsPerPixel);
    if (!message.empty()) ErrorMessage(message);
}

int Reduce_24to8() { return ReduceInto(ScatterToRainbow); }

int ReduceToGray() { return ReduceInto(colortogray); }
