// The TIFF writer: one uncompressed page through libtiff, RGB for 24-bit pictures and a
// colour map for the others, in strips of about 64 KB.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "codec_util.h"
#include "tiff_internal.h"

namespace imagelib {
namespace {

// The writer's FILE* as a libtiff client file; the first failed write keeps its errno.
struct FileSink {
    std::FILE* file;
    int error;
};

// Mode "w" starts a new file with a single directory, so there is nothing to read back and a read
// reports no data.
tmsize_t SinkRead(thandle_t, void*, tmsize_t) { return 0; }
tmsize_t SinkWrite(thandle_t handle, void* data, tmsize_t n) {
    auto* s = static_cast<FileSink*>(handle);
    if (n <= 0) return 0;
    size_t done = std::fwrite(data, 1, static_cast<size_t>(n), s->file);
    // A short write may leave errno at 0; EIO stands in then, because WriteTiff takes 0 to mean
    // that no write failed.
    if (done != static_cast<size_t>(n) && !s->error) s->error = errno ? errno : EIO;
    return static_cast<tmsize_t>(done);
}
toff_t SinkSeek(thandle_t handle, toff_t offset, int whence) {
    auto* s = static_cast<FileSink*>(handle);
    // toff_t is unsigned: an offset above INT64_MAX would turn negative in the cast to off_t, so
    // it is refused with libtiff's failure value.
    if (offset > static_cast<toff_t>(INT64_MAX) || fseeko(s->file, static_cast<off_t>(offset), whence) != 0)
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(ftello(s->file));
}
// The FILE stays open, as savetif's FileWriter still needs it for Commit after TIFFClose.
int SinkClose(thandle_t) { return 0; }
toff_t SinkSize(thandle_t handle) {
    auto* s = static_cast<FileSink*>(handle);
    struct stat st {};
    // fstat sees only what has left stdio's buffer, so the buffer is flushed first.
    std::fflush(s->file);
    return fstat(fileno(s->file), &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}
int SinkMap(thandle_t, void**, toff_t*) { return 0; }
void SinkUnmap(thandle_t, void*, toff_t) {}

// Has to run before the first strip is written, since libtiff lays out the strips from these tags;
// rowsPerStrip must be the value that WriteStrips uses.
void SetTags(TIFF* tif, const imgdes* img, uint32_t rowsPerStrip) {
    const int bits = ImageBits(img);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(ImageWidth(img)));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(ImageHeight(img)));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits == 24 ? 8 : bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(bits == 24 ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bits == 24 ? PHOTOMETRIC_RGB : PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (bits == 24) return;
    // The colour map has 2^bits entries of 16 bits each (TIFF 6.0, section 5).
    const size_t entries = size_t{1} << bits;
    // Three runs, all reds, then greens, then blues. With 4 bits and 10 colours, entries 10 to 15
    // of each run stay 0, which is black.
    std::vector<uint16_t> map(entries * 3, 0);
    for (size_t i = 0; i < entries && i < static_cast<size_t>(img->colors); ++i) {
        // Multiplying by 257 spreads 8 bits over the full 16: 255 becomes 65535 and 128 becomes
        // 32896.
        map[i] = static_cast<uint16_t>(img->palette[i].rgbRed * 257);
        map[entries + i] = static_cast<uint16_t>(img->palette[i].rgbGreen * 257);
        map[2 * entries + i] = static_cast<uint16_t>(img->palette[i].rgbBlue * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
}

// One row as the file stores it: R, G, B for 24-bit, packed indexes otherwise (bits past
// the last pixel cleared).
void FileRow(const imgdes* img, uint32_t y, size_t rowBytes, uint8_t* out) {
    const uint8_t* in = ImageRow(img, y);
    if (ImageBits(img) == 24) {
        // Rows in memory are B, G, R. For 24 bits rowBytes is exactly 3 times the width, so i + 2
        // stays inside the row.
        for (size_t i = 0; i < rowBytes; i += 3) {
            out[i] = in[i + 2];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i];
        }
        return;
    }
    std::memcpy(out, in, rowBytes);
    ClearRowTail(out, static_cast<uint32_t>(ImageWidth(img)), ImageBits(img), rowBytes);
}

// A 640x480 picture of 24 bits has rows of 1920 bytes and 34 rows a strip: 14 full strips, then
// one of 4 rows.
bool WriteStrips(TIFF* tif, const imgdes* img, size_t rowBytes, uint32_t rowsPerStrip) {
    const uint32_t height = static_cast<uint32_t>(ImageHeight(img));
    std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
    for (uint32_t first = 0, s = 0; first < height; first += rowsPerStrip, ++s) {
        const uint32_t rows = std::min(rowsPerStrip, height - first);
        for (uint32_t r = 0; r < rows; ++r) FileRow(img, first + r, rowBytes, strip.data() + r * rowBytes);
        const tmsize_t size = static_cast<tmsize_t>(rows * rowBytes);
        if (TIFFWriteEncodedStrip(tif, s, strip.data(), size) != size) return false;
    }
    return true;
}

// Width and height must be at least 1: rowBytes is a divisor, and the clamp's upper bound may not
// fall below 1.
int WriteTiff(const imgdes* img, std::FILE* file) {
    const int bits = ImageBits(img);
    const size_t rowBytes = (static_cast<size_t>(ImageWidth(img)) * bits + 7) / 8;
    // A row longer than 65536 bytes gives 0 here and is raised to one row a strip; a low picture
    // becomes a single strip.
    const uint32_t rowsPerStrip =
        static_cast<uint32_t>(std::clamp<size_t>(65536 / rowBytes, 1, static_cast<size_t>(ImageHeight(img))));
    // Both locals are reached through pointers while libtiff works, so they must live until
    // TIFFClose has returned.
    tiff::TiffErrors errors;
    FileSink sink{file, 0};
    TIFFOpenOptions* opts = tiff::MakeOptions(&errors);
    if (!opts) return IL_NO_MEMORY;
    TIFF* tif = TIFFClientOpenExt("output", "w", &sink, SinkRead, SinkWrite, SinkSeek, SinkClose, SinkSize, SinkMap,
                                  SinkUnmap, opts);
    TIFFOpenOptionsFree(opts);
    if (!tif) return IL_CANNOT_CREATE;
    SetTags(tif, img, rowsPerStrip);
    bool written = WriteStrips(tif, img, rowBytes, rowsPerStrip);
    // TIFFClose returns nothing, so failures while writing the directory show only in sink and
    // errors, which are therefore read afterwards.
    TIFFClose(tif);  // writes the directory
    if (sink.error) return sink.error == ENOSPC || sink.error == EDQUOT ? IL_DISK_FULL : IL_CANNOT_CREATE;
    return written && !errors.failed ? IL_OK : IL_CANNOT_CREATE;
}

}  // namespace

// A classic TIFF file (not BigTIFF) has 32-bit offsets: its pixels, and the room for
// the directory and the strips' offsets and sizes (8 bytes a strip of 64 KB or more),
// stay under 4 GB.
int TifFits(int width, int height, int bits) {
    constexpr uint64_t kDirectoryRoom = uint64_t{2} << 20;
    size_t rowBytes, imageBytes;
    // A size that overflows the arithmetic fails like one that is too large.
    if (!RowBytes(static_cast<uint64_t>(width), static_cast<unsigned>(bits), 1, rowBytes) ||
        !CheckedMul(rowBytes, static_cast<size_t>(height), imageBytes) ||
        imageBytes > (uint64_t{1} << 32) - kDirectoryRoom)
        return FailWith(IL_NO_MEMORY, "a TIF file holds at most 4 GB");
    return IL_OK;
}

}  // namespace imagelib

int savetif(const char* path, const imgdes* img, int compression) {
    if (int rc = imagelib::CheckImage(img); rc != IL_OK) return rc;
    if (compression != 0) return IL_BAD_DATA;
    // All checks come before Open, so a refused picture never touches the path.
    if (int rc = imagelib::TifFits(ImageWidth(img), ImageHeight(img), ImageBits(img)); rc != IL_OK) return rc;
    imagelib::FileWriter writer;
    if (int rc = writer.Open(path); rc != IL_OK) return rc;
    if (int rc = imagelib::WriteTiff(img, writer.file()); rc != IL_OK) return rc;
    return writer.Commit();
}
