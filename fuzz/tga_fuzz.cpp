// Fuzz target: TGA file information (whole and from the head), decoding, and a writer.
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::DecodeOnce(data, size, imagelib::TgaReadInfo, imagelib::TgaReadInfo, imagelib::TgaDecode);
    return 0;
}
