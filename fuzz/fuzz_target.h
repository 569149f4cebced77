// The shape of every fuzz target: read the file information from the bytes, and when
// that succeeds, allocate a picture of the size and depth it gives and decode into it.
// Then the paths that the program takes besides: the information from the head of the
// file only, which must agree with the whole file's (or ask for the whole file), and a
// writer, whose file must read back as the same picture where the format is lossless.
// A disagreement stops the fuzzer as a crash does.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/imagelib/codec_util.h"
#include "platform/imagelib/codecs.h"

namespace fuzz {

struct Dimensions {
    int width, height, bits;
};
inline Dimensions Of(const BmpInfo& i) { return {i.biWidth, i.biHeight, i.biBitCount}; }
inline Dimensions Of(const JpgInfo& i) { return {i.width, i.height, i.bitsPerPixel}; }
inline Dimensions Of(const PcxInfo& i) { return {i.width, i.height, i.bitsPerPixel}; }
inline Dimensions Of(const TgaInfo& i) { return {i.width, i.height, i.bitsPerPixel}; }
inline Dimensions Of(const TifInfo& i) { return {i.width, i.height, i.bitsPerPixel}; }

inline void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// A file of this process's own in the temporary folder, as a Windows path ("C:" is the
// host's root in the default drive table) and as the host's path.
struct ScratchFile {
    std::string host, win;
    explicit ScratchFile(const char* extension) {
        const char* folder = std::getenv("TMPDIR");
        host = std::string(folder && *folder ? folder : "/tmp") + "/zelk-fuzz-" + std::to_string(getpid()) + "." +
               extension;
        win = "C:" + host;
        for (char& c : win) c = c == '/' ? '\\' : c;
    }
    ~ScratchFile() { std::remove(host.c_str()); }
    bool Write(const uint8_t* data, size_t size) const {
        std::FILE* f = std::fopen(host.c_str(), "wb");
        if (!f) return false;
        const bool written = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && written;
    }
};

// The TIFF information from the first `size` of the `length` bytes at data, the rest
// read from the file as tiffinfo reads it.
inline int TifHeadInfo(const uint8_t* data, size_t size, uint64_t length, TifInfo* info) {
    ScratchFile file("tif");
    if (!file.Write(data, static_cast<size_t>(length))) return IL_CANNOT_OPEN;
    return imagelib::TifReadFileInfo(file.win.c_str(), size, info);
}

// The information from the first half of the bytes agrees with that from all of them,
// unless it asks for the whole file.
template <class Info>
void CheckHeadInformation(const uint8_t* data, size_t size, int (*readHead)(const uint8_t*, size_t, uint64_t, Info*),
                          int wholeRc, const Info& whole) {
    Info head{};
    const int rc = readHead(data, size / 2, size, &head);
    if (rc == imagelib::kNeedWholeFile || rc == IL_CANNOT_OPEN) return;
    Require(rc == wholeRc, "the head's information code differs from the whole file's");
    Require(rc != IL_OK || std::memcmp(&head, &whole, sizeof head) == 0, "the head's information differs");
}

// Information, allocation and loading of a written file, through the codec table.
inline int LoadBack(int type, const char* winPath, imgdes* img) {
    const Codec& codec = CodecOfType(type);
    InfoRecord record{};
    if (int rc = codec.info(winPath, &record); rc != IL_OK) return rc;
    const PictureSize d = codec.size(&record);
    if (int rc = allocimage(img, d.width, d.height, d.bits); rc != IL_OK) return rc;
    const int rc = codec.load(winPath, img);
    if (rc != IL_OK) freeimage(img);
    return rc;
}

// Whether two pictures of one size and depth have the same rows and colour table.
inline bool SamePicture(const imgdes& a, const imgdes& b) {
    if (ImageWidth(&a) != ImageWidth(&b) || ImageHeight(&a) != ImageHeight(&b) || ImageBits(&a) != ImageBits(&b))
        return false;
    const size_t rows = size_t{a.buffwidth} * static_cast<size_t>(ImageHeight(&a));
    return std::memcmp(a.ibuff, b.ibuff, rows) == 0 &&
           (a.colors == 0 || std::memcmp(a.palette, b.palette, sizeof(RGBQUAD) * static_cast<size_t>(a.colors)) == 0);
}

// Writes the picture with one of the five writers (picked by the input's length) and
// reads it back. JPEG is lossy, and a 1-bit PCX keeps only black and white: only the
// other files must give the same picture. Large pictures are left out, to keep the runs
// fast.
inline void CheckWriter(const imgdes& img, size_t inputSize) {
    if (size_t{img.buffwidth} * static_cast<size_t>(ImageHeight(&img)) > (size_t{16} << 20)) return;
    const int type = static_cast<int>(inputSize % IL_TYPE_COUNT);
    ScratchFile file(CodecOfType(type).extension);
    if (CodecOfType(type).save(file.win.c_str(), &img, 90) != IL_OK) return;
    imgdes back{};
    Require(LoadBack(type, file.win.c_str(), &back) == IL_OK, "a written file does not read back");
    const bool lossless = type != IL_TYPE_JPG && !(type == IL_TYPE_PCX && ImageBits(&img) == 1);
    Require(!lossless || SamePicture(img, back), "a written file reads back as another picture");
    freeimage(&back);
}

template <class Info>
int DecodeOnce(const uint8_t* data, size_t size, int (*readInfo)(const uint8_t*, size_t, Info*),
               int (*readHead)(const uint8_t*, size_t, uint64_t, Info*),
               int (*decode)(const uint8_t*, size_t, imgdes*)) {
    // Keep pictures small enough for the fuzzer's memory limit (read once, on first use);
    // a run may raise it with ZELK_MAX_IMAGE_MB.
    static const bool limited = setenv("ZELK_MAX_IMAGE_MB", "64", 0) == 0;
    (void)limited;
    Info info{};
    const int rc = readInfo(data, size, &info);
    CheckHeadInformation(data, size, readHead, rc, info);
    if (rc != IL_OK) return rc;
    Dimensions d = Of(info);
    imgdes img{};
    if (int code = allocimage(&img, d.width, d.height, d.bits); code != IL_OK) return code;
    int code = decode(data, size, &img);
    if (code == IL_OK) CheckWriter(img, size);
    freeimage(&img);
    return code;
}

}  // namespace fuzz
