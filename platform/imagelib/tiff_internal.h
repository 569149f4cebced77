// What the TIFF reader, its sample conversions and its writer share: libtiff's set-up,
// the picture's layout and the conversion of one row of samples.
#pragma once
#include <tiffio.h>

#include <cstdint>

#include "internal.h"

namespace imagelib::tiff {

// What libtiff reported as errors for one open file: whether it did, and the first one.
struct TiffErrors {
    bool failed = false;
    char first[200] = "";
    void Clear() {
        failed = false;
        first[0] = '\0';
    }
};

// Open options with the allocation limit and handlers that print nothing; errors are
// recorded in *errors.
TIFFOpenOptions* MakeOptions(TiffErrors* errors);

enum class Kind {
    Grey,     // bilevel and grey: values kept, colour table shows them
    Palette,  // values kept, the file's colour map
    Rgb,      // RGB, and YCbCr that libtiff's JPEG codec turns into RGB
    Cmyk,
    Lab,      // CIE L*a*b*
    Rgba,     // anything else libtiff's RGBA interface reads
};

struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 1, samplesPerPixel = 1, photometric = 0, compression = 1, planar = 1;
    Kind kind = Kind::Grey;
    bool floating = false;       // IEEE samples of 16 or 32 bits, 0.0 to 1.0
    bool signedSamples = false;  // two's complement grey
    bool premultiplied = false;  // grey or RGB with associated alpha
    int bits = 0;        // delivered depth
    int channels = 1;    // samples the conversion uses per pixel
};

// One row of a band as the file stores it: plane p's samples start at plane[p] (only
// plane[0] for chunky data).
struct BandRow {
    const uint8_t* plane[4];
};

// Converts one row of a Grey, Palette, Rgb, Cmyk or Lab picture to the delivered depth.
void ConvertRow(const BandRow& row, const Layout& l, uint8_t* out);
// The colour table: the file's colour map, or a grey ramp of the file's levels (falling
// for MinIsWhite up to 8 bits). 2-bit values use the first 4 of the 16 entries.
void SetPalette(TIFF* tif, const Layout& l, imgdes* img);

}  // namespace imagelib::tiff
