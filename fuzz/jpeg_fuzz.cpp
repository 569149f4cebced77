// Fuzz target: JPEG file information and decoding.
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::DecodeOnce(data, size, imagelib::JpgReadInfo, imagelib::JpgDecode);
    return 0;
}
