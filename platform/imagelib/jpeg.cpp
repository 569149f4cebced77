// JPEG files through libjpeg-turbo's libjpeg API: header information, decoding and the
// JFIF writer.
//
// libjpeg reports fatal errors through error_exit, which must not return: ours jumps
// back to the function that started the codec, which then destroys it (releasing all of
// libjpeg's memory) and returns the library's code. No C++ object with a destructor lives
// between a setjmp and the libjpeg calls it guards.
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// clang-format off: jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "codec_util.h"
#include "codecs.h"
#include "internal.h"
#include "rowexpand.h"

namespace imagelib {
namespace {

// A real progressive file has about ten scans, each over one component or all of them:
// about five passes over the picture's blocks. A few hundred bytes can hold a scan over
// millions of blocks (one end-of-band run codes 32767 of them), so the total work is
// bounded before decoding starts, as well as the number of scans.
constexpr int kMaxScans = 500;
constexpr uint64_t kMaxPasses = 16;
constexpr uint64_t kBlocksAlwaysAllowed = uint64_t{1} << 22;

struct JpegErrors {
    jpeg_error_mgr mgr;  // first member: libjpeg's pointer to it is a pointer to us
    std::jmp_buf jump;
    bool dataEnded = false;    // the file ended before its end marker
    bool dataLacking = false;  // after that, a scan needed data that was not there
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// True once the first row of blocks has been decoded: a later scan has started, or the
// first scan is past its first row.
bool FirstRowDecoded(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return false;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    return d->input_scan_number > 1 || (d->input_scan_number == 1 && d->input_iMCU_row > 0);
}

// Files as the world writes them: damaged or cut-short entropy-coded data decodes as far
// as it goes, the rest grey (libjpeg pads it with zero coefficients), once the first row
// of blocks is there; before that, such a file is refused (a file cut short is reported
// beside the result, see PictureCutShort). A bogus progression (a scan
// that refines what no scan coded) and a sequential file with progressive scan
// parameters are refused always. Harmless warnings (extra bytes before a marker, an
// unusual JFIF version) pass.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace output
    switch (cinfo->err->msg_code) {
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_NOT_SEQUENTIAL:
            JumpBack(cinfo);
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC: {
            if (!FirstRowDecoded(cinfo)) JumpBack(cinfo);
            auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
            if (cinfo->err->msg_code == JWRN_JPEG_EOF) errors->dataEnded = true;
            else if (errors->dataEnded) errors->dataLacking = true;
            break;
        }
        default:
            break;
    }
}

void OnOutput(j_common_ptr) {}

// Whether a file that ended before its end marker lacks part of its picture. libjpeg
// reads ahead, so the end alone is noted for a file that lacks only the marker: a
// sequential scan that then needed data lacks it; a progressive file lacks a part when
// some coefficient's bits were not all coded.
bool PictureCutShort(jpeg_decompress_struct& cinfo, const JpegErrors& errors) {
    if (!errors.dataEnded) return false;
    if (errors.dataLacking || (jpeg_has_multiple_scans(&cinfo) && !cinfo.progressive_mode)) return true;
    if (!cinfo.progressive_mode || !cinfo.coef_bits) return false;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits[c][k] != 0) return true;
    return false;
}

void InstallErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JumpBack;
    errors.mgr.emit_message = OnMessage;
    errors.mgr.output_message = OnOutput;
}

uint64_t BlocksOfComponent(const jpeg_decompress_struct& cinfo, int componentId) {
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        if (comp.component_id == componentId) return uint64_t{comp.width_in_blocks} * comp.height_in_blocks;
    }
    return 0;
}

// The blocks of every component: what one complete coding of the picture covers.
uint64_t PictureBlocks(const jpeg_decompress_struct& cinfo) {
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += uint64_t{cinfo.comp_info[c].width_in_blocks} * cinfo.comp_info[c].height_in_blocks;
    return blocks;
}

// Whether the scans in the file, counted from its markers up to the end marker
// (entropy-coded data is skipped), stay within the work a real file needs.
bool ScanWorkIsBounded(const uint8_t* data, size_t size, const jpeg_decompress_struct& cinfo) {
    const uint64_t allowed = std::max(kMaxPasses * PictureBlocks(cinfo), kBlocksAlwaysAllowed);
    uint64_t work = 0;
    int scans = 0;
    size_t i = 2;  // after the start marker
    while (i + 1 < size) {
        const void* next = std::memchr(data + i, 0xFF, size - i);
        if (!next) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(next) - data);
        if (i + 1 >= size) break;
        const uint8_t marker = data[i + 1];
        if (marker == 0xD9) break;  // end of image
        // A stuffed zero, a fill byte, a restart marker or another marker without a length.
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
            i += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (i + 4 > size) break;
        const size_t length = size_t{data[i + 2]} << 8 | data[i + 3];
        if (marker == 0xDA && i + 5 <= size) {
            const unsigned components = data[i + 4];
            for (unsigned k = 0; k < components && i + 5 + 2 * k < size; ++k)
                work += BlocksOfComponent(cinfo, data[i + 5 + 2 * k]);
            if (++scans > kMaxScans || work > allowed) return false;
        }
        i += 2 + length;
    }
    return true;
}

// Whether the bytes after the first scan's header, all of the entropy-coded data and
// more, can hold the picture's blocks at the fewest bits any complete coding needs:
// with Huffman codes, a progressive file's first DC scans one bit a block, a sequential
// scan two (the DC difference and the end of the block). A few bytes cannot stand for
// gigapixels. Arithmetic coding can spend less than a bit on a block: it is not bounded.
bool EntropyDataCanHoldThePicture(const jpeg_decompress_struct& cinfo, uint64_t bytesAfterScanHeader) {
    if (cinfo.arith_code) return true;
    const uint64_t bitsPerBlock = cinfo.progressive_mode ? 1 : 2;
    return bytesAfterScanHeader >= PictureBlocks(cinfo) * bitsPerBlock / 8;
}

bool IsCmyk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// The depth a file is delivered at: 8-bit grey, or 24-bit for colour and CMYK; 0 for
// colour spaces that cannot be shown (two components, unknown layouts).
int DeliveredBits(const jpeg_decompress_struct& cinfo) {
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            return 8;
        case JCS_YCbCr:
        case JCS_RGB:
            return 24;
        case JCS_CMYK:
        case JCS_YCCK:
            return cinfo.num_components == 4 ? 24 : 0;
        default:
            return 0;
    }
}

void FillInfo(const jpeg_decompress_struct& cinfo, JpgInfo* info) {
    *info = {};
    info->fileType = 1;
    info->width = static_cast<int32_t>(cinfo.image_width);
    info->height = static_cast<int32_t>(cinfo.image_height);
    info->components = cinfo.num_components;
    info->colorSpace = cinfo.jpeg_color_space;
    info->progressive = cinfo.progressive_mode ? 1 : 0;
    info->hSampling = cinfo.comp_info ? cinfo.comp_info[0].h_samp_factor : 0;
    info->vSampling = cinfo.comp_info ? cinfo.comp_info[0].v_samp_factor : 0;
    info->restartInterval = static_cast<int32_t>(cinfo.restart_interval);
    info->bitsPerPixel = DeliveredBits(cinfo);
}

// CMYK as Adobe applications store it (inverted: 255 is no ink) to B, G, R:
// each channel is (1 - C)(1 - K), the plain conversion ImageMagick applies too.
void CmykRowToBgr(const JSAMPLE* cmyk, uint8_t* bgr, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        unsigned k = cmyk[3];
        bgr[0] = static_cast<uint8_t>((cmyk[2] * k + 127) / 255);
        bgr[1] = static_cast<uint8_t>((cmyk[1] * k + 127) / 255);
        bgr[2] = static_cast<uint8_t>((cmyk[0] * k + 127) / 255);
    }
}

// Decodes the scanlines straight into the picture's rows (grey and B, G, R), or through
// one CMYK row that is converted.
void ReadScanlines(j_decompress_ptr cinfo, imgdes* img) {
    const JDIMENSION height = cinfo->output_height;
    if (IsCmyk(cinfo->out_color_space)) {
        JSAMPARRAY cmyk =
            (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, cinfo->output_width * 4, 1);
        while (cinfo->output_scanline < height) {
            JDIMENSION y = cinfo->output_scanline;
            jpeg_read_scanlines(cinfo, cmyk, 1);
            CmykRowToBgr(cmyk[0], ImageRow(img, y), cinfo->output_width);
        }
        return;
    }
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW rows[kBatch];
    while (cinfo->output_scanline < height) {
        JDIMENSION first = cinfo->output_scanline;
        JDIMENSION count = height - first < kBatch ? height - first : kBatch;
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = ImageRow(img, first + i);
        jpeg_read_scanlines(cinfo, rows, count);
    }
}

// Reads the header into info and, when img is given, decodes the picture into it, at
// 1/denominator of each side (rounded up) when the denominator is 2, 4 or 8. For the
// information alone, data may be the first bytes of a file of `length` bytes.
int RunDecoder(const uint8_t* data, size_t size, uint64_t length, JpgInfo* info, imgdes* img,
               unsigned denominator = 1, LoadNotes* notes = nullptr) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    InstallErrors(errors);
    cinfo.err = &errors.mgr;
    if (setjmp(errors.jump)) {
        const bool headCut = errors.mgr.msg_code == JWRN_JPEG_EOF && size < length;
        char message[JMSG_LENGTH_MAX];
        errors.mgr.format_message(reinterpret_cast<j_common_ptr>(&cinfo), message);
        jpeg_destroy_decompress(&cinfo);
        return headCut ? kNeedWholeFile : FailWithLibraryMessage(IL_BAD_JPG, message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    FillInfo(cinfo, info);
    cinfo.out_color_space = info->bitsPerPixel == 8 ? JCS_GRAYSCALE
                            : IsCmyk(cinfo.jpeg_color_space) ? JCS_CMYK
                                                             : JCS_EXT_BGR;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denominator;
    jpeg_calc_output_dimensions(&cinfo);
    const int32_t width = static_cast<int32_t>(cinfo.output_width);
    const int32_t height = static_cast<int32_t>(cinfo.output_height);

    // The source is at the first scan's data now.
    const uint64_t scanData = static_cast<uint64_t>(cinfo.src->next_input_byte - data);
    int rc = IL_OK;
    if (!info->bitsPerPixel)
        rc = FailWith(IL_BAD_JPG, "unsupported colour space %d of %d components", cinfo.jpeg_color_space,
                      cinfo.num_components);
    else if (!EntropyDataCanHoldThePicture(cinfo, length - scanData))
        rc = FailWith(IL_BAD_JPG, "too little scan data for %d x %d pixels", info->width, info->height);
    if (rc == IL_OK && img) {
        rc = CheckDecodedSize(info->width, info->height, info->bitsPerPixel, IL_BAD_JPG);
        if (rc == IL_OK) rc = CheckTarget(img, width, height, info->bitsPerPixel);
        if (rc == IL_OK && jpeg_has_multiple_scans(&cinfo) && !ScanWorkIsBounded(data, size, cinfo))
            rc = FailWith(IL_BAD_JPG, "too many scans for %d x %d pixels", info->width, info->height);
    }
    if (rc != IL_OK || !img) {
        jpeg_destroy_decompress(&cinfo);
        return rc;
    }

    // Progressive and multi-scan files hold every coefficient in memory; libjpeg refuses
    // (it has no backing store) when that would pass the limit.
    cinfo.mem->max_memory_to_use = static_cast<long>(std::min<size_t>(MaxImageBytes() * 3, LONG_MAX));
    jpeg_start_decompress(&cinfo);
    ReadScanlines(&cinfo, img);
    if (notes) notes->cutShort = PictureCutShort(cinfo, errors);
    // The picture is complete; whatever follows the last scan is not read, and destroying
    // the codec releases it.
    jpeg_destroy_decompress(&cinfo);

    if (info->bitsPerPixel == 8) FillGreyRamp(img);
    for (uint32_t y = 0; y < static_cast<uint32_t>(height); ++y)
        ClearRowTail(ImageRow(img, y), static_cast<uint32_t>(width), info->bitsPerPixel, img->buffwidth);
    return IL_OK;
}

bool HasGreyPalette(const imgdes* img) {
    if (ImageBits(img) != 8 || img->colors != 256) return false;
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& c = img->palette[i];
        if (c.rgbRed != i || c.rgbGreen != i || c.rgbBlue != i) return false;
    }
    return true;
}

// Feeds the picture to the compressor: 24-bit and grey rows as they are, in batches;
// palette pictures expanded to B, G, R a batch of rows at a time.
void WriteScanlines(j_compress_ptr cinfo, const imgdes* img, bool direct) {
    constexpr JDIMENSION kBatch = 64;
    const JDIMENSION height = cinfo->image_height;
    JSAMPROW rows[kBatch];
    JSAMPARRAY expanded = nullptr;
    if (!direct)
        expanded = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                               cinfo->image_width * 3, kBatch);
    while (cinfo->next_scanline < height) {
        JDIMENSION first = cinfo->next_scanline;
        JDIMENSION count = height - first < kBatch ? height - first : kBatch;
        for (JDIMENSION i = 0; i < count; ++i) {
            if (direct) {
                rows[i] = ImageRow(img, first + i);
            } else {
                ExpandRowToBgr(img, first + i, expanded[i]);
                rows[i] = expanded[i];
            }
        }
        jpeg_write_scanlines(cinfo, rows, count);
    }
}

int RunEncoder(const imgdes* img, int quality, std::FILE* file) {
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    InstallErrors(errors);
    cinfo.err = &errors.mgr;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return std::ferror(file) ? IL_DISK_FULL : IL_NO_MEMORY;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    const bool grey = HasGreyPalette(img);
    cinfo.image_width = static_cast<JDIMENSION>(ImageWidth(img));
    cinfo.image_height = static_cast<JDIMENSION>(ImageHeight(img));
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    WriteScanlines(&cinfo, img, grey || ImageBits(img) == 24);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return IL_OK;
}

}  // namespace

// libjpeg's own limit on each side (JPEG_MAX_DIMENSION).
int JpgFits(int width, int height, int) {
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return FailWith(IL_NO_MEMORY, "a JPG file holds pictures of at most 65500 pixels a side");
    return IL_OK;
}

int JpgReadInfo(const uint8_t* data, size_t size, uint64_t length, JpgInfo* info) {
    if (!info) return IL_BAD_DATA;
    return RunDecoder(data, size, length, info, nullptr);
}

int JpgDecode(const uint8_t* data, size_t size, imgdes* img) {
    if (int rc = CheckImage(img); rc != IL_OK) return rc;
    JpgInfo info;
    return RunDecoder(data, size, size, &info, img);
}

int JpgDecodeScaled(const uint8_t* data, size_t size, unsigned denominator, imgdes* img, LoadNotes* notes) {
    if (int rc = CheckImage(img); rc != IL_OK) return rc;
    JpgInfo info;
    return RunDecoder(data, size, size, &info, img, denominator, notes);
}

namespace {
struct ScaledTarget {
    imgdes* img;
    unsigned denominator;
    LoadNotes* notes;
};
int DecodeScaledInto(const uint8_t* data, size_t size, ScaledTarget* target) {
    return JpgDecodeScaled(data, size, target->denominator, target->img, target->notes);
}
}  // namespace

}  // namespace imagelib

int jpeginfo(const char* path, JpgInfo* info) {
    return imagelib::WithFileHead(path, imagelib::JpgReadInfo, info, IL_BAD_JPG);
}

int loadjpg(const char* path, imgdes* img) { return imagelib::WithFile(path, imagelib::JpgDecode, img); }

int loadjpgscaled(const char* path, imgdes* img, int denominator) {
    LoadNotes notes;
    return loadjpgnoted(path, img, denominator, &notes);
}

int loadjpgnoted(const char* path, imgdes* img, int denominator, LoadNotes* notes) {
    *notes = {};
    ClearCodecFailureReason();
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) return IL_BAD_DATA;
    imagelib::ScaledTarget target {img, static_cast<unsigned>(denominator), notes};
    return imagelib::Guarded(IL_BAD_JPG, [&] { return imagelib::WithFile(path, imagelib::DecodeScaledInto, &target); });
}

int savejpg(const char* path, const imgdes* img, int quality) {
    if (int rc = imagelib::CheckImage(img); rc != IL_OK) return rc;
    if (int rc = imagelib::JpgFits(ImageWidth(img), ImageHeight(img), ImageBits(img)); rc != IL_OK) return rc;
    imagelib::FileWriter writer;
    if (int rc = writer.Open(path); rc != IL_OK) return rc;
    if (int rc = imagelib::RunEncoder(img, quality, writer.file()); rc != IL_OK) return rc;
    return writer.Commit();
}
