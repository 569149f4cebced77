// The imaging library: image descriptors, allocation, file information, the five codecs,
// saving and colour reduction. Every function returns 0 for success or a negative result
// code. Paths are Windows paths (platform/win/files.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win/wintypes.h"

// Result codes.
enum : int {
    IL_OK = 0,
    IL_BAD_DATA = -1,        // invalid image data or descriptor
    IL_DISK_FULL = -3,       // the disk filled up while writing
    IL_CANNOT_OPEN = -4,     // the file cannot be opened for reading
    IL_BAD_TIF = -6,
    IL_CANNOT_CREATE = -10,  // the file cannot be created
    IL_COMPRESSED_DIB = -12,
    IL_NO_MEMORY = -14,
    IL_BAD_PCX = -16,
    IL_BAD_TGA = -25,
    IL_BAD_BPP = -26,        // bits per pixel not supported
    IL_BAD_BMP = -27,
    IL_CORRUPTED = -42,      // image corrupted
    IL_BAD_JPG = -43,
};

// One image buffer. Rows are stored top-down, each padded to a multiple of 4 bytes;
// 24-bit pixels are B, G, R; 1- and 4-bit pixels are packed from the high bits, as in a
// Windows DIB. bmh points at a DIB header (with a negative height, for the top-down rows)
// followed by the colour table, usable as the picture's BITMAPINFO.
struct imgdes {
    uint8_t* ibuff;          // first byte of the top row
    uint32_t stx, sty;       // area that effects work on: the whole picture after allocimage
    uint32_t endx, endy;     // (inclusive corner)
    uint32_t buffwidth;      // bytes per row
    RGBQUAD* palette;        // colour table inside the bmh block; nullptr for 24-bit
    int32_t colors;          // entries in the colour table (2, 16, 256; 0 for 24-bit)
    int32_t imgtype;         // set to 0 by the system after wintovicpal
    BITMAPINFOHEADER* bmh;   // DIB header followed by the colour table
    void* hBitmap;           // bitmap handle of the display layer; nullptr when none
};

inline int32_t ImageWidth(const imgdes* img) { return img->bmh ? img->bmh->biWidth : 0; }
inline int32_t ImageHeight(const imgdes* img) { return img->bmh ? -img->bmh->biHeight : 0; }
inline int ImageBits(const imgdes* img) { return img->bmh ? img->bmh->biBitCount : 0; }
inline uint8_t* ImageRow(const imgdes* img, uint32_t y) {
    return img->ibuff + static_cast<size_t>(y) * img->buffwidth;
}

// File information records, laid out as the system reads them: width at byte 4, height at
// byte 8, and the delivered bits per pixel (1, 4, 8 or 24) at the offset of each record.
using BmpInfo = BITMAPINFOHEADER;  // width 4, height 8, 16-bit bit count at 14

struct JpgInfo {                   // 40 bytes
    int32_t fileType;              // 0  always 1 (JFIF/JPEG)
    int32_t width;                 // 4
    int32_t height;                // 8
    int32_t components;            // 12 1 grey, 3 colour, 4 CMYK/YCCK
    int32_t colorSpace;            // 16 libjpeg's J_COLOR_SPACE of the file
    int32_t progressive;           // 20
    int32_t hSampling;             // 24 horizontal sampling of the first component
    int32_t vSampling;             // 28 vertical sampling of the first component
    int32_t restartInterval;       // 32
    int32_t bitsPerPixel;          // 36
};

struct PcxInfo {                   // 32 bytes
    int32_t version;               // 0
    int32_t width;                 // 4
    int32_t height;                // 8
    int32_t planes;                // 12
    int32_t bitsPerPlane;          // 16
    int32_t bytesPerLine;          // 20
    int32_t paletteInfo;           // 24 header field: 1 colour, 2 grey
    int32_t bitsPerPixel;          // 28
};

struct TgaInfo {                   // 52 bytes
    int32_t imageType;             // 0  1, 2, 3, 9, 10, 11
    int32_t width;                 // 4
    int32_t height;                // 8
    int32_t pixelDepth;            // 12 the file's bits per pixel
    int32_t colorMapType;          // 16
    int32_t colorMapStart;         // 20
    int32_t colorMapLength;        // 24
    int32_t colorMapEntrySize;     // 28
    int32_t bitsPerPixel;          // 32
    int32_t xOrigin;               // 36
    int32_t yOrigin;               // 40
    int32_t topDown;               // 44 1 when the first row in the file is the top row
    int32_t idLength;              // 48
};

struct TifInfo {                   // 36 bytes
    int32_t byteOrder;             // 0  'II' or 'MM'
    int32_t width;                 // 4
    int32_t height;                // 8
    int32_t bitsPerSample;         // 12
    int32_t samplesPerPixel;       // 16
    int32_t photometric;           // 20
    int32_t compression;           // 24
    int32_t planarConfig;          // 28
    int32_t bitsPerPixel;          // 32
};

// The five formats by type code: 0 BMP, 1 JPG, 2 PCX, 3 TGA, 4 TIF. Each entry gives the
// format's information, loading and saving functions; every caller that picks a codec by
// type goes through this table. It is the library's exception boundary: its functions
// never throw (running out of memory gives IL_NO_MEMORY, any other fault in a reader the
// format's bad-file code, in a writer IL_CANNOT_CREATE).
enum : int { IL_TYPE_BMP, IL_TYPE_JPG, IL_TYPE_PCX, IL_TYPE_TGA, IL_TYPE_TIF, IL_TYPE_COUNT };

struct PictureSize {
    int32_t width, height, bits;  // bits: the delivered depth
};

// Room for any format's information record, for callers that pick the codec by type.
union InfoRecord {
    BmpInfo bmp;
    JpgInfo jpg;
    PcxInfo pcx;
    TgaInfo tga;
    TifInfo tif;
};

struct Codec {
    const char* extension;  // "BMP", "JPG", "PCX", "TGA", "TIF"
    // record: the format's information record (BmpInfo for BMP, JpgInfo for JPG, ...).
    int (*info)(const char* path, void* record);
    PictureSize (*size)(const void* record);
    int (*load)(const char* path, imgdes* img);
    int (*save)(const char* path, const imgdes* img, int quality);  // quality: JPG's only
    // IL_OK when the format can hold a picture of this size at this depth; otherwise the
    // code that save gives for it, without writing anything, and the reason.
    int (*fits)(int width, int height, int bits);
};
// A code outside 0 to 4 gives TIF's entry, the type of every other extension.
const Codec& CodecOfType(int typeCode);
// Why the last call of this thread through the codec table (or loadjpgnoted) failed, in
// a few lowercase words ("RLE data cut short", "a TIF file holds at most 4 GB"); empty
// when it succeeded or its code tells all. The text stays until the thread's next call.
const char* CodecFailureReason();
// Forgets the reason, so that a text shown after work without a codec call names no
// earlier failure.
void ClearCodecFailureReason();

// Memory.
int allocimage(imgdes* img, int width, int height, int bitsPerPixel);
void freeimage(imgdes* img);
int copyimage(const imgdes* src, imgdes* dst);
// The largest pixel buffer allocimage gives, derived from the machine's memory.
size_t MaxImageBytes();
// Gives back the large buffer last released, which is otherwise kept, cleared again, for
// the next allocation of about its size: for when that allocation will stay untouched.
void ReleaseSpareBuffer();

// While one lives, a picture saved under a name that no file had is not synced to the disk
// by itself: the new files of a batch (a movie's frames) reach it together at the end,
// one sync of each file system written to instead of a wait for the disk per file. A file
// that replaces another is still synced before it takes the old one's place. The syncs
// run in Finish, or in the destructor of the last one to end.
class SyncNewFilesTogether {
public:
    SyncNewFilesTogether();
    ~SyncNewFilesTogether();
    SyncNewFilesTogether(const SyncNewFilesTogether&) = delete;
    SyncNewFilesTogether& operator=(const SyncNewFilesTogether&) = delete;
    // Ends this one: with no other left, syncs the new files' file systems. False when a
    // sync failed, so that the files may not all be on the disk.
    bool Finish();

private:
    bool finished_ = false;
};

// File information.
int bmpinfo(const char* path, BmpInfo* info);
int jpeginfo(const char* path, JpgInfo* info);
int pcxinfo(const char* path, PcxInfo* info);
int tgainfo(const char* path, TgaInfo* info);
int tiffinfo(const char* path, TifInfo* info);

// Loading into an image allocated to the file's width, height and delivered depth; a
// descriptor of another size or depth gives IL_BAD_DATA and is left untouched.
int loadbmp(const char* path, imgdes* img);
int loadjpg(const char* path, imgdes* img);
int loadpcx(const char* path, imgdes* img);
int loadtga(const char* path, imgdes* img);
int loadtif(const char* path, imgdes* img);
// A JPEG decoded in the DCT at 1/denominator (1, 2, 4 or 8) of each side, rounded up, into
// an image allocated to that reduced size: much faster when a small picture is wanted.
int loadjpgscaled(const char* path, imgdes* img, int denominator);
// What a decoder noticed in a file that it decoded all the same, beside its IL_OK.
struct LoadNotes {
    bool cutShort;  // the file ends before its picture does; the part it lacks is grey
};
// loadjpgscaled, filling notes as well (cleared on every call).
int loadjpgnoted(const char* path, imgdes* img, int denominator, LoadNotes* notes);

// Saving. A file is written under a temporary name beside the target and renamed over it
// only when complete, so a failed write leaves an existing file as it was.
int savebmp(const char* path, const imgdes* img, int compression);  // 0: uncompressed
int savejpg(const char* path, const imgdes* img, int quality);      // quality 0..100
int savepcx(const char* path, const imgdes* img);
int savetga(const char* path, const imgdes* img, int compression);  // 0: uncompressed
int savetif(const char* path, const imgdes* img, int compression);  // 0: uncompressed

// Colour.
int colorscatter(const imgdes* src, imgdes* dst, int mode);  // to 8-bit rainbow indexes
int rainbowpalette(imgdes* dst);                             // the fixed rainbow palette
int colortogray(const imgdes* src, imgdes* dst);             // 8-bit grey, Rec. 601 luma

// Geometry. The target is allocated by the caller; it may be the source where the sizes
// allow. resize scales the source to the target's size; rotate90 direction 0 turns clockwise.
int resize(const imgdes* src, imgdes* dst);
int rotate90(int direction, const imgdes* src, imgdes* dst);
int flipimage(const imgdes* src, imgdes* dst);    // top to bottom
int mirrorimage(const imgdes* src, imgdes* dst);  // left to right

// Effects, source to target of the same size and depth (the target may be the source).
// 24-bit and grey pictures (8 bits with the grey ramp as colour table) get every effect;
// other palette pictures get the point operations on their colour table, and the
// neighbourhood effects (removenoise to outline, blurthresh, pixellize) refuse them with
// IL_BAD_BPP.
int negative(const imgdes* src, imgdes* dst);
int removenoise(const imgdes* src, imgdes* dst);
int sharpen(const imgdes* src, imgdes* dst);
int sharpengentle(const imgdes* src, imgdes* dst);
int outline(const imgdes* src, imgdes* dst);
int histoequalize(const imgdes* src, imgdes* dst);
int histobrighten(const imgdes* src, imgdes* dst);
int gammabrighten(double gamma, const imgdes* src, imgdes* dst);
int blurthresh(int threshold, const imgdes* src, imgdes* dst);
int changebright(int amount, const imgdes* src, imgdes* dst);
int expandcontrast(int low, int high, const imgdes* src, imgdes* dst);
int kodalith(int threshold, const imgdes* src, imgdes* dst);
int pixellize(int size, const imgdes* src, imgdes* dst);
// The colour filter: every pixel's channel (IL_RED, IL_GREEN, IL_BLUE) becomes its bitwise
// AND with amount (0..255), each pixel written as setpixelcolor writes it.
enum : int { IL_RED = 0, IL_GREEN = 1, IL_BLUE = 2 };
int filtercolor(int channel, int amount, const imgdes* src, imgdes* dst);

// Pixels: a colour as 0x00BBGGRR (red in the low byte); getpixelcolor gives a negative
// code outside the picture, and setpixelcolor writes a palette picture's nearest entry.
int32_t getpixelcolor(const imgdes* img, int x, int y);
int setpixelcolor(imgdes* img, int x, int y, int32_t colour);

// The offsets the system reads the information records at.
static_assert(offsetof(BmpInfo, biWidth) == 4 && offsetof(BmpInfo, biHeight) == 8 &&
              offsetof(BmpInfo, biBitCount) == 14 && sizeof(BmpInfo) == 40);
static_assert(offsetof(JpgInfo, width) == 4 && offsetof(JpgInfo, height) == 8 &&
              offsetof(JpgInfo, bitsPerPixel) == 36 && sizeof(JpgInfo) == 40);
static_assert(offsetof(PcxInfo, width) == 4 && offsetof(PcxInfo, height) == 8 &&
              offsetof(PcxInfo, bitsPerPixel) == 28 && sizeof(PcxInfo) == 32);
static_assert(offsetof(TgaInfo, width) == 4 && offsetof(TgaInfo, height) == 8 &&
              offsetof(TgaInfo, bitsPerPixel) == 32 && sizeof(TgaInfo) == 52);
static_assert(offsetof(TifInfo, width) == 4 && offsetof(TifInfo, height) == 8 &&
              offsetof(TifInfo, bitsPerPixel) == 32 && sizeof(TifInfo) == 36);
