#include "slideshow.h"

#include <algorithm>

#include "imaging/graphictypes.h"
#include "imaging/loadgraphic.h"
#include "imaging/slots.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/windows.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "slideshow/frmBlack.h"
#include "viewer/frmImage.h"

namespace {

// Loads the chosen file gszGraphicFile into Image1 at the size it is shown at, with Image2
// of the same size and depth. False, with both slots empty, when the file is passed over:
// its header or picture cannot be read, memory cannot be had, or a fitted side is 0.
// notice: LoadGraphic's notice of the file.
bool LoadFittedPicture(std::string& notice) {
    std::string message;
    LoadGraphic(gszGraphicFile, gszGraphicFile, message, notice);
    if (!message.empty()) return false;
    const SlideFrame frame = FitToScreen(ImageDesc.iWidth, ImageDesc.iHeight, Screen->Width(), Screen->Height());
    // A picture that fits is shown as it was loaded.
    if (frame.width == ImageDesc.iWidth && frame.height == ImageDesc.iHeight) return true;
    const int bits = ImageDesc.iBitsPerPixel;
    BackupImage();  // Image2: the picture at its own size, the source of the scaling
    FreeImageMemory({kImage1, kEndOfSlots});
    if (frame.width <= 0 || frame.height <= 0 || !AllocateSlot(kImage1, frame.width, frame.height, bits)) {
        FreeImageMemory({kImage2, kEndOfSlots});
        return false;
    }
    ImageDesc.iWidth = frame.width;
    ImageDesc.iHeight = frame.height;
    resize(&Image2, &Image1);
    FreeImageMemory({kImage2, kEndOfSlots});
    if (!AllocateSlot(kImage2, frame.width, frame.height, bits)) {
        FreeImageMemory({kImage1, kEndOfSlots});
        return false;
    }
    return true;
}

// The image window made exactly the picture, without a border, centred on the screen.
void PlaceImageWindow() {
    const SlideFrame frame = FitToScreen(ImageDesc.iWidth, ImageDesc.iHeight, Screen->Width(), Screen->Height());
    frmImage->SetWidth(frame.width);
    frmImage->SetHeight(frame.height);
    frmImage->SetLeft(frame.left);
    giLeft = 0;
    giTop = 0;
    frmImage->SetTop(frame.top);
    frmImage->SetBorderStyle(bsNone);
}

// Screen readers name the show's borderless frame, and the picture in it, after the
// picture's file.
void NameSlide() {
    std::string bare;
    StripPath(gszGraphicFile, bare);
    frmImage->NamePicture(bare);
    frmImage->setAccessibleName(QString::fromStdString(bare));
}

// Shows the picture in Image1 until the timer, a double click or a key ends its turn.
void ShowSlide() {
    PlaceImageWindow();
    NameSlide();
    NormalCursor();
    frmImage->timer1->SetEnabled(true);
    frmImage->ShowModal();
    frmImage->timer1->SetEnabled(false);
    FreeImageMemory({kImage1, kImage2, kEndOfSlots});
}

// One pass over the chosen pictures, in list order; the number shown. The notice of a
// picture shown with a missing part is added to damaged, once.
int ShowChosenPictures(const SlideShowFiles& files, std::vector<std::string>& damaged) {
    int shown = 0;
    std::string type, notice;
    for (size_t i = 0; i < files.names.size() && gcSlideShow; ++i) {
        MakeFullPath(files.folder, files.names[i], gszGraphicFile);
        GetFileExtension(gszGraphicFile, type);
        if (StrCompare(type, "AVI") == 0) continue;
        if (gcPreviewFlag) {
            FreeImageMemory({kImage1, kImage2, kEndOfSlots});
            if (files.clearPreview) files.clearPreview();
            gcPreviewFlag = 0;
        }
        WaitCursor();
        if (!LoadFittedPicture(notice)) continue;
        if (!notice.empty() && std::find(damaged.begin(), damaged.end(), notice) == damaged.end())
            damaged.push_back(notice);
        ShowSlide();
        ++shown;
    }
    return shown;
}

}  // namespace

SlideFrame FitToScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight) {
    // 64-bit products: a header's absurd size cannot overflow them.
    int64_t w = width, h = height;
    for (;;) {
        if (screenWidth < w) {
            h = h * screenWidth / w;
            w = screenWidth;
        } else if (screenHeight < h) {
            w = w * screenHeight / h;
            h = screenHeight;
        } else {
            break;
        }
    }
    const auto fw = static_cast<int32_t>(w), fh = static_cast<int32_t>(h);
    return {std::max((screenWidth - fw) / 2, 0), std::max((screenHeight - fh) / 2, 0), fw, fh};
}

bool DoSlideShow(const SlideShowFiles& files, std::vector<std::string>* damaged) {
    std::vector<std::string> noticed;
    ShowCursor(false);
    // The image window's commands would act on the fitted picture: not offered in a show.
    TPopupMenu* popup = frmImage->PopupMenu();
    frmImage->SetPopupMenu(nullptr);
    bool anyShown = true;
    while (gcSlideShow) {
        if (ShowChosenPictures(files, noticed) == 0 && gcSlideShow) {
            // Nothing of the chosen could be shown: another pass would find nothing either.
            gcSlideShow = 0;
            anyShown = false;
        }
    }
    frmImage->SetPopupMenu(popup);
    frmImage->setAccessibleName(QString());  // named by its caption again
    FreeImageMemory({kImage1, kImage2, kEndOfSlots});
    NormalCursor();
    ShowCursor(true);
    frmImage->timer1->SetEnabled(false);
    gcQuitKey = 0;
    if (damaged) *damaged = noticed;
    return anyShown;
}

void StartSlideShow(const SlideShowFiles& files) {
    if (files.names.empty()) {
        ErrorMessage("You need to choose the files to have in the slideshow.");
        return;
    }
    frmBlack->Show();
    DoEvents();
    gcSlideShow = 1;
    std::vector<std::string> damaged;
    const bool anyShown = DoSlideShow(files, &damaged);
    frmBlack->Close();
    DoEvents();
    if (!anyShown) ErrorMessage("None of the chosen files could be shown.");
    if (!damaged.empty()) ErrorMessage("Pictures of the show were damaged: " + ListForMessage(damaged, " "));
}
