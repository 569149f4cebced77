/*
 * Takes a picture from its file to the image window and lets it go again. BeginViewGraphic loads
 * it, then SetupDisplay writes the caption and calls SizeImageForm, which works out how far the
 * picture overflows the screen. EndViewGraphic belongs after a successful begin: it waits for the
 * window to close, then frees the slots. The functions share ImageDesc, the scroll globals and
 * frmImage, so ImageDesc must hold the picture's dimensions before sizing.
 */
#include "viewgraphic.h"

#include <QGuiApplication>
#include <QScreen>
#include <array>
#include <cmath>
#include <cstdio>

#include "imaging/graphictypes.h"
#include "imaging/loadgraphic.h"
#include "imaging/slots.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "viewer/frmImage.h"

namespace {

// The screen's size in device pixels, which are picture pixels in the image window.
int ScreenPixels(int logical) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the ratio is taken as 1. At a ratio of 1.25, 1536 logical pixels
    // become 1920.
    return int(std::lround(logical * (screen ? screen->devicePixelRatio() : 1.0)));
}

}  // namespace

void ViewGraphic(const std::string& path, const std::string& name) {
    std::string message;
    PictureAhead none;
    if (!BeginViewGraphic(path, name, message, none)) {
        ErrorMessage(message);
        return;
    }
    EndViewGraphic();
}

bool BeginViewGraphic(const std::string& path, const std::string& name, std::string& message, PictureAhead& ahead) {
    WaitCursor();
    StopWatch(0);
    // If this is still negative after LoadGraphic, the stopwatch's reading goes into the caption
    // instead.
    double aheadSeconds = -1;
    LoadGraphic(path, name, message, ahead, aheadSeconds);
    const double seconds = aheadSeconds >= 0 ? aheadSeconds : StopWatch(1);
    if (!message.empty()) return false;
    // Sets the caption afresh, so the load time has to be appended after this call.
    SetupDisplay(name);
    ImageDesc.szFileName = name;
    // No backup yet: every command that reads Image2 takes it first, so an opening copies
    // nothing and the second slot costs no memory until then.
    giTop = 0;
    giLeft = 0;
    SetOpeningMenus(name);
    NormalCursor();
    giEditFlag = 0;
    char loaded[64];
    std::snprintf(loaded, sizeof loaded, " (Loaded in %.2lf sec.)", seconds);
    frmImage->SetCaption(frmImage->Caption() + loaded);
    frmImage->BeginModal();
    return true;
}

void EndViewGraphic() {
    frmImage->ShowModal();
    FreeImageMemory({kImage1, kImage2, kEndOfSlots});
    gcQuitKey = 0;
}

void SetupDisplay(const std::string& name) {
    std::string bare;
    StripPath(name, bare);
    frmImage->SetBorderStyle(bsSingle);
    frmImage->NamePicture(bare);
    frmImage->SetCaption(bare + "(" + std::to_string(ImageDesc.iWidth) + " x " + std::to_string(ImageDesc.iHeight) +
                         " x " + std::to_string(ImageDesc.iBitsPerPixel) + ")");
    std::string type;
    GetFileExtension(name, type);
    GetGraphicInfo(type, name);
    SizeImageForm();
}

void SizeImageForm() {
    const int width = ImageDesc.iWidth, height = ImageDesc.iHeight;
    if (!gcSlideShow) {
        giScrolling = 0;
        // Clears the limits of an earlier, larger picture, since the tests below write them only
        // on overflow.
        for (int& value : gScrolling) value = 0;
        frmImage->SetBorderStyle(bsSingle);
        const int screenWidth = ScreenPixels(Screen->Width()), screenHeight = ScreenPixels(Screen->Height());
        const int edgeWidth = 2 * giBorderWidth;
        if (screenWidth < width + edgeWidth) {
            giScrolling = 1;
            // Index 2 holds the horizontal overflow, index 3 the vertical. With 4-pixel borders, a
            // picture 2000 wide on a 1920 screen gives 2000 + 8 - 1920 = 88.
            gScrolling[2] = width + edgeWidth - screenWidth;
        }
        const int edgeHeight = 2 * giBorderHeight + giTitleHeight;
        if (screenHeight < height + edgeHeight) {
            giScrolling = 1;
            gScrolling[3] = height + edgeHeight - screenHeight;
        }
        frmImage->SetPictureClientSize(width, height);
    } else {
        frmImage->SetBorderStyle(bsNone);
    }
    frmImage->SetTop(0);
    frmImage->SetLeft(0);
    DoEvents();
}

namespace {
// The Save As entries by type code.
std::array<TMenuItem*, 5> SaveAsEntries() {
    // GetExtCode's result indexes this array, so the order must follow its codes.
    return {frmImage->mnuFileSaveAsBMP, frmImage->mnuFileSaveAsJPG, frmImage->mnuFileSaveAsPCX,
            frmImage->mnuFileSaveAsTGA, frmImage->mnuFileSaveAsTIF};
}
}  // namespace

void TurnOnSaveAs() {
    for (TMenuItem* entry : SaveAsEntries()) entry->SetEnabled(true);
}

void TurnOffSaveAs(const std::string& name) {
    std::string type;
    GetFileExtension(name, type);
    SaveAsEntries()[GetExtCode(type)]->SetEnabled(false);
}

void SetOpeningMenus(const std::string& name) {
    std::string type;
    GetFileExtension(name, type);
    frmImage->mnuEditUndo->SetEnabled(false);
    // Enabling all entries first undoes what the previous picture's type had disabled;
    // TurnOffSaveAs touches one entry alone.
    TurnOnSaveAs();
    TurnOffSaveAs(name);
    const int code = GetExtCode(type);
    frmImage->mnuEffectsFilterColors->SetEnabled(code == 1 || code == 3);
}
