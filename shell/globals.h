// The state that all windows share, declared once. Flags are one byte (0 off, any other
// value on); texts are std::string; integers are 32-bit unless a total needs 64 bits.
#pragma once
#include <cstdint>
#include <string>

#include "platform/imagelib/imagelib.h"

class TfrmMain;
class TfrmImage;
class TfrmAmount;
class TfrmResize;
class TfrmPrint;
class TfrmBlack;
class TfrmAvi;

// The windows, created once at start-up.
extern TfrmMain* frmMain;
extern TfrmImage* frmImage;
extern TfrmAmount* frmAmount;
extern TfrmResize* frmResize;
extern TfrmPrint* frmPrint;
extern TfrmBlack* frmBlack;
extern TfrmAvi* frmAvi;

// Options and flags.
extern unsigned char gcDeleteVerify;
extern unsigned char gcAutomaticPreview;
extern unsigned char gcLastDrive;
extern unsigned char gcPreviewFlag;
extern unsigned char gcQuitKey;
extern unsigned char gcSlideShow;

// Texts.
extern std::string gszCurrentGraphicPath;
extern std::string gszZelkPath;
extern std::string gszGraphicFile;

// Numbers.
extern int32_t giBorderWidth;
extern int32_t giBorderHeight;
extern int32_t giTitleHeight;
extern int32_t giBitsPerPixel;
extern int32_t giDirFiles;
extern int64_t glDirSize;  // 64 bits, so folders over 2 GiB show their true size
extern int32_t giEditFlag;
extern int32_t giEffectsFlag;
extern int32_t giLeft;
extern int32_t giTop;
extern int32_t giScrolling;
extern int32_t gScrolling[4];

// The image slots, the byte per slot that tells whether it holds memory, and the
// description of the picture in Image1.
extern imgdes Image1;
extern imgdes Image2;
extern imgdes ImageEight;
extern imgdes ImagePreview;
extern unsigned char MemoryFlags[4];

struct ImageDescription {
    std::string szFileName;
    int32_t iBitsPerPixel;
    int32_t iWidth;
    int32_t iHeight;
};
extern ImageDescription ImageDesc;

// The file information records, one per type.
extern BmpInfo BmpInf;
extern JpgInfo JpgInf;
extern PcxInfo PcxInf;
extern TgaInfo TgaInf;
extern TifInfo TifInf;

// Puts every value back as at program load (tests). Slot memory is released first.
void ResetSharedState();
