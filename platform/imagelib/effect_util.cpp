// Checks and colour-table helpers of the geometry, effect and pixel functions.
#include <cstring>

#include "effect_util.h"

namespace imagelib {

int CheckSameShape(const imgdes* src, const imgdes* dst) {
    if (int rc = CheckImage(src); rc != IL_OK) return rc;
    if (int rc = CheckImage(dst); rc != IL_OK) return rc;
    // Size is compared before depth, so a pair differing in both gives IL_BAD_DATA.
    if (ImageWidth(src) != ImageWidth(dst) || ImageHeight(src) != ImageHeight(dst)) return IL_BAD_DATA;
    if (ImageBits(src) != ImageBits(dst)) return IL_BAD_BPP;
    return IL_OK;
}

bool IsGrey(const imgdes* img) {
    // Keeps the loop below from reading past a shorter table.
    if (ImageBits(img) != 8 || img->colors != 256) return false;
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& c = img->palette[i];
        if (c.rgbRed != i || c.rgbGreen != i || c.rgbBlue != i) return false;
    }
    return true;
}

int ChannelBytes(const imgdes* img) {
    if (ImageBits(img) == 24) return 3;
    // 1- and 4-bit pictures give 0 even in pure greys, since IsGrey requires 8 bits.
    return IsGrey(img) ? 1 : 0;
}

void CopyPalette(const imgdes* src, imgdes* dst) {
    // One descriptor as both would make memcpy overlap itself; a 24-bit picture, without a table,
    // stops at the count.
    if (src != dst && src->colors > 0 && dst->colors == src->colors)
        std::memcpy(dst->palette, src->palette, static_cast<size_t>(src->colors) * sizeof(RGBQUAD));
}

}  // namespace imagelib
