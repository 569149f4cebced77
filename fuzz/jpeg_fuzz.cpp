// Feeds arbitrary bytes to the JPEG header reader and, when it accepts them, the decoder.
#include <cstddef>
#include <cstdint>

#include "platform/imagelib/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JpgInfo info;
    if (imagelib::JpgReadInfo(data, size, &info) != IL_OK) return 0;
    imgdes img;
    if (allocimage(&img, info.width, info.height, info.bitsPerPixel) != IL_OK) return 0;
    imagelib::JpgDecode(data, size, &img);
    freeimage(&img);
    return 0;
}
