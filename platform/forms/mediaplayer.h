// The media player component: a bar of seven buttons (Play, Pause, Stop, Next, Prev, Step,
// Back) that plays a movie file in the client area of its display form.
//
// Positions and lengths are frame numbers: the length is the number of the last frame that
// decodes, so a movie of 150 frames has the positions 0 to 149 and the length 149. Seeking
// is frame-exact and done before the call returns; Play returns at once while a thread
// decodes ahead and the form's own event loop shows each frame at its time. The buttons
// are always enabled and do what the calls of the same names do; a movie that has played
// to its end stays there (no automatic rewind). The sound plays through the desktop's
// audio output, or not at all where there is none.
#pragma once
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>
#include <string>

#include "platform/forms/application.h"
#include "platform/forms/controls.h"

class TForm;
class QPushButton;
class MoviePlayback;
class MovieDecoder;
class MovieArea;

// The device's failure to open a file, as the component library raises it.
class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
};

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
enum TMPTimeFormats { tfFrames };

struct TRect {
    int Left, Top, Right, Bottom;
};

class TMediaPlayer : public TControlOf<QWidget> {
public:
    explicit TMediaPlayer(QWidget* parent);
    ~TMediaPlayer() override;

    std::string FileName;        // a Windows path
    TForm* Display = nullptr;    // the form whose client area shows the movie
    TMPTimeFormats TimeFormat = tfFrames;
    int Frames = 1;              // the frames that Step and Back move

    // Opens FileName and shows its first frame; raises EMCIDeviceError naming the file and
    // the reason when it is not a movie that can be decoded.
    void Open();
    void Close();
    void Play();
    // Pauses a playing movie; resumes a paused one.
    void Pause();
    void Stop();
    void Next();      // to the last frame
    void Previous();  // to the first frame
    void Step();
    void Back();

    TMPModes Mode() const { return mode_; }
    int Length() const;
    int Position() const { return position_; }
    void SetPosition(int frame);
    // The movie's area in the display's client area: from 0, 0 to the movie's size.
    TRect DisplayRect() const;
    // Frames that playback passed over because their time had gone (benchmarks).
    int DroppedFrames() const { return dropped_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void StartPlayback();
    void EndPlayback();
    // Shows the frames whose time has come; ends playback after the last one.
    void PresentDueFrames();
    void ShowFrame(int frame);
    void LayOutButtons();

    std::unique_ptr<MovieDecoder> decoder_;
    std::unique_ptr<MoviePlayback> playback_;
    QPointer<MovieArea> movieArea_;  // a child of the display, which may go first
    QTimer presenter_;  // shows each frame at its time while playing
    std::vector<QPushButton*> buttons_;
    TMPModes mode_ = mpNotReady;
    int position_ = 0;
    int dropped_ = 0;
};
