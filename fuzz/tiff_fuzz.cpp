// Fuzz target: TIFF file information (whole and from the head), decoding, and a writer.
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::DecodeOnce(data, size, imagelib::TifReadInfo, fuzz::TifHeadInfo, imagelib::TifDecode);
    return 0;
}
