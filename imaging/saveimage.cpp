#include "saveimage.h"

#include <algorithm>
#include <cstdio>

#include "graphictypes.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "slots.h"

namespace {

// JPG and TGA files are written from the picture as it is.
bool WrittenAsItIs(int typeCode) { return typeCode == IL_TYPE_JPG || typeCode == IL_TYPE_TGA; }

// BMP, PCX and TIF files hold at most 8 bits per pixel: a deeper picture is written from
// its rainbow-palette copy. Returns the write's code, or IL_OK when the reduction failed
// and nothing was written.
int WriteAtMostEightBits(const Codec& codec, const std::string& target) {
    if (ImageDesc.iBitsPerPixel <= 8) return codec.save(target.c_str(), &Image1, 0);
    if (Reduce_24to8() == 0) return IL_OK;
    int rc = codec.save(target.c_str(), &ImageEight, 0);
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

std::string SaveRefusal(const std::string& target, int width, int height, int bitsPerPixel) {
    std::string extension;
    GetFileExtension(target, extension);
    const int code = GetExtCode(extension);
    if (code == IL_TYPE_TGA && bitsPerPixel < 24)
        return "Zelk does not promote pictures to TGA format which have less than 24 bits/pixel.";
    const int written = WrittenAsItIs(code) ? bitsPerPixel : std::min(bitsPerPixel, 8);
    return SaveMessage(CodecOfType(code).fits(width, height, written), target, bitsPerPixel);
}

void SaveImage(const std::string& target, int quality) {
    WaitCursor();
    std::string extension;
    GetFileExtension(target, extension);

    const int code = GetExtCode(extension);
    const Codec& codec = CodecOfType(code);
    // Nothing is written (or reduced) for a picture that the format cannot take.
    const std::string refusal = SaveRefusal(target, ImageDesc.iWidth, ImageDesc.iHeight, ImageDesc.iBitsPerPixel);
    if (!refusal.empty()) {
        ErrorMessage(refusal);
        NormalCursor();
        return;
    }
    const int rc = WrittenAsItIs(code) ? codec.save(target.c_str(), &Image1, quality)
                                       : WriteAtMostEightBits(codec, target);

    NormalCursor();
    if (rc == IL_OK) return;
    std::string message = SaveMessage(rc, target, ImageDesc.iBitsPerPixel);
    if (!message.empty()) ErrorMessage(message);
}

int Reduce_24to8() { return ReduceInto(ScatterToRainbow); }

int ReduceToGray() { return ReduceInto(colortogray); }
