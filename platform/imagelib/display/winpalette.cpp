/*
 * Overwrites the start of a picture's colour table from a palette: 16 entries into 256 leave 16 to
 * 255 unchanged.
 */
#include "winpalette.h"

#include <algorithm>

#include "platform/imagelib/internal.h"

int wintovicpal(HPALETTE palette, imgdes* img) {
    if (!palette || imagelib::CheckImage(img) != IL_OK || img->colors == 0) return IL_BAD_DATA;
    const size_t count = std::min(palette->entries.size(), static_cast<size_t>(img->colors));
    std::copy_n(palette->entries.begin(), count, img->palette);
    return IL_OK;
}
