// The image window: one picture at full size, scrolled with the keys and the mouse wheel,
// and every command on it in its popup menu.
#pragma once
#include <functional>

#include "platform/forms/form.h"
#include "platform/forms/menus.h"
#include "platform/forms/timer.h"
#include "platform/win/dc.h"

class QMouseEvent;
class QWheelEvent;

class TfrmImage : public TForm {
public:
    TfrmImage();
    // Screen readers name the picture shown after its file.
    void NamePicture(const std::string& name);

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

    // The view beside the one-to-one display: F fits the whole picture into the window and
    // back, Ctrl+wheel zooms around the pointer. Painting alone changes; the picture, its
    // caption, the effects and every save work on the picture itself. Opening and every
    // scroll key return to one to one.
    bool Zoomed() const { return zoomed_; }
    double ZoomScale() const { return scale_; }
    void ResetView();

    // Space and Backspace open the next and the previous picture of the list the window was
    // opened from. The opener says whether a picture lies `step` places away (none set:
    // the keys do nothing); a step key that closed the window leaves its step here (0 for
    // any other way of closing).
    std::function<bool(int step)> HasNeighbour;
    int StepRequested = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Dragging with the left button pans the picture.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Shift+F10 opens the popup menu from the keyboard, as the menu key does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenus();
    void ConnectEvents();
    // One press of a scrolling key (arrows, Home, End, Page Up and Down, the last two by
    // the window's width with Ctrl); false when it changes nothing.
    bool ScrollStep(WORD key, TShiftState shift);
    void ShowScrolled();
    // The view keys and the step keys; true when the key was one of them.
    bool ViewKey(WORD key);
    bool StepKey(WORD key);
    // The way out by a key (Escape, or a step to the next picture): the question about
    // changes first; false, the window staying open, when the save it asked for failed.
    bool QuitByKey();
    // The scale at which the whole picture fits the window, never above one to one.
    double FitScale() const;
    // Zooms by `factor` (kept between the fit and 8 x) so that the picture point under
    // the client point `at` stays there.
    void ZoomAround(double factor, QPointF at);
    // Keeps the zoomed view on the picture: centred where the picture is smaller than
    // the window, inside it elsewhere.
    void ClampView();
    QSizeF ClientDeviceSize() const;

    HPALETTE hPalette_ = nullptr;
    bool painting_ = false;
    bool keyBusy_ = false;
    int wheelTurned_ = 0;  // wheel angle not yet scrolled, for wheels finer than a notch
    int zoomTurned_ = 0;   // the same for Ctrl+wheel
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    bool zoomed_ = false;
    double scale_ = 1.0;               // device pixels a picture pixel, while zoomed
    double viewX_ = 0, viewY_ = 0;     // the picture point at the client's corner, while zoomed
    QPoint dragFrom_;                  // where the left button went down, in client pixels
    double dragViewX_ = 0, dragViewY_ = 0;
};

// Whether the window holds a picture: false after a reduction lost it for want of memory,
// until the next opening. Commands on the picture do nothing then.
bool PictureHeld();

// The question about unsaved changes on closing; on Yes the picture is saved under its own
// name at quality 97. False when that save failed: the window then stays open with its
// changes, so that nothing the user made is lost.
bool AskToSaveChanges();
