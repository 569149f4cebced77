// Fuzz target: PCX file information and decoding.
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::DecodeOnce(data, size, imagelib::PcxReadInfo, imagelib::PcxDecode);
    return 0;
}
