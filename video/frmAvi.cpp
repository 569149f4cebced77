#include "frmAvi.h"

#include <QPalette>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win/windows.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "imaging/saveimage.h"
#include "video/framecapture.h"
#include "video/framewriters.h"

namespace {

const char* const kBmpQuestion =
    "This will create %ld files, take up approximately %sK bytes on your hard drive and probably take quite a "
    "while.  Are you sure you want to do this?";
const char* const kJpgQuestion =
    "This will create %ld files, could take up approximately %sK bytes on your hard drive and probably take quite "
    "a while.  Are you sure you want to do this?";

// The save commands and the export that they start must not run inside one another.
bool g_saving = false;

struct SavingGuard {
    SavingGuard() { g_saving = true; }
    ~SavingGuard() { g_saving = false; }
};

}  // namespace

void FrameFileBase(const std::string& moviePath, std::string& base) {
    StripPath(moviePath, base);
    base = base.substr(0, base.find('.'));
}

int64_t ExportEstimate(int32_t width, int32_t height, int32_t length, int32_t bitsPerPixel, int32_t divisor) {
    int64_t bytesPerPixel = bitsPerPixel / 8;
    if (bytesPerPixel > 1) bytesPerPixel = 3;
    return int64_t{width} * ((int64_t{length} + 1) * bytesPerPixel) * height / divisor;
}

TfrmAvi::TfrmAvi()
    : media1(new TMediaPlayer(ClientArea())),
      lblFrame(new TLabel(ClientArea())),
      PopupMenu1(std::make_unique<TPopupMenu>()),
      Timer1(std::make_unique<TTimer>()) {
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, QColor::fromRgb(clBlack));
    setPalette(black);
    SetBorderIcons(biSystemMenu);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);
    setAccessibleName("AVI Player");

    media1->SetBounds(6, 260, 197, 30);
    media1->SetShowHint(true);
    lblFrame->SetFont(19, true, clYellow);
    lblFrame->SetCaption("0");
    lblFrame->SetBounds(209, 260, 100, 24);  // room for the frame numbers of long movies
    lblFrame->setAccessibleDescription("Frame");  // its name is the frame number it shows

    mnuSaveFrameBMP = PopupMenu1->Add(new TMenuItem("Save This Frame (BMP)"));
    mnuSaveAllFramesBMP = PopupMenu1->Add(new TMenuItem("Save All Frames (BMP)"));
    mnuSaveThisFrameJPG = PopupMenu1->Add(new TMenuItem("Save This Frame (JPG)"));
    mnuSaveAllFramesJPG = PopupMenu1->Add(new TMenuItem("Save All Frames (JPG)"));
    mnuSaveFrameBMP->OnClick = [this](TObject* s) { mnuSaveFrameBMPClick(s); };
    mnuSaveAllFramesBMP->OnClick = [this](TObject* s) { mnuSaveAllFramesBMPClick(s); };
    mnuSaveThisFrameJPG->OnClick = [this](TObject* s) { mnuSaveThisFrameJPGClick(s); };
    mnuSaveAllFramesJPG->OnClick = [this](TObject* s) { mnuSaveAllFramesJPGClick(s); };
    SetPopupMenu(PopupMenu1.get());

    // The counter's timer runs while the window is shown (see Timer1Timer), so that the
    // program does not wake a hundred times a second while the player is closed.
    Timer1->SetInterval(10);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

    OnShow = [this](TObject* s) { FormShow(s); };
    OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
    OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
    SetActiveControl(media1);
}

TfrmAvi::~TfrmAvi() = default;

void TfrmAvi::FormShow(TObject*) {
    std::string name;
    StripPath(gszGraphicFile, name);
    SetCaption(std::string(kProductTitle) + " AVI Player: " + name);  // the movie's name while it opens
    Timer1->SetEnabled(true);
    // The movie opens once the window is on the screen: while a long movie opens, the
    // window shows and can be closed.
    QTimer::singleShot(0, this, [this] { OpenMovie(); });
}

void TfrmAvi::OpenMovie() {
    if (!Visible() || ModalResult() != mrNone) return;  // closed before the movie opened
    const std::string caption = Caption();
    try {
        media1->Open();
    } catch (const EMCIDeviceError& e) {
        // A movie that cannot be played: say so, and the player does not open.
        Hide();
        ErrorMessage(e.Message());
        SetModalResult(mrCancel);
        return;
    }
    if (media1->Mode() == mpNotReady) return;  // closed while the movie opened
    FitToScreen();
    DoEvents();

    media1->Frames = 1;
    media1->TimeFormat = tfFrames;
    char frames[64];
    std::snprintf(frames, sizeof frames, " (%ld frames)", static_cast<long>(media1->Length()) + 1);
    SetCaption(caption + frames);
    media1->Play();
}

// Sizes the window to the movie, with the bar and the counter below it, and centres it on
// the screen at that size (it was centred at its size before it had the movie). A movie
// too large for the screen's work area is shown scaled down to fit it, and the window is
// kept on the work area, so that all of it, buttons and counter with it, can be reached.
void TfrmAvi::FitToScreen() {
    const int workLeft = Screen->WorkAreaLeft(), workTop = Screen->WorkAreaTop();
    const int workWidth = Screen->WorkAreaWidth(), workHeight = Screen->WorkAreaHeight();
    const int extraWidth = 2 * giBorderWidth + 10;
    const int extraHeight = 2 * giBorderHeight + giTitleHeight + media1->Height() + 50;
    media1->FitDisplay(workWidth - extraWidth, workHeight - extraHeight);
    const TRect area = media1->ShownRect();
    SetWidth(area.Right + extraWidth);
    SetHeight(area.Bottom + extraHeight);
    if (media1->Width() + 20 > Width()) SetWidth(media1->Width() + 20);
    media1->SetBounds(6, area.Bottom + 20, media1->Width(), media1->Height());
    lblFrame->SetBounds(media1->Left() + media1->Width() + 6, media1->Top(), lblFrame->Width(), lblFrame->Height());
    PlaceOnScreen();
    SetLeft(std::max(workLeft, std::min(Left(), workLeft + workWidth - Width())));
    SetTop(std::max(workTop, std::min(Top(), workTop + workHeight - Height())));
}

void TfrmAvi::FormKeyDown(TObject*, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) SetModalResult(mrOk);
}

void TfrmAvi::FormClose(TObject*, TCloseAction&) { media1->Close(); }

// The counter is painted at once rather than by processing waiting messages here: a timer
// never fires inside its own handler, so a command started from messages processed here
// (an export from the popup menu) would stop the counter for as long as it runs.
// Once the window is hidden, by whatever way it closed, the timer stops itself.
void TfrmAvi::Timer1Timer(TObject*) {
    if (!Visible()) {
        Timer1->SetEnabled(false);
        return;
    }
    lblFrame->SetCaption(std::to_string(media1->Position()));
    lblFrame->repaint();
}

void TfrmAvi::mnuSaveFrameBMPClick(TObject*) { SaveThisFrame(".bmp"); }
void TfrmAvi::mnuSaveThisFrameJPGClick(TObject*) { SaveThisFrame(".jpg"); }
void TfrmAvi::mnuSaveAllFramesBMPClick(TObject*) { SaveAllFrames("bmp", 1000, kBmpQuestion); }
void TfrmAvi::mnuSaveAllFramesJPGClick(TObject*) { SaveAllFrames("jpg", 1800, kJpgQuestion); }

// The save commands do nothing while the movie plays, or before it has opened.
bool TfrmAvi::SavingAllowed() const {
    return !g_saving && media1->Mode() != mpPlaying && media1->Mode() != mpNotReady;
}

void TfrmAvi::SaveThisFrame(const char* extension) {
    if (!SavingAllowed()) return;
    SavingGuard guard;
    std::string name;
    FrameFileBase(gszGraphicFile, name);
    name += "_" + std::to_string(media1->Position()) + extension;
    SaveCanvasAsBMP(name, 1);
}

void TfrmAvi::SaveAllFrames(const char* extension, int divisor, const char* question) {
    if (!SavingAllowed()) return;
    SavingGuard guard;
    const TRect area = media1->DisplayRect();
    std::string estimate;
    SprintfDollar(estimate, ExportEstimate(area.Right, area.Bottom, media1->Length(), giBitsPerPixel, divisor));
    std::vector<char> text(std::strlen(question) + estimate.size() + 32);
    std::snprintf(text.data(), text.size(), question, static_cast<long>(media1->Length()) + 1, estimate.c_str());
    if (AskYesNo(text.data()) != IDYES) return;

    win::LongCommand command;
    if (!command.Began()) return;
    std::string base;
    FrameFileBase(gszGraphicFile, base);
    const int shown = media1->Position();
    WaitCursor();
    ExportFrames(base, extension);
    NormalCursor();
    InfoMessage("Saved all frames to disk!");
    DoEvents();
    media1->SetPosition(shown);
}

// Each frame is copied here from the window and made into its file by the frame writers
// while the next ones are decoded and copied. A frame that fails is reported, in frame
// order, and the export goes on.
void TfrmAvi::ExportFrames(const std::string& base, const char* extension) {
    const TRect area = media1->DisplayRect();
    // The frames share the capture's palette: the writers, declared after the capture, end
    // before it.
    FrameCapture capture;
    // The new frame files reach the disk together once the last is written.
    SyncNewFilesTogether together;
    // Per pixel, 4 bytes of bitmap, 3 of picture and 1 of its 8-bit copy.
    FrameWriters writers(size_t{8} * static_cast<size_t>(area.Right) * static_cast<size_t>(area.Bottom));
    const auto reportWritten = [&writers](bool all) {
        for (const FrameWriters::Written& frame : writers.TakeWritten(all)) {
            if (frame.failure) ErrorMessage(frame.failure);
            else ReportSaveFailure(frame.code, frame.fileName, frame.bitsPerPixel);
        }
    };
    for (int frame = 0; frame <= media1->Length(); ++frame) {
        media1->SetPosition(frame);
        if (capture.Copy(*writers.FreeFrame())) {
            writers.Write(base + "_" + std::to_string(frame) + "." + extension, 97);
            reportWritten(false);
        } else {
            // Reported after every frame before it.
            reportWritten(true);
            if (capture.Failure()) ErrorMessage(capture.Failure());
        }
        DoEvents();
    }
    reportWritten(true);
    if (!together.Finish()) ErrorMessage("The saved frames could not all be written to the disk.");
}
