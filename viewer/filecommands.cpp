// The image window's commands that take the picture out of it: Save, Save As, Copy,
// Wallpaper and Print.
#include "imaging/saveimage.h"
#include "imaging/targetnames.h"
#include "platform/imagelib/display/qimage.h"
#include "platform/win/clipboard.h"
#include "platform/win/profile.h"
#include "platform/win/wallpaper.h"
#include "printing/frmPrint.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "viewer/frmImage.h"

namespace {

void SaveAs(const std::string& extension, int quality) {
    if (PictureHeld()) SaveOver(extension, quality);
}

}  // namespace

void TfrmImage::mnuFileSaveClick(TObject*) {
    if (!PictureHeld()) return;
    if (CheckForExisting(ImageDesc.szFileName) != 0) return;
    // The changes count as saved only when the file was written.
    if (SaveImage(ImageDesc.szFileName, 97) == IL_OK) giEditFlag = 0;
}

void TfrmImage::mnuFileSaveAsBMPClick(TObject*) { SaveAs("BMP", 0); }
void TfrmImage::mnuSaveAsJPG100Click(TObject*) { SaveAs("JPG", 100); }
void TfrmImage::mnuSaveAsJPG90Click(TObject*) { SaveAs("JPG", 90); }
void TfrmImage::mnuSaveAsJPG80Click(TObject*) { SaveAs("JPG", 80); }
void TfrmImage::mnuSaveAsJPG70Click(TObject*) { SaveAs("JPG", 70); }
void TfrmImage::mnuSaveAsJPG60Click(TObject*) { SaveAs("JPG", 60); }
void TfrmImage::mnuFileSaveAsPCXClick(TObject*) { SaveAs("PCX", 0); }
void TfrmImage::mnuFileSaveAsTGAClick(TObject*) { SaveAs("TGA", 0); }
void TfrmImage::mnuFileSaveAsTIFClick(TObject*) { SaveAs("TIF", 0); }

void TfrmImage::mnuEditCopyClick(TObject*) {
    if (!PictureHeld()) return;
    if (!OpenClipboard(this)) {
        ErrorMessage("Couldn't open the clipboard.");
        return;
    }
    EmptyClipboard();
    // The picture's bitmap: a view of its own buffer, which the clipboard copies.
    const QImage bitmap = ImageAsQImage(&Image1);
    if (!SetClipboardData(CF_BITMAP, &bitmap)) {
        ErrorMessage("Couldn't copy to the clipboard.");
        CloseClipboard();
        return;
    }
    CloseClipboard();
    DoEvents();
}

void TfrmImage::mnuEffectsWallpaperClick(TObject*) {
    if (!PictureHeld()) return;
    std::string folder;
    if (!GetWindowsDirectory(folder)) {
        ErrorMessage("The Windows folder cannot be found or created, so the wallpaper cannot be written.");
        return;
    }
    const std::string path = folder + "\\zelk30.bmp";
    // A failed write was reported; the desktop keeps the wallpaper it has.
    if (SaveImage(path, 97) != IL_OK) return;
    WaitCursor();
    const bool set = SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, path, SPIF_UPDATEINIFILE);
    NormalCursor();
    if (!set)
        ErrorMessage("The desktop wallpaper could not be set: no desktop tool (gsettings, "
                     "plasma-apply-wallpaperimage, xfconf-query or feh) was found or it failed.");
}

void TfrmImage::mnuFilePrintClick(TObject*) {
    if (PictureHeld()) frmPrint->ShowModal();
}
