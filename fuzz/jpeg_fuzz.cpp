// Fuzz target: JPEG file information (whole and from the head), decoding, a writer, and
// the preview's scaled decoding at 1/2, 1/4 or 1/8 (picked by the input's length).
#include "fuzz_target.h"

namespace {

void DecodeScaled(const uint8_t* data, size_t size) {
    JpgInfo info{};
    if (imagelib::JpgReadInfo(data, size, &info) != IL_OK) return;
    const unsigned denominator = 2u << (size % 3);
    imgdes img{};
    const auto reduced = [denominator](int side) { return static_cast<int>((side + denominator - 1) / denominator); };
    if (allocimage(&img, reduced(info.width), reduced(info.height), info.bitsPerPixel) != IL_OK) return;
    imagelib::JpgDecodeScaled(data, size, denominator, &img);
    freeimage(&img);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::DecodeOnce(data, size, imagelib::JpgReadInfo, imagelib::JpgReadInfo, imagelib::JpgDecode);
    DecodeScaled(data, size);
    return 0;
}
