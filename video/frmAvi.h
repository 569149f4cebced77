// The AVI player window: plays the movie chosen in the browser, shows the frame number
// beside the button bar and saves the frame on screen, or every frame, as BMP or JPG files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/forms/form.h"
#include "platform/forms/mediaplayer.h"
#include "platform/forms/menus.h"
#include "platform/forms/stdctrls.h"
#include "platform/forms/timer.h"

class TfrmAvi : public TForm {
public:
    TfrmAvi();
    ~TfrmAvi() override;

    TMediaPlayer* media1;
    TLabel* lblFrame;
    std::unique_ptr<TPopupMenu> PopupMenu1;
    TMenuItem* mnuSaveFrameBMP;
    TMenuItem* mnuSaveAllFramesBMP;
    TMenuItem* mnuSaveThisFrameJPG;
    TMenuItem* mnuSaveAllFramesJPG;
    std::unique_ptr<TTimer> Timer1;

    void FormShow(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void FormClose(TObject* sender, TCloseAction& action);
    void Timer1Timer(TObject* sender);
    void mnuSaveFrameBMPClick(TObject* sender);
    void mnuSaveThisFrameJPGClick(TObject* sender);
    void mnuSaveAllFramesBMPClick(TObject* sender);
    void mnuSaveAllFramesJPGClick(TObject* sender);

private:
    void OpenMovie();
    void FitToScreen();
    bool SavingAllowed() const;
    void SaveThisFrame(const char* extension);
    void SaveAllFrames(const char* extension, int divisor, const char* question);
    void ExportFrames(const std::string& base, const char* extension);
};

// The movie's bare name up to its first point: the stem of its frame files.
void FrameFileBase(const std::string& moviePath, std::string& base);
// The disk space of a full export in K bytes: width × ((length + 1) × bytes per pixel) ×
// height ÷ divisor, in 64 bits, with 0, 1 or 3 bytes per pixel from the display's depth.
int64_t ExportEstimate(int32_t width, int32_t height, int32_t length, int32_t bitsPerPixel, int32_t divisor);
