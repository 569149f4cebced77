/*
 * Shows the picture in Image1 in a modal window and turns keys, wheel and mouse into scrolling,
 * zooming and closing. One to one, the paint handler draws from giLeft and giTop; zoomed, it uses
 * scale_ and the offsets viewX_ and viewY_, counted in picture pixels. Scrolling changes the first
 * two entries of gScrolling, bounded by the next two, and ShowScrolled copies them to giLeft and
 * giTop. The window closes through its modal result, and gcQuitKey tells FormClose to ask nothing.
 */
#include "frmImage.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "imaging/effecttable.h"
#include "imaging/saveimage.h"
#include "imaging/slots.h"
#include "platform/forms/accessibility.h"
#include "platform/imagelib/display/view.h"
#include "shell/common.h"
#include "shell/globals.h"

namespace {

constexpr int kScrollStep = 10;   // pixels per key press
// At 10 pixels a press, one notch scrolls 30 pixels.
constexpr int kStepsPerNotch = 3;  // key presses per notch of the mouse wheel
// Two notches double the scale and two back halve it.
constexpr double kZoomStep = 1.4142135623730951;  // one notch of Ctrl+wheel: the square root of 2
constexpr double kMostZoom = 8.0;

// Clears a re-entry guard on every way out of its handler.
class Guard {
public:
    // Handlers that call DoEvents can be entered again before they return. They test the flag
    // before making a Guard, because the destructor clears it without restoring an earlier value.
    explicit Guard(bool& flag) : flag_(flag) { flag_ = true; }
    ~Guard() { flag_ = false; }

private:
    bool& flag_;
};

}  // namespace

// Both slots count, since a picture without its backup could be neither changed by an effect nor
// restored.
bool PictureHeld() { return SlotHeld(kImage1) && SlotHeld(kImage2); }

// True means that closing may go on: there is no picture, the user declined to save, or the file
// was written. False comes from a failed save and keeps the window open, so the changes aren't
// lost.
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
    // The timer starts disabled, so no tick can close the window until a slide show enables it; it
    // then ticks every 5 seconds.
    timer1->SetEnabled(false);
    timer1->SetInterval(5000);
    AnnounceAsPicture(ClientArea());
    // The menus must exist before ConnectEvents, which copies the item pointers into its table.
    BuildMenus();
    ConnectEvents();
}

void TfrmImage::NamePicture(const std::string& name) { ClientArea()->setAccessibleName(QString::fromStdString(name)); }

// Entries appear in the order they are added here. Effect captions come from the effect table, so
// a caption is changed there, not here.
void TfrmImage::BuildMenus() {
    popup1 = new TPopupMenu();
    popup1->setParent(this);
    // The parent's type is left open because an entry hangs either from the popup menu or from
    // another entry.
    auto item = [](auto* parent, const char* caption) { return parent->Add(new TMenuItem(caption)); };
    auto effect = [](EffectId id) { return Effect(id).caption; };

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
    mnuReduce8BitColor = item(mnuReduceColor, effect(kReduce8Bit));
    mnuReduceColorGrayscale = item(mnuReduceColor, effect(kGrayscale));
    mnuEffects = item(popup1, "Effects ...");
    mnuEffectsBlur = item(mnuEffects, effect(kBlur));
    mnuEffectsBrightness = item(mnuEffects, effect(kBrightness));
    mnuEffectsContrast = item(mnuEffects, effect(kContrast));
    mnuEffectsFilterColors = item(mnuEffects, "Filter Colors");
    mnuEffectsFilterColorsBlue = item(mnuEffectsFilterColors, effect(kFilterBlue));
    mnuEffectsFilterColorsGreen = item(mnuEffectsFilterColors, effect(kFilterGreen));
    mnuEffectsFilterColorsRed = item(mnuEffectsFilterColors, effect(kFilterRed));
    mnuEffectsFlip = item(mnuEffects, effect(kFlip));
    mnuEffectsGammaCorrection = item(mnuEffects, effect(kGammaCorrection));
    mnuEffectsHistogramBrightening = item(mnuEffects, effect(kHistogramBrightening));
    mnuEffectsHistogramEqualization = item(mnuEffects, effect(kHistogramEqualization));
    mnuEffectsKodalith = item(mnuEffects, effect(kKodalith));
    mnuEffectsMirror = item(mnuEffects, effect(kMirror));
    mnuEffectsNegative = item(mnuEffects, effect(kNegative));
    mnuEffectsOutline = item(mnuEffects, effect(kOutline));
    mnuEffectsPixellize = item(mnuEffects, effect(kPixellize));
    mnuEffectsRemoveNoise = item(mnuEffects, effect(kRemoveNoise));
    mnuEffectsResize = item(mnuEffects, effect(kResize));
    mnuEffectsRotate90 = item(mnuEffects, effect(kRotate90));
    mnuEffectsSharpen = item(mnuEffects, effect(kSharpen));
    mnuEffectsSharpenSlightly = item(mnuEffects, effect(kSharpenSlightly));
    mnuEffectsWallpaper = item(mnuEffects, "Wallpaper");
    mnuEffectsWatercolors = item(mnuEffects, effect(kWatercolors));
    // Undo stays off until a command has made a change to take back.
    mnuEditUndo->SetEnabled(false);
    SetPopupMenu(popup1);
}

void TfrmImage::ConnectEvents() {
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnDblClick = [this](TObject* s) { FormDblClick(s); };
    OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    timer1->OnTimer = [this](TObject* s) { timer1Timer(s); };

    // A new menu entry needs a row here to do anything when clicked. Entries that just open a
    // submenu have none.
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
    // The lambda copies the member pointer, so it stays valid after the local table is gone.
    for (const auto& [menuItem, handler] : handlers)
        menuItem->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
}

void TfrmImage::SetPictureClientSize(int width, int height) {
    pictureWidth_ = width;
    pictureHeight_ = height;
    // Picture pixels are device pixels; the window is measured in the screen's units.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // At a ratio of 2 a picture 3000 pixels wide takes 1500 units.
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // The difference between outer and client size is the window's frame: a screen of 1920 with 16
    // units of frame leaves 1904 for the picture.
    const int fitWidth = Screen->Width() - (Width() - ClientWidth());
    const int fitHeight = Screen->Height() - (Height() - ClientHeight());
    // Rounding up keeps the last column: 1001 pixels at a ratio of 2 need 501 units, not 500. The
    // floor of 1 keeps the client area from vanishing on a very small screen.
    SetClientWidth(std::min(int(std::ceil(width / ratio)), std::max(fitWidth, 1)));
    SetClientHeight(std::min(int(std::ceil(height / ratio)), std::max(fitHeight, 1)));
}

void TfrmImage::FormPaint(TObject*) {
    // A paint that arrives while another is under way is dropped.
    if (painting_) return;
    Guard guard(painting_);
    if (!SlotHeld(kImage1)) return;  // no picture: the black background shows
    if (zoomed_) {
        viewimagescaled(Canvas()->Handle(), &Image1, viewX_, viewY_, scale_);
        return;
    }
    viewimageex(this, Canvas()->Handle(), &hPalette_, giLeft, giTop, &Image1, 0, 0, 2);
    // A palette handle left by the drawing call is released after each paint and cleared, so the
    // next paint can't delete it twice.
    if (hPalette_) {
        DeleteObject(hPalette_);
        hPalette_ = nullptr;
    }
}

void TfrmImage::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
    if (keyBusy_) return;
    Guard guard(keyBusy_);
    // During a slide show any key ends it, before its usual meaning is looked at. gcQuitKey is set
    // ahead of the modal result, so FormClose asks nothing.
    if (gcSlideShow) {
        gcQuitKey = 1;
        gcSlideShow = 0;
        SetModalResult(1);
        DoEvents();
        return;
    }
    if (Key == VK_ESCAPE) {
        QuitByKey();
        return;
    }
    if (ViewKey(Key) || StepKey(Key)) return;
    if (giScrolling == 0) return;
    const bool wasZoomed = zoomed_;
    zoomed_ = false;  // a scroll key returns to one to one
    // ScrollStep stands first so that it runs in either case. A view that was zoomed needs drawing
    // again even when the step moved nothing, as at an edge.
    if (ScrollStep(Key, Shift) || wasZoomed) ShowScrolled();
}

bool TfrmImage::ViewKey(WORD key) {
    // Letter keys arrive as their capital's code, so F works with or without Shift. It also takes
    // a view zoomed by the wheel back to one to one.
    if (key != 'F') return false;
    zoomed_ = !zoomed_;
    if (zoomed_) {
        // The scale comes first, because ClampView divides by it.
        scale_ = FitScale();
        ClampView();
    }
    Repaint();
    return true;
}

bool TfrmImage::StepKey(WORD key) {
    if (key != VK_SPACE && key != VK_BACK) return false;
    const int step = key == VK_SPACE ? 1 : -1;
    // The step is recorded after QuitByKey agrees, so a failed save leaves the window open with no
    // step pending. Both keys count as handled even where there is no neighbour.
    if (HasNeighbour && HasNeighbour(step) && QuitByKey()) StepRequested = step;
    return true;
}

bool TfrmImage::QuitByKey() {
    // The question must come before gcQuitKey is set; FormClose then sees the flag and doesn't ask
    // again.
    if (giEditFlag > 0 && !AskToSaveChanges()) return false;
    gcQuitKey = 1;
    SetModalResult(1);
    DoEvents();
    return true;
}

void TfrmImage::ResetView() {
    zoomed_ = false;
    scale_ = 1.0;
    // A step left from the last showing would otherwise still look requested.
    StepRequested = 0;
}

// Converts to device pixels, the unit of the picture: 800 units at a ratio of 1.5 are 1200 pixels.
QSizeF TfrmImage::ClientDeviceSize() const {
    const qreal ratio = devicePixelRatioF();
    return QSizeF(ClientWidth() * ratio, ClientHeight() * ratio);
}

double TfrmImage::FitScale() const {
    const QSizeF client = ClientDeviceSize();
    const int width = ImageWidth(&Image1), height = ImageHeight(&Image1);
    // An empty picture would divide by zero below.
    if (width <= 0 || height <= 0) return 1.0;
    // The tighter side decides, and a small picture isn't enlarged: 1600 × 900 in a client area of
    // 800 × 600 gives the least of 0.5, 0.67 and 1, so 0.5.
    return std::min({client.width() / width, client.height() / height, 1.0});
}

void TfrmImage::ClampView() {
    // The part of the picture that fits in the window, in picture pixels: 800 device pixels at
    // scale 0.5 show 1600.
    const QSizeF seen = ClientDeviceSize() / scale_;
    auto clamp = [](double& offset, double shown, int size) {
        // A picture smaller than the view is centred by a negative offset: 400 pixels where 1000
        // fit give -300. A larger one may move from 0 to the point where its far edge meets the
        // window's.
        offset = shown >= size ? (size - shown) / 2 : std::clamp(offset, 0.0, size - shown);
    };
    clamp(viewX_, seen.width(), ImageWidth(&Image1));
    clamp(viewY_, seen.height(), ImageHeight(&Image1));
}

// Keeps the picture point under the pointer in place. With viewX_ 100, the pointer at 200, ratio 1
// and scale 1, that point is 300; at scale 2 the offset becomes 300 - 100 = 200. ClampView may
// still shift it near an edge.
void TfrmImage::ZoomAround(double factor, QPointF at) {
    if (!zoomed_) {  // from one to one, where the window stands
        zoomed_ = true;
        scale_ = 1.0;
        viewX_ = giLeft;
        viewY_ = giTop;
    }
    const qreal ratio = devicePixelRatioF();
    const double pictureX = viewX_ + at.x() * ratio / scale_, pictureY = viewY_ + at.y() * ratio / scale_;
    // FitScale is at most 1, so the lower bound stays below kMostZoom, as std::clamp requires.
    scale_ = std::clamp(scale_ * factor, FitScale(), kMostZoom);
    viewX_ = pictureX - at.x() * ratio / scale_;
    viewY_ = pictureY - at.y() * ratio / scale_;
    ClampView();
    Repaint();
}

void TfrmImage::showEvent(QShowEvent* event) {
    // Spontaneous events come from the window system, as when a minimised window returns; the view
    // is kept then.
    if (!event->spontaneous()) ResetView();  // every opening starts one to one
    TForm::showEvent(event);
}

void TfrmImage::mousePressEvent(QMouseEvent* event) {
    TForm::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    dragFrom_ = event->position().toPoint();
    // The drag remembers where the view stood at the press, in the units of the current mode.
    // Moves are measured from there, so rounding doesn't add up along the way.
    dragViewX_ = zoomed_ ? viewX_ : gScrolling[0];
    dragViewY_ = zoomed_ ? viewY_ : gScrolling[1];
}

void TfrmImage::mouseMoveEvent(QMouseEvent* event) {
    TForm::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) || gcSlideShow || keyBusy_) return;
    const qreal ratio = devicePixelRatioF();
    // Pointer positions are in window units, so the distance is scaled to device pixels.
    const QPointF moved = (event->position() - QPointF(dragFrom_)) * ratio;
    if (zoomed_) {
        // The picture follows the pointer, so dragging right lowers the offset. At scale 2 a drag
        // of 100 device pixels shifts the view by 50 picture pixels.
        viewX_ = dragViewX_ - moved.x() / scale_;
        viewY_ = dragViewY_ - moved.y() / scale_;
        ClampView();
        Repaint();
        return;
    }
    if (giScrolling == 0) return;
    gScrolling[0] = std::clamp(int(std::lround(dragViewX_ - moved.x())), 0, gScrolling[2]);
    gScrolling[1] = std::clamp(int(std::lround(dragViewY_ - moved.y())), 0, gScrolling[3]);
    ShowScrolled();
}

// Changes the offsets without drawing and tells whether they moved, so the wheel can take several
// steps and the caller repaints once.
bool TfrmImage::ScrollStep(WORD key, TShiftState shift) {
    int& x = gScrolling[0];
    int& y = gScrolling[1];
    const int greatestX = gScrolling[2], greatestY = gScrolling[3];
    auto move = [](int& value, int by, int greatest) {
        // At the edge it was heading for, the offset can't move. Short of it the step is cut: from
        // 4, a step of -10 ends at 0 and still counts as a move.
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
        case VK_END:
            if (x == greatestX && y == greatestY) return false;
            x = greatestX, y = greatestY;
            return true;
        case VK_PRIOR:
        case VK_NEXT: {
            const QSizeF page = ClientDeviceSize();
            // A page is the client area in device pixels, its height by default or its width with
            // Ctrl.
            const int by = int(shift & ssCtrl ? page.width() : page.height()) * (key == VK_PRIOR ? -1 : 1);
            return shift & ssCtrl ? move(x, by, greatestX) : move(y, by, greatestY);
        }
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
    // Accepting the event keeps it from passing on to a parent widget.
    event->accept();
    if (keyBusy_ || gcSlideShow) return;
    if (event->modifiers() & Qt::ControlModifier) {
        Guard guard(keyBusy_);
        // Qt reports 120 for a usual notch, and fine wheels send less. The rest is carried over:
        // three turns of 50 make 150, which is one notch with 30 left.
        zoomTurned_ += event->angleDelta().y();
        const int notches = zoomTurned_ / 120;
        zoomTurned_ %= 120;
        // Notches multiply: 2 give a factor of 2, and -2 give 0.5.
        if (notches != 0) ZoomAround(std::pow(kZoomStep, notches), event->position());
        return;
    }
    if (giScrolling == 0) return;
    Guard guard(keyBusy_);
    const bool wasZoomed = zoomed_;
    zoomed_ = false;  // scrolling returns to one to one
    QPoint delta = event->angleDelta();
    // Shift turns an upright movement sideways; one that is already sideways is left as it is.
    if (delta.x() == 0 && (event->modifiers() & Qt::ShiftModifier)) delta = QPoint(delta.y(), 0);
    const bool sideways = delta.x() != 0;
    wheelTurned_ += sideways ? delta.x() : delta.y();
    const int notches = wheelTurned_ / 120;
    wheelTurned_ %= 120;
    // A positive turn goes up or left. With no whole notch the key chosen here doesn't matter,
    // since the loop below doesn't run.
    const WORD key = sideways ? (notches > 0 ? VK_LEFT : VK_RIGHT) : (notches > 0 ? VK_UP : VK_DOWN);
    bool moved = false;
    // ScrollStep stands before moved so that no step is skipped once one has moved. Two notches
    // make six steps, 60 pixels in all.
    for (int step = 0; step < std::abs(notches) * kStepsPerNotch; ++step) moved = ScrollStep(key, 0) || moved;
    if (moved || wasZoomed) ShowScrolled();
}

void TfrmImage::keyPressEvent(QKeyEvent* event) {
    TForm::keyPressEvent(event);
    // The base class handles the key first. If that has set a modal result, the window is closing
    // and no menu opens; otherwise Shift+F10 opens it at the upper left corner.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier && ModalResult() == mrNone)
        popup1->Popup(mapToGlobal(QPoint(0, 0)).x(), mapToGlobal(QPoint(0, 0)).y());
}

void TfrmImage::FormClose(TObject*, TCloseAction& Action) {
    // QuitByKey has already asked about changes, and a key that stops a slide show closes without
    // asking.
    if (gcQuitKey) return;
    if (gcSlideShow) {
        // Stopped here so that the timer doesn't tick on for a closed window.
        timer1->SetEnabled(false);
        return;
    }
    // caNone cancels the close, which happens when the wanted save failed.
    if (giEditFlag > 0 && !AskToSaveChanges()) Action = caNone;
}

void TfrmImage::FormDblClick(TObject*) {
    // gcQuitKey stays unset here, so FormClose still asks about unsaved changes.
    if (!gcQuitKey) SetModalResult(1);
}

void TfrmImage::timer1Timer(TObject*) {
    // A tick that was already waiting when a key ended the show is ignored.
    if (!gcSlideShow) return;
    // Unlike a key press, a tick closes the window without setting gcQuitKey or clearing
    // gcSlideShow.
    SetModalResult(1);
    DoEvents();
}
