/*
 * Runs the image window's effects, undo, colour reductions and quarter turn on picture slots.
 * Image1 is the picture shown and Image2 its backup, which the one-step effects read from and Undo
 * copies back. The reductions build their result in a third slot, ImageEight, and then refill the
 * other two from it. giEditFlag counts the changes, and the commands do nothing unless both Image1
 * and Image2 are held.
 */
#include "effects.h"

#include "imaging/saveimage.h"
#include "imaging/slots.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "viewer/frmAmount.h"
#include "viewer/frmImage.h"
#include "viewer/resizeimage.h"

namespace {

// The two Reduce Color commands, after their question and depth check: the 8-bit copy made
// by `reduce` replaces the picture and its backup.
void ReplaceByReduction(int (*reduce)()) {
    // Here Image1 and Image2 are still allocated, so a failed reduction gives up just ImageEight.
    if (!reduce()) {
        ErrorMessage("Can't reduce the color on this image!");
        FreeImageMemory({kImageEight, kEndOfSlots});
        return;
    }
    // Both slots are freed before the 8-bit ones are allocated. From here a failed allocation
    // leaves no picture held, and the repaint shows the black background.
    FreeImageMemory({kImage1, kImage2, kEndOfSlots});
    if (!AllocateSlot(kImage1, ImageDesc.iWidth, ImageDesc.iHeight, 8)) {
        ErrorMessage(kNoMemoryForOperation);
        FreeImageMemory({kImageEight, kEndOfSlots});
        RepaintImage();
        return;
    }
    if (!AllocateSlot(kImage2, ImageDesc.iWidth, ImageDesc.iHeight, 8)) {
        ErrorMessage(kNoMemoryForOperation);
        FreeImageMemory({kImage1, kImageEight, kEndOfSlots});
        RepaintImage();
        return;
    }
    copyimage(&ImageEight, &Image1);
    copyimage(&ImageEight, &Image2);
    // Later allocations take their depth from here: a quarter turn after a reduction asks for an
    // 8-bit slot.
    ImageDesc.iBitsPerPixel = 8;
    FreeImageMemory({kImageEight, kEndOfSlots});
    giEditFlag += 1;
    giTop = 0;
    giLeft = 0;
    frmImage->Repaint();
    frmImage->mnuEditUndo->SetEnabled(true);
    DoEvents();
    NormalCursor();
}

}  // namespace

void RepaintImage() {
    frmImage->Repaint();
    DoEvents();
}

void PerformEffect(EffectId effect) {
    if (!PictureHeld()) return;
    WaitCursor();
    // The backup must come before the run, as the effect takes Image2 for its source.
    BackupImage();
    Effect(effect).run({&Image2, &Image1, 0, 0, FailedStep::kGoOn});
    RepaintImage();
    giEditFlag += 1;
    frmImage->mnuEditUndo->SetEnabled(true);
    NormalCursor();
}

void UndoEffect(int who) {
    if (!PictureHeld()) return;
    copyimage(&Image2, &Image1);
    // Undoing the sole change brings the count from 1 back to 0, so closing the window asks
    // nothing.
    giEditFlag -= 1;
    if (who == 0) frmImage->mnuEditUndo->SetEnabled(false);
    else frmAmount->cmdUndo->SetEnabled(false);
    RepaintImage();
}

void TfrmImage::mnuEffectsFlipClick(TObject*) { PerformEffect(kFlip); }
void TfrmImage::mnuEffectsMirrorClick(TObject*) { PerformEffect(kMirror); }
void TfrmImage::mnuEffectsNegativeClick(TObject*) { PerformEffect(kNegative); }
void TfrmImage::mnuEffectsRemoveNoiseClick(TObject*) { PerformEffect(kRemoveNoise); }
void TfrmImage::mnuEffectsSharpenClick(TObject*) { PerformEffect(kSharpen); }
void TfrmImage::mnuEffectsSharpenSlightlyClick(TObject*) { PerformEffect(kSharpenSlightly); }
void TfrmImage::mnuEffectsWatercolorsClick(TObject*) { PerformEffect(kWatercolors); }
void TfrmImage::mnuEffectsOutlineClick(TObject*) { PerformEffect(kOutline); }
void TfrmImage::mnuEffectsHistogramEqualizationClick(TObject*) { PerformEffect(kHistogramEqualization); }
void TfrmImage::mnuEffectsHistogramBrighteningClick(TObject*) { PerformEffect(kHistogramBrightening); }
void TfrmImage::mnuEditUndoClick(TObject*) { UndoEffect(0); }

void TfrmImage::mnuReduce8BitColorClick(TObject*) {
    if (!PictureHeld()) return;
    if (AskYesNo("Warning! This action cannot be undone.  Are you sure you want to do this?") != IDYES) return;
    WaitCursor();
    // A depth of 4 is refused here, while 8 and 24 go on to the reduction.
    if (ImageDesc.iBitsPerPixel < 8) {
        ErrorMessage("This action cannot be performed.  You are trying to reduce this image to 8 bits/pixel and this "
                     "picture's bits/pixel is " +
                     std::to_string(ImageDesc.iBitsPerPixel) + ".");
        return;
    }
    ReplaceByReduction(Reduce_24to8);
}

void TfrmImage::mnuReduceColorGrayscaleClick(TObject*) {
    if (!PictureHeld()) return;
    if (AskYesNo("Warning! This action cannot be undone.  Are you sure you want to do this?") != IDYES) return;
    WaitCursor();
    // An 8-bit picture passes this test, as it may still hold colours.
    if (ImageDesc.iBitsPerPixel <= 1) {
        ErrorMessage("This action cannot be performed.  You are trying to reduce this image to grayscale and this "
                     "picture is already there.");
        return;
    }
    ReplaceByReduction(ReduceToGray);
}

void TfrmImage::mnuEffectsRotate90Click(TObject*) {
    if (!PictureHeld()) return;
    // Without memory for the turned picture the turn is refused and the picture kept; the
    // backup is then its copy.
    FreeImageMemory({kImage2, kEndOfSlots});
    // Height and width change places: a picture of 640 × 480 needs a slot 480 wide and 640 high.
    if (!AllocateSlot(kImage2, ImageDesc.iHeight, ImageDesc.iWidth, ImageDesc.iBitsPerPixel)) {
        RestoreSlot(kImage2, &Image1);
        ErrorMessage(kNoMemoryForOperation);
        return;
    }
    rotate90(0, &Image1, &Image2);
    SwapInt(ImageDesc.iWidth, ImageDesc.iHeight);
    ResizeImage(ImageDesc.iHeight, ImageDesc.iWidth);
    // The turn wrote into Image2, so no earlier picture is left there for Undo to copy back.
    mnuEditUndo->SetEnabled(false);
}
