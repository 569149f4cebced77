#include "mediaplayer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/forms/drawnicon.h"
#include "platform/forms/form.h"
#include "platform/media/moviedecoder.h"
#include "platform/media/sound.h"
#include "platform/win/files.h"

namespace {

// Frames decoded ahead of the one on screen.
constexpr size_t kFramesAhead = 8;
// How often playback looks for a frame whose time has come.
constexpr int kPresentEveryMs = 3;

enum Button { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, kButtons };
const char* const kHints[kButtons] = {"Play", "Pause", "Stop", "Next", "Previous", "Step", "Back"};

// The button glyphs of the component library's media player, drawn on a 16 × 16 grid.
QPainterPath Glyph(int button) {
    QPainterPath path;
    auto triangle = [&path](qreal x0, qreal x1, bool right) {
        QPolygonF t;
        if (right) t << QPointF(x0, 3) << QPointF(x1, 8) << QPointF(x0, 13);
        else t << QPointF(x1, 3) << QPointF(x0, 8) << QPointF(x1, 13);
        path.addPolygon(t);
        path.closeSubpath();
    };
    switch (button) {
        case btPlay: triangle(4, 12, true); break;
        case btPause: path.addRect(4, 3, 3, 10); path.addRect(9, 3, 3, 10); break;
        case btStop: path.addRect(4, 4, 8, 8); break;
        case btNext: triangle(2, 7, true); triangle(7, 12, true); path.addRect(12, 3, 2, 10); break;
        case btPrev: path.addRect(2, 3, 2, 10); triangle(4, 9, false); triangle(9, 14, false); break;
        case btStep: path.addRect(3, 3, 2, 10); triangle(7, 13, true); break;
        case btBack: triangle(3, 9, false); path.addRect(11, 3, 2, 10); break;
    }
    return path;
}

QIcon GlyphIcon(int button) {
    return DrawnIcon([button](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Glyph(button), button == btPlay ? QColor(0, 128, 0) : QColor(0, 0, 0));
    });
}

std::string BareName(const std::string& path) {
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The movie's area of the display form: the frame on screen, scaled to the area's size.
// Frames that come faster than the screen shows them (an export steps through a movie at
// hundreds a second) are painted at most once per refresh of the screen, the last one
// always: a paint between two refreshes is never seen.
class MovieArea : public QWidget {
public:
    explicit MovieArea(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAccessibleName("Movie");
        paintLater_.setSingleShot(true);
        QObject::connect(&paintLater_, &QTimer::timeout, this, [this] { update(); });
    }
    void SetPicture(const QImage& picture) {
        picture_ = picture;
        const int refresh = RefreshMs();
        const qint64 since = painted_.isValid() ? painted_.elapsed() : refresh;
        if (since >= refresh) update();
        else if (!paintLater_.isActive()) paintLater_.start(static_cast<int>(refresh - since));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        painted_.start();
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture_);
    }

private:
    int RefreshMs() const {
        const double hertz = screen() ? screen()->refreshRate() : 0;
        return hertz >= 1 ? static_cast<int>(1000 / hertz) : 16;
    }

    QImage picture_;
    QElapsedTimer painted_;  // since the last paint
    QTimer paintLater_;      // paints the last picture once a refresh has passed
};

// One run of playback from a frame: a thread decodes the frames after it (and the sound)
// ahead into a short queue. Once the queue is full, the clock starts with the sound output,
// and the user-interface thread takes each frame when its time has come by that clock.
class MoviePlayback {
public:
    struct Frame {
        int index = -1;
        QImage picture;
    };

    MoviePlayback(MovieDecoder& decoder, int startFrame) : decoder_(decoder), startFrame_(startFrame) {
        OpenSound();
        // From the key frame before, so that the sound from the start on reaches the feed.
        QImage picture;
        started_ = decoder_.RestartAt(startFrame_, picture);
        if (started_) thread_ = std::thread([this] { Decode(); });
    }

    ~MoviePlayback() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        decoder_.SetSoundSink(nullptr);
    }

    // False when the start frame does not decode.
    bool Started() const { return started_; }

    // The last of the frames due by now, with the number of earlier due frames passed over.
    bool TakeDue(Frame& frame, int& passedOver) {
        passedOver = 0;
        if (!clock_.isValid() && !StartClock()) return false;
        const double seconds = (clock_.nsecsElapsed() - soundDelayNs_) * 1e-9;
        const int due = startFrame_ + static_cast<int>(std::floor(seconds * decoder_.FrameRate()));
        bool taken = false;
        {
            std::lock_guard lock(mutex_);
            while (!queue_.empty() && queue_.front().index <= due) {
                if (taken) ++passedOver;
                frame = std::move(queue_.front());
                queue_.pop_front();
                taken = true;
            }
        }
        wake_.notify_all();
        return taken;
    }

    // The decoding has ended and every frame has been taken.
    bool Finished() {
        std::lock_guard lock(mutex_);
        return ended_ && queue_.empty();
    }

private:
    void OpenSound() {
        if (!decoder_.HasSound()) return;
        output_ = MakeSoundOutput();
        if (!output_ || !output_->Open(decoder_.SoundRate(), decoder_.SoundChannels())) {
            output_.reset();  // the movie plays silently
            return;
        }
        feed_ = std::make_unique<SoundFeed>(startFrame_ / decoder_.FrameRate(), decoder_.SoundRate(),
                                            decoder_.SoundChannels());
        decoder_.SetSoundSink([feed = feed_.get()](double seconds, const float* samples, int frames) {
            feed->Add(seconds, samples, frames);
        });
    }

    // Starts the clock and the sound once the decoding is that far ahead (or done), so that
    // the output finds its first sound waiting; false until then.
    bool StartClock() {
        {
            std::lock_guard lock(mutex_);
            if (!ended_ && queue_.size() < kFramesAhead) return false;
        }
        if (output_ && output_->Start(feed_.get())) {
            soundDelayNs_ = output_->LatencyNs();
        } else if (feed_) {
            feed_->Discard();  // an output that fails stays silent
        }
        clock_.start();
        return true;
    }

    void Decode() {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || queue_.size() < kFramesAhead; });
                if (stop_) return;
            }
            Frame frame;
            const bool decoded = decoder_.NextFrame(frame.picture, frame.index);
            std::lock_guard lock(mutex_);
            if (!decoded) {
                ended_ = true;
                return;
            }
            queue_.push_back(std::move(frame));
        }
    }

    MovieDecoder& decoder_;
    const int startFrame_;
    bool started_ = false;
    QElapsedTimer clock_;
    qint64 soundDelayNs_ = 0;
    std::unique_ptr<SoundFeed> feed_;
    std::unique_ptr<SoundOutput> output_;  // stops before the feed goes
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Frame> queue_;
    bool stop_ = false;
    bool ended_ = false;
};

void TMediaPlayer::SetSoundOutputMaker(SoundOutputMaker maker) { ::SetSoundOutputMaker(std::move(maker)); }

TMediaPlayer::TMediaPlayer(QWidget* parent)
    : TControlOf<QWidget>(parent) {
    using Command = void (TMediaPlayer::*)();
    static const Command kCommands[kButtons] = {&TMediaPlayer::Play, &TMediaPlayer::Pause, &TMediaPlayer::Stop,
                                                &TMediaPlayer::Next, &TMediaPlayer::Previous, &TMediaPlayer::Step,
                                                &TMediaPlayer::Back};
    for (int b = 0; b < kButtons; ++b) {
        auto* button = new QPushButton(this);
        button->setIcon(GlyphIcon(b));
        button->setAccessibleName(kHints[b]);
        button->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(button, &QPushButton::clicked, this, [this, command = kCommands[b]] {
            try {
                (this->*command)();
            } catch (const std::exception& e) {
                Application->ShowException(e);
            }
        });
        buttons_.push_back(button);
    }
    setFocusProxy(buttons_[btPlay]);
    presenter_.setTimerType(Qt::PreciseTimer);
    presenter_.setInterval(kPresentEveryMs);
    QObject::connect(&presenter_, &QTimer::timeout, this, [this] { PresentDueFrames(); });
    SetBounds(0, 0, 197, 30);
    SetShowHint(true);
}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutButtons();
}

// The buttons share the bar's width, each framed like the component library's.
void TMediaPlayer::LayOutButtons() {
    const int count = static_cast<int>(buttons_.size());
    for (int b = 0; b < count; ++b) {
        const int left = width() * b / count, right = width() * (b + 1) / count;
        buttons_[b]->setGeometry(left, 0, right - left, height());
        buttons_[b]->setToolTip(ShowHint() ? kHints[b] : QString());
    }
}

void TMediaPlayer::Open() {
    Close();
    std::string hostPath;
    if (!win::ToHostPath(FileName, hostPath))
        throw EMCIDeviceError("Cannot play " + BareName(FileName) + ": its folder cannot be found.");
    std::string reason;
    std::unique_ptr<MovieDecoder> opened = MakeMovieDecoder(reason);
    if (!opened) throw EMCIDeviceError("Cannot play " + BareName(FileName) + ": " + reason + ".");
    if (!OpenWhileResponsive(*opened, hostPath, reason)) return;
    if (!reason.empty()) throw EMCIDeviceError("Cannot play " + BareName(FileName) + ": " + reason + ".");
    decoder_ = std::move(opened);
    QWidget* client = Display ? Display->ClientArea() : parentWidget();
    movieArea_ = new MovieArea(client);
    fullSize_ = std::make_unique<MovieArea>(nullptr);
    fullSize_->resize(decoder_->Width(), decoder_->Height());
    movieCanvas_ = std::make_unique<TCanvas>(fullSize_.get());
    FitDisplay(decoder_->Width(), decoder_->Height());
    movieArea_->show();
    mode_ = mpStopped;
    ShowFrame(0);
}

// The decoder opens on a thread of its own while this one processes waiting messages.
// False when the opening was abandoned.
bool TMediaPlayer::OpenWhileResponsive(MovieDecoder& decoder, const std::string& hostPath, std::string& reason) {
    std::atomic<bool> done{false};
    std::thread opener([&] {
        reason = decoder.Open(hostPath);
        done = true;
    });
    opening_ = true;
    closeRequested_ = false;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done || closeRequested_ || DisplayClosing()) loop.quit();
    });
    poll.start(10);
    loop.exec();  // also ends when the application does
    const bool abandoned = closeRequested_ || DisplayClosing() || !done;
    if (abandoned) decoder.RequestStop();
    opener.join();
    opening_ = false;
    return !abandoned;
}

bool TMediaPlayer::DisplayClosing() const { return Display && Display->ModalResult() != mrNone; }

void TMediaPlayer::Close() {
    if (opening_) closeRequested_ = true;
    EndPlayback();
    if (decoder_) decoder_->Close();
    delete movieArea_.data();
    movieCanvas_.reset();
    fullSize_.reset();
    shown_ = {0, 0, 0, 0};
    mode_ = mpNotReady;
    position_ = 0;
}

int TMediaPlayer::Length() const { return decoder_ ? decoder_->FrameCount() - 1 : -1; }

TRect TMediaPlayer::DisplayRect() const {
    return decoder_ ? TRect{0, 0, decoder_->Width(), decoder_->Height()} : TRect{0, 0, 0, 0};
}

void TMediaPlayer::FitDisplay(int maxWidth, int maxHeight) {
    if (!movieArea_) return;
    const int width = decoder_->Width(), height = decoder_->Height();
    const double scale = std::min({1.0, static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height});
    shown_ = {0, 0, std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale))};
    movieArea_->setGeometry(0, 0, shown_.Right, shown_.Bottom);
}

void TMediaPlayer::Play() {
    if (mode_ == mpNotReady || mode_ == mpPlaying) return;
    StartPlayback();
}

void TMediaPlayer::Pause() {
    if (mode_ == mpPlaying) {
        EndPlayback();
        mode_ = mpPaused;
    } else if (mode_ == mpPaused) {
        StartPlayback();
    }
}

void TMediaPlayer::Stop() {
    if (mode_ == mpNotReady) return;
    EndPlayback();
    mode_ = mpStopped;
}

void TMediaPlayer::Next() { SetPosition(Length()); }
void TMediaPlayer::Previous() { SetPosition(0); }
void TMediaPlayer::Step() { SetPosition(position_ + Frames); }
void TMediaPlayer::Back() { SetPosition(position_ - Frames); }

void TMediaPlayer::SetPosition(int frame) {
    if (mode_ == mpNotReady) return;
    EndPlayback();
    mode_ = mpStopped;
    ShowFrame(std::clamp(frame, 0, Length()));
}

void TMediaPlayer::ShowFrame(int frame) {
    QImage picture;
    if (!decoder_->SeekFrame(frame, picture)) return;  // a frame that fails to decode leaves the last one
    ShowPicture(picture);
    position_ = frame;
}

void TMediaPlayer::ShowPicture(const QImage& picture) {
    movieArea_->SetPicture(picture);
    fullSize_->SetPicture(picture);
}

void TMediaPlayer::StartPlayback() {
    playback_ = std::make_unique<MoviePlayback>(*decoder_, position_);
    if (!playback_->Started()) {
        playback_.reset();
        return;
    }
    dropped_ = 0;
    mode_ = mpPlaying;
    presenter_.start();
}

void TMediaPlayer::EndPlayback() {
    presenter_.stop();
    playback_.reset();
}

void TMediaPlayer::PresentDueFrames() {
    MoviePlayback::Frame frame;
    int passedOver = 0;
    if (playback_->TakeDue(frame, passedOver)) {
        dropped_ += passedOver;
        ShowPicture(frame.picture);
        position_ = frame.index;
    }
    if (playback_->Finished()) {
        EndPlayback();
        mode_ = mpStopped;
    }
}
