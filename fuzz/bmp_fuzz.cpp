// Fuzz target: BMP file information and decoding.
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::DecodeOnce(data, size, imagelib::BmpReadInfo, imagelib::BmpDecode);
    return 0;
}
