// The codecs on bytes in memory: the public file functions read the file and call these,
// and the fuzz targets call them directly. Each returns the codec's result code.
//
// The information readers with a length take the first `size` bytes of a file of
// `length` bytes: they check the picture's extent against the length and read only the
// head (asking for the whole file with kNeedWholeFile when the head is too short).
#pragma once
#include <cstddef>
#include <cstdint>

#include "imagelib.h"

namespace imagelib {

int BmpReadInfo(const uint8_t* data, size_t size, uint64_t length, BmpInfo* info);
inline int BmpReadInfo(const uint8_t* data, size_t size, BmpInfo* info) { return BmpReadInfo(data, size, size, info); }
int BmpDecode(const uint8_t* data, size_t size, imgdes* img);

int JpgReadInfo(const uint8_t* data, size_t size, uint64_t length, JpgInfo* info);
inline int JpgReadInfo(const uint8_t* data, size_t size, JpgInfo* info) { return JpgReadInfo(data, size, size, info); }
int JpgDecode(const uint8_t* data, size_t size, imgdes* img);
// Decoded in the DCT at 1/denominator (1, 2, 4 or 8) of each side, as loadjpgnoted does.
int JpgDecodeScaled(const uint8_t* data, size_t size, unsigned denominator, imgdes* img, LoadNotes* notes = nullptr);

int PcxReadInfo(const uint8_t* data, size_t size, uint64_t length, PcxInfo* info);
inline int PcxReadInfo(const uint8_t* data, size_t size, PcxInfo* info) { return PcxReadInfo(data, size, size, info); }
int PcxDecode(const uint8_t* data, size_t size, imgdes* img);

int TgaReadInfo(const uint8_t* data, size_t size, uint64_t length, TgaInfo* info);
inline int TgaReadInfo(const uint8_t* data, size_t size, TgaInfo* info) { return TgaReadInfo(data, size, size, info); }
int TgaDecode(const uint8_t* data, size_t size, imgdes* img);

int TifReadInfo(const uint8_t* data, size_t size, TifInfo* info);
// tiffinfo with a head of headBytes: what lies beyond is read from the file as needed.
int TifReadFileInfo(const char* path, size_t headBytes, TifInfo* info);
int TifDecode(const uint8_t* data, size_t size, imgdes* img);

}  // namespace imagelib
