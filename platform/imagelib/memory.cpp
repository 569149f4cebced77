// Image descriptors: allocation, release and copying.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "internal.h"

namespace {

size_t PaletteEntries(int bits) { return bits == 24 ? 0 : size_t{1} << bits; }

// A default colour table: black and white for 1 bit, a grey ramp for 4 and 8 bits.
void FillGreyPalette(RGBQUAD* pal, size_t entries) {
    for (size_t i = 0; i < entries; ++i) {
        uint8_t v = static_cast<uint8_t>(entries > 1 ? i * 255 / (entries - 1) : 0);
        pal[i] = {v, v, v, 0};
    }
}

// Large buffers are mapped directly, aligned for huge pages: a 100-megapixel picture
// then costs a few hundred page faults instead of tens of thousands. Fresh mappings are
// zero-filled by the kernel, a reused one (SpareMapping) here. Under AddressSanitizer
// every buffer comes from the ordinary allocator instead, so that an overrun of a large
// buffer is caught.
#if defined(__SANITIZE_ADDRESS__)
#define ZELK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef ZELK_ADDRESS_SANITIZER
constexpr size_t kMappedFrom = SIZE_MAX;
#else
constexpr size_t kMappedFrom = size_t{2} << 20;
#endif
constexpr size_t kHugePage = size_t{2} << 20;

size_t MappedLength(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// A new mapping of `length` bytes (a whole number of huge pages), aligned to a huge page.
uint8_t* MapAligned(size_t length) {
    void* base = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    auto* raw = static_cast<uint8_t*>(base);
    auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > raw) munmap(raw, static_cast<size_t>(aligned - raw));
    size_t tail = static_cast<size_t>(raw + length + kHugePage - (aligned + length));
    if (tail) munmap(aligned + length, tail);
    madvise(aligned, length, MADV_HUGEPAGE);
    return aligned;
}

// The last mapping released, kept for the next one of about its size: opening one
// picture after another (the step keys, the slide show, a batch) then reuses pages that
// are in place, cleared here, instead of pages the kernel clears at their first touch,
// which costs twice as much. While it waits, its pages are the kernel's to take back when
// memory runs short (MADV_FREE). A request it does not fit releases it first, so that it
// never adds to the memory that the program's pictures hold.
class SpareMapping {
public:
    // The spare cut to `length` bytes when it is that long or at most a quarter longer;
    // otherwise nullptr, the spare released.
    uint8_t* Take(size_t length) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!base_ || length > length_ || length_ - length > length / 4) {
            Unmap();
            return nullptr;
        }
        if (length_ > length) munmap(base_ + length, length_ - length);
        uint8_t* taken = base_;
        base_ = nullptr;
        length_ = 0;
        return taken;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        Unmap();
    }
    // Keeps the longer of the released mapping and the spare, and unmaps the other.
    void Keep(uint8_t* base, size_t length) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (base_ && length_ >= length) {
            munmap(base, length);
            return;
        }
        Unmap();
        madvise(base, length, MADV_FREE);
        base_ = base;
        length_ = length;
    }

private:
    // Unmaps the spare, if any; the mutex is held.
    void Unmap() {
        if (base_) munmap(base_, length_);
        base_ = nullptr;
        length_ = 0;
    }

    std::mutex mutex_;
    uint8_t* base_ = nullptr;
    size_t length_ = 0;
};

SpareMapping g_spare;

}  // namespace

namespace imagelib {

uint8_t* AllocateMapped(size_t bytes) {
    const size_t length = MappedLength(bytes);
    if (uint8_t* reused = g_spare.Take(length)) {
        std::memset(reused, 0, bytes);
        return reused;
    }
    return MapAligned(length);
}

void FreeMapped(uint8_t* buffer, size_t bytes) { g_spare.Keep(buffer, MappedLength(bytes)); }

uint8_t* AllocateBuffer(size_t bytes) {
    return bytes < kMappedFrom ? static_cast<uint8_t*>(std::calloc(bytes, 1)) : AllocateMapped(bytes);
}

void FreeBuffer(uint8_t* buffer, size_t bytes) {
    if (!buffer) return;
    if (bytes < kMappedFrom) std::free(buffer);
    else FreeMapped(buffer, bytes);
}

}  // namespace imagelib

namespace {

// The header block keeps the pixel buffer's size in front of the DIB header, so the buffer
// is released right whatever a caller did to the descriptor's fields.
struct HeaderBlock {
    size_t pixelBytes;
    BITMAPINFOHEADER header;
};

BITMAPINFOHEADER* AllocateHeader(size_t paletteEntries, size_t pixelBytes) {
    auto* block = static_cast<HeaderBlock*>(std::calloc(1, sizeof(HeaderBlock) + paletteEntries * sizeof(RGBQUAD)));
    if (!block) return nullptr;
    block->pixelBytes = pixelBytes;
    return &block->header;
}

HeaderBlock* BlockOf(BITMAPINFOHEADER* header) {
    return reinterpret_cast<HeaderBlock*>(reinterpret_cast<uint8_t*>(header) - offsetof(HeaderBlock, header));
}

}  // namespace

void ReleaseSpareBuffer() { g_spare.Release(); }

size_t MaxImageBytes() {
    static const size_t limit = [] {
        if (const char* mb = std::getenv("ZELK_MAX_IMAGE_MB"); mb && *mb)
            return static_cast<size_t>(std::strtoull(mb, nullptr, 10)) << 20;
        long pages = sysconf(_SC_PHYS_PAGES);
        long pageSize = sysconf(_SC_PAGESIZE);
        size_t phys = pages > 0 && pageSize > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(pageSize)
                                                : size_t{1} << 31;
        // A picture is held twice (the picture and its backup), beside everything else.
        return phys / 4;
    }();
    return limit;
}

int allocimage(imgdes* img, int width, int height, int bitsPerPixel) {
    if (!img) return IL_BAD_DATA;
    std::memset(img, 0, sizeof *img);
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) return IL_BAD_BPP;
    if (width <= 0 || height <= 0) return IL_BAD_DATA;
    size_t rowBytes = 0, total = 0;
    if (!imagelib::RowBytes(static_cast<uint64_t>(width), static_cast<unsigned>(bitsPerPixel), 4, rowBytes) ||
        !imagelib::CheckedMul(rowBytes, static_cast<size_t>(height), total) || total > MaxImageBytes() ||
        rowBytes > UINT32_MAX || total > UINT32_MAX * size_t{4})
        return IL_NO_MEMORY;

    size_t entries = PaletteEntries(bitsPerPixel);
    BITMAPINFOHEADER* header = AllocateHeader(entries, total);
    uint8_t* pixels = imagelib::AllocateBuffer(total);
    if (!header || !pixels) {
        if (header) std::free(BlockOf(header));
        imagelib::FreeBuffer(pixels, total);
        return IL_NO_MEMORY;
    }
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = -height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<uint16_t>(bitsPerPixel);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<uint32_t>(total > UINT32_MAX ? 0 : total);
    header->biClrUsed = static_cast<uint32_t>(entries);
    header->biClrImportant = 0;

    img->ibuff = pixels;
    img->stx = 0;
    img->sty = 0;
    img->endx = static_cast<uint32_t>(width - 1);
    img->endy = static_cast<uint32_t>(height - 1);
    img->buffwidth = static_cast<uint32_t>(rowBytes);
    img->bmh = header;
    img->colors = static_cast<int32_t>(entries);
    img->palette = entries ? reinterpret_cast<RGBQUAD*>(header + 1) : nullptr;
    if (entries) FillGreyPalette(img->palette, entries);
    return IL_OK;
}

void freeimage(imgdes* img) {
    if (!img) return;
    if (img->bmh) {
        HeaderBlock* block = BlockOf(img->bmh);
        imagelib::FreeBuffer(img->ibuff, block->pixelBytes);
        std::free(block);
    }
    std::memset(img, 0, sizeof *img);
}

int copyimage(const imgdes* src, imgdes* dst) {
    if (int rc = imagelib::CheckImage(src); rc != IL_OK) return rc;
    if (int rc = imagelib::CheckImage(dst); rc != IL_OK) return rc;
    if (ImageWidth(src) != ImageWidth(dst) || ImageHeight(src) != ImageHeight(dst)) return IL_BAD_DATA;
    if (ImageBits(src) != ImageBits(dst)) return IL_BAD_BPP;
    if (src == dst) return IL_OK;
    std::memcpy(dst->ibuff, src->ibuff, static_cast<size_t>(src->buffwidth) * static_cast<size_t>(ImageHeight(src)));
    if (src->colors) std::memcpy(dst->palette, src->palette, static_cast<size_t>(src->colors) * sizeof(RGBQUAD));
    dst->imgtype = src->imgtype;
    return IL_OK;
}

namespace imagelib {

int CheckImage(const imgdes* img) {
    if (!img || !img->ibuff || !img->bmh || ImageWidth(img) <= 0 || ImageHeight(img) <= 0) return IL_BAD_DATA;
    int bits = ImageBits(img);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return IL_BAD_BPP;
    return IL_OK;
}

int CheckTarget(const imgdes* img, int width, int height, int bits) {
    if (int rc = CheckImage(img); rc != IL_OK) return rc;
    if (ImageWidth(img) != width || ImageHeight(img) != height || ImageBits(img) != bits) return IL_BAD_DATA;
    return IL_OK;
}

}  // namespace imagelib
