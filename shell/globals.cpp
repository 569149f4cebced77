/*
 * Defines the one copy of the state that the windows share, and puts its values back to their
 * start values on request. The variables are plain globals without locking, and any code that
 * includes the header can change them. A variable added here needs a line in ResetSharedState too,
 * or its value carries over from one test to the next.
 */
#include "globals.h"

// Null until CreateForms has run, so code that runs earlier must not use them.
TfrmMain* frmMain = nullptr;
TfrmImage* frmImage = nullptr;
TfrmAmount* frmAmount = nullptr;
TfrmResize* frmResize = nullptr;
TfrmPrint* frmPrint = nullptr;
TfrmBlack* frmBlack = nullptr;
TfrmAvi* frmAvi = nullptr;

unsigned char gcDeleteVerify = 0;
unsigned char gcAutomaticPreview = 0;
unsigned char gcLastDrive = 0;
unsigned char gcPreviewFlag = 0;
unsigned char gcQuitKey = 0;
unsigned char gcSlideShow = 0;

std::string gszCurrentGraphicPath;
std::string gszZelkPath;
std::string gszGraphicFile;

int32_t giBorderWidth = 0;
int32_t giBorderHeight = 0;
int32_t giTitleHeight = 0;
int32_t giBitsPerPixel = 0;
int32_t giDirFiles = 0;
int64_t glDirSize = 0;
int32_t giEditFlag = 0;
int32_t giEffectsFlag = 0;
int32_t giLeft = 0;
int32_t giTop = 0;
int32_t giScrolling = 0;
int32_t gScrolling[4] = {0, 0, 0, 0};

imgdes Image1 {};
imgdes Image2 {};
imgdes ImageEight {};
imgdes ImagePreview {};
unsigned char MemoryFlags[4] = {0, 0, 0, 0};
// The width starts at 0, which TfrmPrint::ReadRequest checks before it divides by it.
ImageDescription ImageDesc {};

BmpInfo BmpInf {};
JpgInfo JpgInf {};
PcxInfo PcxInf {};
TgaInfo TgaInf {};
TifInfo TifInf {};

// Leaves the window pointers alone.
void ResetSharedState() {
    for (imgdes* slot : {&Image1, &Image2, &ImageEight, &ImagePreview}) freeimage(slot);
    for (unsigned char& flag : MemoryFlags) flag = 0;
    ImageDesc = {};
    BmpInf = {};
    JpgInf = {};
    PcxInf = {};
    TgaInf = {};
    TifInf = {};
    gcDeleteVerify = gcAutomaticPreview = gcLastDrive = gcPreviewFlag = gcQuitKey = gcSlideShow = 0;
    gszCurrentGraphicPath.clear();
    gszZelkPath.clear();
    gszGraphicFile.clear();
    giBorderWidth = giBorderHeight = giTitleHeight = giBitsPerPixel = giDirFiles = 0;
    glDirSize = 0;
    giEditFlag = giEffectsFlag = giLeft = giTop = giScrolling = 0;
    for (int32_t& v : gScrolling) v = 0;
}
