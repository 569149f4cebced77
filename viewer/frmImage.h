// The image window: one picture at full size, scrolled with the keys and the mouse wheel,
// and every command on it in its popup menu.
#pragma once
#include "platform/forms/form.h"
#include "platform/forms/menus.h"
#include "platform/forms/timer.h"
#include "platform/win/dc.h"

class QWheelEvent;

class TfrmImage : public TForm {
public:
    TfrmImage();

    TPopupMenu* popup1;
    TTimer* timer1;

    TMenuItem* mnuFile;
    TMenuItem* mnuFilePrint;
    TMenuItem* mnuFileSave;
    TMenuItem* mnuFileSaveAs;
    TMenuItem* mnuFileSaveAsBMP;
    TMenuItem* mnuFileSaveAsJPG;
    TMenuItem* mnuSaveAsJPG100;
    TMenuItem* mnuSaveAsJPG90;
    TMenuItem* mnuSaveAsJPG80;
    TMenuItem* mnuSaveAsJPG70;
    TMenuItem* mnuSaveAsJPG60;
    TMenuItem* mnuFileSaveAsPCX;
    TMenuItem* mnuFileSaveAsTGA;
    TMenuItem* mnuFileSaveAsTIF;
    TMenuItem* mnuEdit;
    TMenuItem* mnuEditCopy;
    TMenuItem* mnuEditUndo;
    TMenuItem* mnuReduceColor;
    TMenuItem* mnuReduce8BitColor;
    TMenuItem* mnuReduceColorGrayscale;
    TMenuItem* mnuEffects;
    TMenuItem* mnuEffectsBlur;
    TMenuItem* mnuEffectsBrightness;
    TMenuItem* mnuEffectsContrast;
    TMenuItem* mnuEffectsFilterColors;
    TMenuItem* mnuEffectsFilterColorsBlue;
    TMenuItem* mnuEffectsFilterColorsGreen;
    TMenuItem* mnuEffectsFilterColorsRed;
    TMenuItem* mnuEffectsFlip;
    TMenuItem* mnuEffectsGammaCorrection;
    TMenuItem* mnuEffectsHistogramBrightening;
    TMenuItem* mnuEffectsHistogramEqualization;
    TMenuItem* mnuEffectsKodalith;
    TMenuItem* mnuEffectsMirror;
    TMenuItem* mnuEffectsNegative;
    TMenuItem* mnuEffectsOutline;
    TMenuItem* mnuEffectsPixellize;
    TMenuItem* mnuEffectsRemoveNoise;
    TMenuItem* mnuEffectsResize;
    TMenuItem* mnuEffectsRotate90;
    TMenuItem* mnuEffectsSharpen;
    TMenuItem* mnuEffectsSharpenSlightly;
    TMenuItem* mnuEffectsWallpaper;
    TMenuItem* mnuEffectsWatercolors;

    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDblClick(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void FormPaint(TObject* Sender);
    void timer1Timer(TObject* Sender);

    // The one-step effects, undo, reductions and rotation (effects.cpp).
    void mnuEffectsFlipClick(TObject* Sender);
    void mnuEffectsMirrorClick(TObject* Sender);
    void mnuEffectsNegativeClick(TObject* Sender);
    void mnuEffectsRemoveNoiseClick(TObject* Sender);
    void mnuEffectsSharpenClick(TObject* Sender);
    void mnuEffectsSharpenSlightlyClick(TObject* Sender);
    void mnuEffectsWatercolorsClick(TObject* Sender);
    void mnuEffectsOutlineClick(TObject* Sender);
    void mnuEffectsHistogramEqualizationClick(TObject* Sender);
    void mnuEffectsHistogramBrighteningClick(TObject* Sender);
    void mnuEditUndoClick(TObject* Sender);
    void mnuReduce8BitColorClick(TObject* Sender);
    void mnuReduceColorGrayscaleClick(TObject* Sender);
    void mnuEffectsRotate90Click(TObject* Sender);
    // The amount effects (frmAmount.cpp) and Resize (frmResize.cpp).
    void mnuEffectsGammaCorrectionClick(TObject* Sender);
    void mnuEffectsBlurClick(TObject* Sender);
    void mnuEffectsBrightnessClick(TObject* Sender);
    void mnuEffectsContrastClick(TObject* Sender);
    void mnuEffectsKodalithClick(TObject* Sender);
    void mnuEffectsPixellizeClick(TObject* Sender);
    void mnuEffectsFilterColorsBlueClick(TObject* Sender);
    void mnuEffectsFilterColorsGreenClick(TObject* Sender);
    void mnuEffectsFilterColorsRedClick(TObject* Sender);
    void mnuEffectsResizeClick(TObject* Sender);
    // The file commands (filecommands.cpp).
    void mnuFilePrintClick(TObject* Sender);
    void mnuFileSaveClick(TObject* Sender);
    void mnuFileSaveAsBMPClick(TObject* Sender);
    void mnuSaveAsJPG100Click(TObject* Sender);
    void mnuSaveAsJPG90Click(TObject* Sender);
    void mnuSaveAsJPG80Click(TObject* Sender);
    void mnuSaveAsJPG70Click(TObject* Sender);
    void mnuSaveAsJPG60Click(TObject* Sender);
    void mnuFileSaveAsPCXClick(TObject* Sender);
    void mnuFileSaveAsTGAClick(TObject* Sender);
    void mnuFileSaveAsTIFClick(TObject* Sender);
    void mnuEditCopyClick(TObject* Sender);
    void mnuEffectsWallpaperClick(TObject* Sender);

    // The client size the picture asks for, in picture pixels. The real window is at most
    // the screen's size, so that a picture larger than the screen costs no backing store
    // of its own size; what lies beyond the screen is reached by scrolling all the same.
    void SetPictureClientSize(int width, int height);
    int PictureClientWidth() const { return pictureWidth_; }
    int PictureClientHeight() const { return pictureHeight_; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    // Shift+F10 opens the popup menu from the keyboard, as the menu key does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenus();
    void ConnectEvents();
    // One press of a scrolling key (arrows, Home); false when it changes nothing.
    bool ScrollStep(WORD key);
    void ShowScrolled();

    HPALETTE hPalette_ = nullptr;
    bool painting_ = false;
    bool keyBusy_ = false;
    int wheelTurned_ = 0;  // wheel angle not yet scrolled, for wheels finer than a notch
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
};

// Whether the window holds a picture: false after a reduction lost it for want of memory,
// until the next opening. Commands on the picture do nothing then.
bool PictureHeld();

// The question about unsaved changes on closing; on Yes the picture is saved under its own
// name at quality 97. False when that save failed: the window then stays open with its
// changes, so that nothing the user made is lost.
bool AskToSaveChanges();
