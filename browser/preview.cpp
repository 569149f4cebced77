#include "preview.h"

#include <cstdint>

#include "browser/frmMain.h"
#include "imaging/graphictypes.h"
#include "imaging/loadgraphic.h"
#include "imaging/slots.h"
#include "platform/imagelib/display/view.h"
#include "platform/imagelib/imagelib.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "viewer/frmImage.h"
#include "viewer/viewgraphic.h"

namespace {

constexpr int kPreviewWidth = 200;
constexpr int kPreviewHeight = 150;

// The smallest DCT scale (1/2, 1/4, 1/8) at which the JPEG still covers the preview.
int JpegDenominator(int width, int height, int previewWidth, int previewHeight) {
    int denominator = 8;
    auto covers = [&](int d) {
        return (width + d - 1) / d >= previewWidth && (height + d - 1) / d >= previewHeight;
    };
    while (denominator > 1 && !covers(denominator)) denominator /= 2;
    return denominator;
}

// Decodes a JPEG into Image1 at the reduced scale that still covers the preview, which
// costs a fraction of the full decode; failures read as LoadGraphic words them.
void LoadJpegForPreview(const std::string& path, const GraphicSize& size, int previewWidth, int previewHeight,
                        std::string& message) {
    const int denominator = JpegDenominator(size.width, size.height, previewWidth, previewHeight);
    FreeImageMemory({kImage1, kImage2, kEndOfSlots});
    if (!AllocateSlot(kImage1, (size.width + denominator - 1) / denominator,
                      (size.height + denominator - 1) / denominator, size.bits)) {
        message = "Cannot allocate enough memory!";
        return;
    }
    const int rc = loadjpgscaled(path.c_str(), &Image1, denominator);
    if (rc != IL_OK) {
        FreeImageMemory({kImage1, kEndOfSlots});
        message = LoadMessage(rc, path);
        return;
    }
    message.clear();
}

// Scales Image1 into the preview. resize works between pictures of one depth; a palette
// picture going into the 24-bit preview (a TGA) is scaled at its own depth first and then
// takes its colours.
void ScaleIntoPreview() {
    if (ImageBits(&Image1) == ImageBits(&ImagePreview)) {
        resize(&Image1, &ImagePreview);
        return;
    }
    const int width = ImageWidth(&ImagePreview), height = ImageHeight(&ImagePreview);
    imgdes scaled {};
    if (allocimage(&scaled, width, height, ImageBits(&Image1)) != IL_OK) return;
    if (resize(&Image1, &scaled) == IL_OK) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) setpixelcolor(&ImagePreview, x, y, getpixelcolor(&scaled, x, y));
    }
    freeimage(&scaled);
}

// Draws the picture onto the panel's window from its top-left corner, over the bevels.
void DrawOnPanel(const imgdes* img) {
    TPanel* panel = frmMain->panelPreview;
    HDC dc = panel->GetDC();
    HPALETTE palette = nullptr;
    viewimageex(panel, dc, &palette, 0, 0, img, 0, 0, 1);
    if (palette) DeleteObject(palette);
    panel->ReleaseDC(dc);
}

}  // namespace

void SizePreview(int32_t width, int32_t height, int32_t& previewWidth, int32_t& previewHeight, int apply) {
    previewWidth = kPreviewWidth;
    // 64-bit products, so that no header's height can overflow; the results are those of
    // 32-bit arithmetic for every picture that can be allocated.
    int64_t ph = static_cast<int64_t>(height) * kPreviewWidth / width;
    if (ph > kPreviewHeight) {
        previewWidth = static_cast<int32_t>(kPreviewWidth * kPreviewHeight / ph);
        ph = kPreviewHeight;
    }
    previewHeight = static_cast<int32_t>(ph);
    if (apply) {
        frmMain->panelPreview->SetClientWidth(previewWidth);
        frmMain->panelPreview->SetClientHeight(previewHeight);
        DoEvents();
    }
}

void ShowPreview() {
    std::string type, message;
    GetChosenGraphicFile(type);
    if (StrCompare(type, "AVI") == 0) return;
    const bool readable = GetGraphicInfo(type, gszGraphicFile) == IL_OK;
    const GraphicSize size = GetInfoSize(type);
    if (!readable || size.width <= 0 || size.height <= 0) {
        // No size to fit: the load says in its own words why the file cannot be read.
        WaitCursor();
        LoadGraphic(gszGraphicFile, gszGraphicFile, message);
        FreeImageMemory({kImage1, kImage2, kEndOfSlots});
        if (!message.empty()) ErrorMessage(message);
        NormalCursor();
        return;
    }
    int32_t previewWidth = 0, previewHeight = 0;
    SizePreview(size.width, size.height, previewWidth, previewHeight, 1);
    FreeImageMemory({kImagePreview, kEndOfSlots});
    const int code = GetExtCode(type);
    if (allocimage(&ImagePreview, previewWidth, previewHeight, code == 3 ? 24 : size.bits) != IL_OK) {
        ErrorMessage("Can't allocate the memory for the preview.");
        return;
    }
    MarkSlotHeld(kImagePreview);
    WaitCursor();
    if (code == 1) LoadJpegForPreview(gszGraphicFile, size, previewWidth, previewHeight, message);
    else LoadGraphic(gszGraphicFile, gszGraphicFile, message);
    if (!message.empty()) {
        FreeImageMemory({kImagePreview, kEndOfSlots});
        ErrorMessage(message);
        return;
    }
    ScaleIntoPreview();
    ClearPreviewWindow();
    DrawOnPanel(&ImagePreview);
    frmMain->panelPreview->repaint();  // the window updates at once
    DoEvents();
    FreeImageMemory({kImagePreview, kImage1, kImage2, kEndOfSlots});
    NormalCursor();
    gcPreviewFlag = 1;
}

void ClearPreviewWindow() {
    // Two changes of size make the panel paint its plain background again.
    TPanel* panel = frmMain->panelPreview;
    panel->SetClientWidth(panel->ClientWidth() - 1);
    panel->SetClientWidth(panel->ClientWidth() + 1);
    DoEvents();
}

void TfrmMain::panelPreviewDblClick(TObject*) {
    if (!gcPreviewFlag) return;
    ClearPreviewWindow();
    gcPreviewFlag = 0;
    std::string name, message;
    StripPath(gszGraphicFile, name);
    LoadGraphic(gszGraphicFile, name, message);
    if (!message.empty()) {
        ErrorMessage(message);
        return;
    }
    SetupDisplay(name);
    ImageDesc.szFileName = name;
    // The backup is taken by the first command that needs it, as for any opening.
    // The menus of a new opening, as the file list's road gives them.
    SetOpeningMenus(name);
    giEditFlag = 0;
    giTop = 0;
    giLeft = 0;
    NormalCursor();
    frmImage->ShowModal();
    FreeImageMemory({kImage1, kImage2, kEndOfSlots});
    gcQuitKey = 0;
}
