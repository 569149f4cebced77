#include "saveimage.h"

#include <algorithm>
#include <cstdio>

#include "graphictypes.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "slots.h"

namespace {

// Both reductions: a fresh 8-bit ImageEight at the picture's size, filled by `fill`.
// Returns the library's code; ImageEight is empty unless it is IL_OK.
int ReduceInto(int (*fill)(const imgdes* src, imgdes* dst)) {
    FreeImageMemory({kImageEight, kEndOfSlots});
    const int allocated = allocimage(&ImageEight, ImageDesc.iWidth, ImageDesc.iHeight, 8);
    if (allocated != IL_OK) return allocated;
    MarkSlotHeld(kImageEight);
    const int filled = fill(&Image1, &ImageEight);
    if (filled != IL_OK) FreeImageMemory({kImageEight, kEndOfSlots});
    return filled;
}

int ScatterToRainbow(const imgdes* src, imgdes* dst) {
    int rc = colorscatter(src, dst, 1);
    if (rc == IL_OK) rainbowpalette(dst);
    return rc;
}

// JPG and TGA files are written from the picture as it is.
bool WrittenAsItIs(int typeCode) { return typeCode == IL_TYPE_JPG || typeCode == IL_TYPE_TGA; }

// BMP, PCX and TIF files hold at most 8 bits per pixel: a deeper picture is written from
// its rainbow-palette copy. Returns the write's code, or the reduction's when that failed
// and nothing was written.
int WriteAtMostEightBits(const Codec& codec, const std::string& target) {
    if (ImageDesc.iBitsPerPixel <= 8) return codec.save(target.c_str(), &Image1, 0);
    const int reduced = ReduceInto(ScatterToRainbow);
    if (reduced != IL_OK) return reduced;
    const int rc = codec.save(target.c_str(), &ImageEight, 0);
    FreeImageMemory({kImageEight, kEndOfSlots});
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

// The system's own rule on depths: TGA files only from pictures of 24 bits per pixel.
int DepthRefusal(int typeCode, int bitsPerPixel, std::string& message) {
    if (typeCode != IL_TYPE_TGA || bitsPerPixel >= 24) return IL_OK;
    message = "Zelk does not promote pictures to TGA format which have less than 24 bits/pixel.";
    return IL_BAD_BPP;
}

}  // namespace

int SaveRefusal(const std::string& target, int width, int height, int bitsPerPixel, std::string& message) {
    std::string extension;
    GetFileExtension(target, extension);
    const int code = GetExtCode(extension);
    if (int rc = DepthRefusal(code, bitsPerPixel, message); rc != IL_OK) return rc;
    const int written = WrittenAsItIs(code) ? bitsPerPixel : std::min(bitsPerPixel, 8);
    const int rc = CodecOfType(code).fits(width, height, written);
    message = SaveMessage(rc, target, bitsPerPixel);
    return rc;
}

int SaveImage(const std::string& target, int quality) {
    WaitCursor();
    std::string extension;
    GetFileExtension(target, extension);

    const int code = GetExtCode(extension);
    const Codec& codec = CodecOfType(code);
    std::string refusal;
    if (int rc = DepthRefusal(code, ImageDesc.iBitsPerPixel, refusal); rc != IL_OK) {
        ErrorMessage(refusal);
        NormalCursor();
        return rc;
    }
    const int rc = WrittenAsItIs(code) ? codec.save(target.c_str(), &Image1, quality)
                                       : WriteAtMostEightBits(codec, target);

    NormalCursor();
    ReportSaveFailure(rc, target, ImageDesc.iBitsPerPixel);
    return rc;
}

int WritePicture(const std::string& target, const imgdes* picture, imgdes* eightBits, int quality) {
    std::string extension;
    GetFileExtension(target, extension);
    const int code = GetExtCode(extension);
    const Codec& codec = CodecOfType(code);
    if (WrittenAsItIs(code)) return codec.save(target.c_str(), picture, quality);
    if (ImageBits(picture) <= 8) return codec.save(target.c_str(), picture, 0);
    const int width = ImageWidth(picture), height = ImageHeight(picture);
    if (ImageWidth(eightBits) != width || ImageHeight(eightBits) != height || ImageBits(eightBits) != 8) {
        freeimage(eightBits);
        if (int rc = allocimage(eightBits, width, height, 8); rc != IL_OK) return rc;
    }
    if (int rc = ScatterToRainbow(picture, eightBits); rc != IL_OK) return rc;
    return codec.save(target.c_str(), eightBits, 0);
}

void ReportSaveFailure(int code, const std::string& target, int bitsPerPixel) {
    if (code == IL_OK) return;
    const std::string message = SaveMessage(code, target, bitsPerPixel);
    if (!message.empty()) ErrorMessage(message);
}

int Reduce_24to8() { return ReduceInto(ScatterToRainbow) == IL_OK; }

int ReduceToGray() { return ReduceInto(colortogray) == IL_OK; }
