// A Windows palette's colours into a picture's colour table.
#include <algorithm>

#include "internal.h"

// Copies as many entries as both tables have: 256 entries into 16 colours sets 16, while a shorter
// palette leaves the remaining colours as they were.
int wintovicpal(HPALETTE palette, imgdes* img) {
    if (!palette || imagelib::CheckImage(img) != IL_OK || img->colors == 0) return IL_BAD_DATA;
    const size_t count = std::min(palette->entries.size(), static_cast<size_t>(img->colors));
    for (size_t i = 0; i < count; ++i) {
        const PALETTEENTRY& entry = palette->entries[i];
        img->palette[i] = {entry.peBlue, entry.peGreen, entry.peRed, 0};
    }
    return IL_OK;
}
