// The codec table: the public functions of each format behind the exception boundary.
#include "internal.h"

namespace {

template <class Record, int (*Read)(const char*, Record*), int Bad>
int Info(const char* path, void* record) {
    return imagelib::Guarded(Bad, [&] { return Read(path, static_cast<Record*>(record)); });
}

template <int (*Read)(const char*, imgdes*), int Bad>
int Load(const char* path, imgdes* img) {
    return imagelib::Guarded(Bad, [&] { return Read(path, img); });
}

template <class Write>
int Save(Write write) {
    return imagelib::Guarded(IL_CANNOT_CREATE, write);
}

PictureSize BmpSize(const void* r) {
    const auto* i = static_cast<const BmpInfo*>(r);
    return {i->biWidth, i->biHeight, i->biBitCount};
}
template <class Record>
PictureSize SizeOf(const void* r) {
    const auto* i = static_cast<const Record*>(r);
    return {i->width, i->height, i->bitsPerPixel};
}

const Codec kCodecs[IL_TYPE_COUNT] = {
    {"BMP", Info<BmpInfo, bmpinfo, IL_BAD_BMP>, BmpSize, Load<loadbmp, IL_BAD_BMP>,
     [](const char* p, const imgdes* img, int) { return Save([&] { return savebmp(p, img, 0); }); }},
    {"JPG", Info<JpgInfo, jpeginfo, IL_BAD_JPG>, SizeOf<JpgInfo>, Load<loadjpg, IL_BAD_JPG>,
     [](const char* p, const imgdes* img, int quality) { return Save([&] { return savejpg(p, img, quality); }); }},
    {"PCX", Info<PcxInfo, pcxinfo, IL_BAD_PCX>, SizeOf<PcxInfo>, Load<loadpcx, IL_BAD_PCX>,
     [](const char* p, const imgdes* img, int) { return Save([&] { return savepcx(p, img); }); }},
    {"TGA", Info<TgaInfo, tgainfo, IL_BAD_TGA>, SizeOf<TgaInfo>, Load<loadtga, IL_BAD_TGA>,
     [](const char* p, const imgdes* img, int) { return Save([&] { return savetga(p, img, 0); }); }},
    {"TIF", Info<TifInfo, tiffinfo, IL_BAD_TIF>, SizeOf<TifInfo>, Load<loadtif, IL_BAD_TIF>,
     [](const char* p, const imgdes* img, int) { return Save([&] { return savetif(p, img, 0); }); }},
};

}  // namespace

const Codec& CodecOfType(int typeCode) {
    return kCodecs[typeCode >= 0 && typeCode < IL_TYPE_COUNT ? typeCode : IL_TYPE_TIF];
}
