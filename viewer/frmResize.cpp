/*
 * Builds a small modal dialog for a new picture size and runs the Resize command around it. The OK
 * handler closes the dialog with mrOk only once width and height are both above zero; otherwise it
 * reports the bad entry and leaves the dialog open. The two edit boxes carry the result: the
 * command reads their text again after the dialog closes and passes it to ResizeImage.
 */
#include "frmResize.h"

#include <cstdint>

#include "imaging/slots.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "viewer/dialogparts.h"
#include "viewer/frmImage.h"
#include "viewer/resizeimage.h"

TfrmResize::TfrmResize() {
    SetCaption("Resize Image");
    SetBorderStyle(bsSingle);
    SetBorderIcons(0);
    SetClientWidth(188);
    SetClientHeight(105);
    SetDialog(true);
    QWidget* client = ClientArea();
    Label1 = NewLabel(client, "Width", QRect(4, 16, 34, 13));
    Label2 = NewLabel(client, "Height", QRect(4, 44, 38, 13));
    cmdOK = NewButton(client, "OK", QRect(120, 8, 61, 25));
    cmdCancel = NewButton(client, "Cancel", QRect(120, 44, 61, 25));
    checkProportional = new TCheckBox(client);
    checkProportional->SetBounds(32, 80, 109, 13);
    checkProportional->SetCaption("Proportional");
    txtWidth = new TEdit(client);
    txtWidth->SetBounds(48, 12, 49, 21);
    txtHeight = new TEdit(client);
    txtHeight->SetBounds(48, 40, 49, 21);
    MakeBoldBlack(Label1);
    MakeBoldBlack(Label2);
    MakeBoldBlack(checkProportional);
    // Labels size themselves to their text, which the bold font here makes wider.
    Label1->adjustSize();
    Label2->adjustSize();
    Label1->SetFocusControl(txtWidth);
    Label2->SetFocusControl(txtHeight);
    setTabOrder(txtWidth, txtHeight);
    setTabOrder(txtHeight, checkProportional);
    setTabOrder(checkProportional, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    SetActiveControl(txtWidth);

    cmdOK->OnClick = [this](TObject* s) { cmdOKClick(s); };
    cmdCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    // Escape presses the dialog's cancel button.
    OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key == VK_ESCAPE) cmdCancel->click();
    };
}

void TfrmResize::cmdOKClick(TObject*) {
    const int width = WholeNumber(txtWidth->Text());
    if (width <= 0) {
        ErrorMessage("An invalid width was entered!");
        return;
    }
    int height;
    // When checked, the typed height is ignored. A 640 x 480 picture at width 320 gets 480 * 320 /
    // 640 = 240. The division drops the fraction, so a 1000 x 3 picture at width 100 gives 0 and
    // is refused below.
    if (checkProportional->Checked()) {
        // In 64 bits, so that a wide entry cannot overflow; a height beyond 32 bits is
        // refused later for want of memory.
        const int64_t worked = int64_t(ImageDesc.iHeight) * width / (ImageDesc.iWidth > 0 ? ImageDesc.iWidth : 1);
        height = worked > INT32_MAX ? INT32_MAX : int(worked);
        // Written back because the Resize command takes the height from this box, not from the
        // local variable.
        txtHeight->SetText(std::to_string(height));
    } else {
        height = WholeNumber(txtHeight->Text());
    }
    if (height <= 0) {
        ErrorMessage("An invalid height was entered!");
        return;
    }
    SetModalResult(mrOk);
}

void TfrmImage::mnuEffectsResizeClick(TObject*) {
    if (!PictureHeld()) return;
    if (frmResize->ShowModal() == mrCancel) return;
    // ResizeImage frees Image1 and scales from Image2, so the backup has to be taken first.
    BackupImage();
    ResizeImage(WholeNumber(frmResize->txtHeight->Text()), WholeNumber(frmResize->txtWidth->Text()));
    mnuEditUndo->SetEnabled(true);
}
