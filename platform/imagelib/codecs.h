// The codecs on bytes in memory: the public file functions read the file and call these,
// and the fuzz targets call them directly. Each returns the codec's result code.
#pragma once
#include <cstddef>
#include <cstdint>

#include "imagelib.h"

namespace imagelib {

int BmpReadInfo(const uint8_t* data, size_t size, BmpInfo* info);
int BmpDecode(const uint8_t* data, size_t size, imgdes* img);

int JpgReadInfo(const uint8_t* data, size_t size, JpgInfo* info);
int JpgDecode(const uint8_t* data, size_t size, imgdes* img);

int PcxReadInfo(const uint8_t* data, size_t size, PcxInfo* info);
int PcxDecode(const uint8_t* data, size_t size, imgdes* img);

int TgaReadInfo(const uint8_t* data, size_t size, TgaInfo* info);
int TgaDecode(const uint8_t* data, size_t size, imgdes* img);

int TifReadInfo(const uint8_t* data, size_t size, TifInfo* info);
int TifDecode(const uint8_t* data, size_t size, imgdes* img);

}  // namespace imagelib
