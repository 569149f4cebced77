/*
 * Turns an extension into a type code, which picks both the codec and the global record it fills.
 * GetInfoSize reads what GetGraphicInfo last left in that record, so call GetGraphicInfo first and
 * check its code.
 */
#include "graphictypes.h"

#include "shell/common.h"
#include "shell/globals.h"

namespace {

// The information record of each type, in type-code order.
void* const kInfoRecords[IL_TYPE_COUNT] = {&BmpInf, &JpgInf, &PcxInf, &TgaInf, &TifInf};

}  // namespace

int GetExtCode(const std::string& extension) {
    // Stops short of TIF, which needs no comparison as the fallback.
    for (int code = 0; code < IL_TYPE_TIF; ++code)
        if (StrCompare(extension, CodecOfType(code).extension) == 0) return code;
    return IL_TYPE_TIF;
}

int GetGraphicInfo(const std::string& extension, const std::string& path) {
    const int code = GetExtCode(extension);
    return CodecOfType(code).info(path.c_str(), kInfoRecords[code]);
}

GraphicSize GetInfoSize(const std::string& extension) {
    const int code = GetExtCode(extension);
    return CodecOfType(code).size(kInfoRecords[code]);
}
