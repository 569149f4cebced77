// The codec table: the public functions of each format behind the exception boundary.
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "internal.h"

namespace {

// Puts the formats' file functions behind one table of uniform function pointers, which callers
// reach through CodecOfType. Calls through the table's information, load, save and fit entries
// pass through Run, which clears the failure reason and lets Guarded turn exceptions into a result
// code. A failing codec leaves its text here through FailWith. The buffer is per thread, so a
// reason must be read on the thread that made the call.
thread_local char g_failureReason[256] = "";

// Every entry starts without a reason: one is set only by the call that fails for it.
template <class Work>
int Run(int otherCode, Work&& work) {
    ClearCodecFailureReason();
    return imagelib::Guarded(otherCode, work);
}

// The reader and its bad-file code are template arguments, so each instantiation is a plain
// function that fits the table. `record` must point to the Record type of the same row.
template <class Record, int (*Read)(const char*, Record*), int Bad>
int Info(const char* path, void* record) {
    return Run(Bad, [&] { return Read(path, static_cast<Record*>(record)); });
}

template <int (*Read)(const char*, imgdes*), int Bad>
int Load(const char* path, imgdes* img) {
    return Run(Bad, [&] { return Read(path, img); });
}

template <class Write>
int Save(Write write) {
    return Run(IL_CANNOT_CREATE, write);
}

template <int (*Check)(int, int, int)>
int Fits(int width, int height, int bits) {
    return Run(IL_BAD_DATA, [&]() -> int {
        // Size is tested before depth: 0 x 10 at 16 bits gives IL_BAD_DATA, not IL_BAD_BPP.
        if (width <= 0 || height <= 0) return IL_BAD_DATA;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return IL_BAD_BPP;
        return Check(width, height, bits);
    });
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

// CodecOfType indexes by position, so the rows must stay in the order of the type codes.
const Codec kCodecs[IL_TYPE_COUNT] = {
    {"BMP", Info<BmpInfo, bmpinfo, IL_BAD_BMP>, BmpSize, Load<loadbmp, IL_BAD_BMP>,
     [](const char* p, const imgdes* img, int) { return Save([&] { return savebmp(p, img, 0); }); },
     Fits<imagelib::BmpFits>},
    {"JPG", Info<JpgInfo, jpeginfo, IL_BAD_JPG>, SizeOf<JpgInfo>, Load<loadjpg, IL_BAD_JPG>,
     [](const char* p, const imgdes* img, int quality) { return Save([&] { return savejpg(p, img, quality); }); },
     Fits<imagelib::JpgFits>},
    {"PCX", Info<PcxInfo, pcxinfo, IL_BAD_PCX>, SizeOf<PcxInfo>, Load<loadpcx, IL_BAD_PCX>,
     [](const char* p, const imgdes* img, int) { return Save([&] { return savepcx(p, img); }); },
     Fits<imagelib::PcxFits>},
    {"TGA", Info<TgaInfo, tgainfo, IL_BAD_TGA>, SizeOf<TgaInfo>, Load<loadtga, IL_BAD_TGA>,
     [](const char* p, const imgdes* img, int) { return Save([&] { return savetga(p, img, 0); }); },
     Fits<imagelib::TgaFits>},
    {"TIF", Info<TifInfo, tiffinfo, IL_BAD_TIF>, SizeOf<TifInfo>, Load<loadtif, IL_BAD_TIF>,
     [](const char* p, const imgdes* img, int) { return Save([&] { return savetif(p, img, 0); }); },
     Fits<imagelib::TifFits>},
};

}  // namespace

namespace imagelib {

int FailWith(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters plus the terminator.
    std::vsnprintf(g_failureReason, sizeof g_failureReason, format, args);
    va_end(args);
    return code;
}

int FailWithLibraryMessage(int code, const char* message) {
    FailWith(code, "%s", message);
    const auto first = static_cast<unsigned char>(g_failureReason[0]);
    const auto second = static_cast<unsigned char>(g_failureReason[1]);
    // "Bad marker" becomes "bad marker", while "JPEG error" keeps its capitals because its second
    // letter is upper case too.
    if (std::isupper(first) && !std::isupper(second)) g_failureReason[0] = static_cast<char>(std::tolower(first));
    return code;
}

}  // namespace imagelib

const char* CodecFailureReason() { return g_failureReason; }
void ClearCodecFailureReason() { g_failureReason[0] = '\0'; }

const Codec& CodecOfType(int typeCode) {
    // A code out of range, such as -1, gets the TIF row.
    return kCodecs[typeCode >= 0 && typeCode < IL_TYPE_COUNT ? typeCode : IL_TYPE_TIF];
}
