#include "graphictypes.h"

#include "shell/common.h"
#include "shell/globals.h"

int GetExtCode(const std::string& extension) {
    if (StrCompare(extension, "JPG") == 0) return 1;
    if (StrCompare(extension, "BMP") == 0) return 0;
    if (StrCompare(extension, "PCX") == 0) return 2;
    if (StrCompare(extension, "TGA") == 0) return 3;
    return 4;
}

int GetGraphicInfo(const std::string& extension, const std::string& path) {
    const char* p = path.c_str();
    switch (GetExtCode(extension)) {
        case 0: return bmpinfo(p, &BmpInf);
        case 1: return jpeginfo(p, &JpgInf);
        case 2: return pcxinfo(p, &PcxInf);
        case 3: return tgainfo(p, &TgaInf);
        default: return tiffinfo(p, &TifInf);
    }
}

GraphicSize GetInfoSize(const std::string& extension) {
    switch (GetExtCode(extension)) {
        case 0: return {BmpInf.biWidth, BmpInf.biHeight, BmpInf.biBitCount};
        case 1: return {JpgInf.width, JpgInf.height, JpgInf.bitsPerPixel};
        case 2: return {PcxInf.width, PcxInf.height, PcxInf.bitsPerPixel};
        case 3: return {TgaInf.width, TgaInf.height, TgaInf.bitsPerPixel};
        default: return {TifInf.width, TifInf.height, TifInf.bitsPerPixel};
    }
}
