#include "resizeimage.h"

#include "imaging/slots.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "viewer/effects.h"
#include "viewer/frmImage.h"
#include "viewer/viewgraphic.h"

const char* const kNoMemoryForOperation = "There is not enough free memory to perform this operation right now.";

bool RestoreSlot(Slot slot, const imgdes* source) {
    if (!AllocateSlot(slot, ImageWidth(source), ImageHeight(source), ImageBits(source))) return false;
    copyimage(source, &SlotImage(slot));
    return true;
}

void ResizeImage(int height, int width) {
    WaitCursor();
    // Image2 holds the picture to scale, so Image1 goes first: two pictures at a time.
    FreeImageMemory({kImage1, kEndOfSlots});
    if (!AllocateSlot(kImage1, width, height, ImageDesc.iBitsPerPixel)) {
        RestoreSlot(kImage1, &Image2);
        ImageDesc.iWidth = ImageWidth(&Image2);
        ImageDesc.iHeight = ImageHeight(&Image2);
        ErrorMessage(kNoMemoryForOperation);
        RepaintImage();
        return;
    }
    ImageDesc.iWidth = width;
    ImageDesc.iHeight = height;
    resize(&Image2, &Image1);
    FreeImageMemory({kImage2, kEndOfSlots});
    // Refused only when memory ran out between the two allocations of one size; the
    // window then shows the new picture, and the commands on it wait for the next opening.
    if (!AllocateSlot(kImage2, width, height, ImageDesc.iBitsPerPixel)) ErrorMessage(kNoMemoryForOperation);
    else BackupImage();
    giTop = 0;
    giLeft = 0;
    SizeImageForm();
    TurnOnSaveAs();
    TurnOffSaveAs(gszGraphicFile);
    RepaintImage();
    giEditFlag += 1;
    frmImage->SetCaption(gszGraphicFile + "(" + std::to_string(width) + " x " + std::to_string(height) + " x " +
                         std::to_string(ImageDesc.iBitsPerPixel) + ")");
    NormalCursor();
}
