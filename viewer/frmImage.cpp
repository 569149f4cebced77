#include "frmImage.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "imaging/saveimage.h"
#include "platform/imagelib/display/view.h"
#include "shell/common.h"
#include "shell/globals.h"

namespace {

constexpr int kScrollStep = 10;   // pixels per key press
constexpr int kStepsPerNotch = 3;  // key presses per notch of the mouse wheel

// Clears a re-entry guard on every way out of its handler.
class Guard {
public:
    explicit Guard(bool& flag) : flag_(flag) { flag_ = true; }
    ~Guard() { flag_ = false; }

private:
    bool& flag_;
};

}  // namespace

bool PictureHeld() { return MemoryFlags[0] && MemoryFlags[1]; }

bool AskToSaveChanges() {
    if (!PictureHeld()) return true;
    std::string question;
    MakeString(question, {"You've made changes to ", gszGraphicFile, ".  Do you want to save them?"});
    if (AskYesNo(question) != IDYES) return true;
    return SaveImage(ImageDesc.szFileName, 97) == IL_OK;
}

TfrmImage::TfrmImage() {
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    SetKeyPreview(true);
    timer1 = new TTimer();
    timer1->setParent(this);
    timer1->SetEnabled(false);
    timer1->SetInterval(5000);
    BuildMenus();
    ConnectEvents();
}

void TfrmImage::BuildMenus() {
    popup1 = new TPopupMenu();
    popup1->setParent(this);
    auto item = [](auto* parent, const char* caption) { return parent->Add(new TMenuItem(caption)); };

    mnuFile = item(popup1, "File ...");
    mnuFilePrint = item(mnuFile, "Print");
    mnuFileSave = item(mnuFile, "Save");
    mnuFileSaveAs = item(mnuFile, "Save As ...");
    mnuFileSaveAsBMP = item(mnuFileSaveAs, "BMP");
    mnuFileSaveAsJPG = item(mnuFileSaveAs, "JPG");
    mnuSaveAsJPG100 = item(mnuFileSaveAsJPG, "100%");
    mnuSaveAsJPG90 = item(mnuFileSaveAsJPG, "90%");
    mnuSaveAsJPG80 = item(mnuFileSaveAsJPG, "80%");
    mnuSaveAsJPG70 = item(mnuFileSaveAsJPG, "70%");
    mnuSaveAsJPG60 = item(mnuFileSaveAsJPG, "60%");
    mnuFileSaveAsPCX = item(mnuFileSaveAs, "PCX");
    mnuFileSaveAsTGA = item(mnuFileSaveAs, "TGA");
    mnuFileSaveAsTIF = item(mnuFileSaveAs, "TIF");
    mnuEdit = item(popup1, "Edit ...");
    mnuEditCopy = item(mnuEdit, "Copy");
    mnuEditUndo = item(mnuEdit, "Undo");
    mnuReduceColor = item(popup1, "Reduce Color ...");
    mnuReduce8BitColor = item(mnuReduceColor, "8 Bit Color");
    mnuReduceColorGrayscale = item(mnuReduceColor, "Grayscale");
    mnuEffects = item(popup1, "Effects ...");
    mnuEffectsBlur = item(mnuEffects, "Blur");
    mnuEffectsBrightness = item(mnuEffects, "Brightness");
    mnuEffectsContrast = item(mnuEffects, "Contrast");
    mnuEffectsFilterColors = item(mnuEffects, "Filter Colors");
    mnuEffectsFilterColorsBlue = item(mnuEffectsFilterColors, "Blue");
    mnuEffectsFilterColorsGreen = item(mnuEffectsFilterColors, "Green");
    mnuEffectsFilterColorsRed = item(mnuEffectsFilterColors, "Red");
    mnuEffectsFlip = item(mnuEffects, "Flip");
    mnuEffectsGammaCorrection = item(mnuEffects, "Gamma Correction");
    mnuEffectsHistogramBrightening = item(mnuEffects, "Histogram Brightening");
    mnuEffectsHistogramEqualization = item(mnuEffects, "Histogram Equalization");
    mnuEffectsKodalith = item(mnuEffects, "Kodalith");
    mnuEffectsMirror = item(mnuEffects, "Mirror");
    mnuEffectsNegative = item(mnuEffects, "Negative");
    mnuEffectsOutline = item(mnuEffects, "Outline");
    mnuEffectsPixellize = item(mnuEffects, "Pixellize");
    mnuEffectsRemoveNoise = item(mnuEffects, "Remove Noise");
    mnuEffectsResize = item(mnuEffects, "Resize");
    mnuEffectsRotate90 = item(mnuEffects, "Rotate 90");
    mnuEffectsSharpen = item(mnuEffects, "Sharpen");
    mnuEffectsSharpenSlightly = item(mnuEffects, "Sharpen Slightly");
    mnuEffectsWallpaper = item(mnuEffects, "Wallpaper");
    mnuEffectsWatercolors = item(mnuEffects, "Watercolors");
    mnuEditUndo->SetEnabled(false);
    SetPopupMenu(popup1);
}

void TfrmImage::ConnectEvents() {
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnDblClick = [this](TObject* s) { FormDblClick(s); };
    OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    timer1->OnTimer = [this](TObject* s) { timer1Timer(s); };

    const std::pair<TMenuItem*, void (TfrmImage::*)(TObject*)> handlers[] = {
        {mnuFilePrint, &TfrmImage::mnuFilePrintClick},
        {mnuFileSave, &TfrmImage::mnuFileSaveClick},
        {mnuFileSaveAsBMP, &TfrmImage::mnuFileSaveAsBMPClick},
        {mnuSaveAsJPG100, &TfrmImage::mnuSaveAsJPG100Click},
        {mnuSaveAsJPG90, &TfrmImage::mnuSaveAsJPG90Click},
        {mnuSaveAsJPG80, &TfrmImage::mnuSaveAsJPG80Click},
        {mnuSaveAsJPG70, &TfrmImage::mnuSaveAsJPG70Click},
        {mnuSaveAsJPG60, &TfrmImage::mnuSaveAsJPG60Click},
        {mnuFileSaveAsPCX, &TfrmImage::mnuFileSaveAsPCXClick},
        {mnuFileSaveAsTGA, &TfrmImage::mnuFileSaveAsTGAClick},
        {mnuFileSaveAsTIF, &TfrmImage::mnuFileSaveAsTIFClick},
        {mnuEditCopy, &TfrmImage::mnuEditCopyClick},
        {mnuEditUndo, &TfrmImage::mnuEditUndoClick},
        {mnuReduce8BitColor, &TfrmImage::mnuReduce8BitColorClick},
        {mnuReduceColorGrayscale, &TfrmImage::mnuReduceColorGrayscaleClick},
        {mnuEffectsBlur, &TfrmImage::mnuEffectsBlurClick},
        {mnuEffectsBrightness, &TfrmImage::mnuEffectsBrightnessClick},
        {mnuEffectsContrast, &TfrmImage::mnuEffectsContrastClick},
        {mnuEffectsFilterColorsBlue, &TfrmImage::mnuEffectsFilterColorsBlueClick},
        {mnuEffectsFilterColorsGreen, &TfrmImage::mnuEffectsFilterColorsGreenClick},
        {mnuEffectsFilterColorsRed, &TfrmImage::mnuEffectsFilterColorsRedClick},
        {mnuEffectsFlip, &TfrmImage::mnuEffectsFlipClick},
        {mnuEffectsGammaCorrection, &TfrmImage::mnuEffectsGammaCorrectionClick},
        {mnuEffectsHistogramBrightening, &TfrmImage::mnuEffectsHistogramBrighteningClick},
        {mnuEffectsHistogramEqualization, &TfrmImage::mnuEffectsHistogramEqualizationClick},
        {mnuEffectsKodalith, &TfrmImage::mnuEffectsKodalithClick},
        {mnuEffectsMirror, &TfrmImage::mnuEffectsMirrorClick},
        {mnuEffectsNegative, &TfrmImage::mnuEffectsNegativeClick},
        {mnuEffectsOutline, &TfrmImage::mnuEffectsOutlineClick},
        {mnuEffectsPixellize, &TfrmImage::mnuEffectsPixellizeClick},
        {mnuEffectsRemoveNoise, &TfrmImage::mnuEffectsRemoveNoiseClick},
        {mnuEffectsResize, &TfrmImage::mnuEffectsResizeClick},
        {mnuEffectsRotate90, &TfrmImage::mnuEffectsRotate90Click},
        {mnuEffectsSharpen, &TfrmImage::mnuEffectsSharpenClick},
        {mnuEffectsSharpenSlightly, &TfrmImage::mnuEffectsSharpenSlightlyClick},
        {mnuEffectsWallpaper, &TfrmImage::mnuEffectsWallpaperClick},
        {mnuEffectsWatercolors, &TfrmImage::mnuEffectsWatercolorsClick},
    };
    for (const auto& [menuItem, handler] : handlers)
        menuItem->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
}

void TfrmImage::SetPictureClientSize(int width, int height) {
    pictureWidth_ = width;
    pictureHeight_ = height;
    // Picture pixels are device pixels; the window is measured in the screen's units.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const int fitWidth = Screen->Width() - (Width() - ClientWidth());
    const int fitHeight = Screen->Height() - (Height() - ClientHeight());
    SetClientWidth(std::min(int(std::ceil(width / ratio)), std::max(fitWidth, 1)));
    SetClientHeight(std::min(int(std::ceil(height / ratio)), std::max(fitHeight, 1)));
}

void TfrmImage::FormPaint(TObject*) {
    if (painting_) return;
    Guard guard(painting_);
    if (!MemoryFlags[0]) return;  // no picture: the black background shows
    viewimageex(this, Canvas()->Handle(), &hPalette_, giLeft, giTop, &Image1, 0, 0, 2);
    if (hPalette_) {
        DeleteObject(hPalette_);
        hPalette_ = nullptr;
    }
}

void TfrmImage::FormKeyDown(TObject*, WORD& Key, TShiftState) {
    if (keyBusy_) return;
    Guard guard(keyBusy_);
    if (gcSlideShow) {
        gcQuitKey = 1;
        gcSlideShow = 0;
        SetModalResult(1);
        DoEvents();
        return;
    }
    if (Key == VK_ESCAPE) {
        if (giEditFlag > 0 && !AskToSaveChanges()) return;
        gcQuitKey = 1;
        SetModalResult(1);
        DoEvents();
        return;
    }
    if (giScrolling == 0) return;
    if (ScrollStep(Key)) ShowScrolled();
}

bool TfrmImage::ScrollStep(WORD key) {
    int& x = gScrolling[0];
    int& y = gScrolling[1];
    const int greatestX = gScrolling[2], greatestY = gScrolling[3];
    auto move = [](int& value, int by, int greatest) {
        if (value == (by < 0 ? 0 : greatest)) return false;
        value = std::clamp(value + by, 0, greatest);
        return true;
    };
    switch (key) {
        case VK_LEFT: return move(x, -kScrollStep, greatestX);
        case VK_RIGHT: return move(x, kScrollStep, greatestX);
        case VK_UP: return move(y, -kScrollStep, greatestY);
        case VK_DOWN: return move(y, kScrollStep, greatestY);
        case VK_HOME:
            if (x == 0 && y == 0) return false;
            x = y = 0;
            return true;
        default: return false;
    }
}

void TfrmImage::ShowScrolled() {
    giLeft = gScrolling[0];
    giTop = gScrolling[1];
    Repaint();
    DoEvents();
}

// The wheel scrolls as the arrow keys do: up and down, or left and right with Shift or a
// sideways wheel, three presses a notch.
void TfrmImage::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (keyBusy_ || gcSlideShow || giScrolling == 0) return;
    Guard guard(keyBusy_);
    QPoint delta = event->angleDelta();
    if (delta.x() == 0 && (event->modifiers() & Qt::ShiftModifier)) delta = QPoint(delta.y(), 0);
    const bool sideways = delta.x() != 0;
    wheelTurned_ += sideways ? delta.x() : delta.y();
    const int notches = wheelTurned_ / 120;
    wheelTurned_ %= 120;
    const WORD key = sideways ? (notches > 0 ? VK_LEFT : VK_RIGHT) : (notches > 0 ? VK_UP : VK_DOWN);
    bool moved = false;
    for (int step = 0; step < std::abs(notches) * kStepsPerNotch; ++step) moved = ScrollStep(key) || moved;
    if (moved) ShowScrolled();
}

void TfrmImage::keyPressEvent(QKeyEvent* event) {
    TForm::keyPressEvent(event);
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier && ModalResult() == mrNone)
        popup1->Popup(mapToGlobal(QPoint(0, 0)).x(), mapToGlobal(QPoint(0, 0)).y());
}

void TfrmImage::FormClose(TObject*, TCloseAction& Action) {
    if (gcQuitKey) return;
    if (gcSlideShow) {
        timer1->SetEnabled(false);
        return;
    }
    if (giEditFlag > 0 && !AskToSaveChanges()) Action = caNone;
}

void TfrmImage::FormDblClick(TObject*) {
    if (!gcQuitKey) SetModalResult(1);
}

void TfrmImage::timer1Timer(TObject*) {
    if (!gcSlideShow) return;
    SetModalResult(1);
    DoEvents();
}
