#include "mediaplayer.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/forms/form.h"
#include "platform/forms/mediadecoder.h"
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
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Glyph(button), button == btPlay ? QColor(0, 128, 0) : QColor(0, 0, 0));
    return QIcon(pixmap);
}

std::string BareName(const std::string& path) {
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The movie's area of the display form: the frame on screen at the movie's own size.
class MovieArea : public QWidget {
public:
    explicit MovieArea(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAccessibleName("Movie");
    }
    void SetPicture(const QImage& picture) {
        picture_ = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, picture_);
    }

private:
    QImage picture_;
};

// The sound on its way to the audio output: samples come from the decoding thread and are
// read by the output; an output that reads faster than sound comes gets silence.
class SoundFeed : public QIODevice {
public:
    SoundFeed(double startSeconds, int rate, int channels)
        : start_(startSeconds), rate_(rate), channels_(channels) {
        open(QIODevice::ReadOnly);
    }
    // Sound before the start of playback is left out.
    void Add(double seconds, const float* samples, int frames) {
        int skip = seconds < 0 ? 0 : static_cast<int>(std::clamp((start_ - seconds) * rate_, 0.0, double(frames)));
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), samples + static_cast<size_t>(skip) * channels_,
                        samples + static_cast<size_t>(frames) * channels_);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxBytes) override {
        const size_t wanted = static_cast<size_t>(maxBytes) / sizeof(float);
        std::lock_guard lock(mutex_);
        const size_t given = std::min(wanted, samples_.size());
        auto* out = reinterpret_cast<float*>(data);
        std::copy_n(samples_.begin(), given, out);
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(given));
        std::fill(out + given, out + wanted, 0.0f);
        return static_cast<qint64>(wanted * sizeof(float));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::mutex mutex_;
    std::deque<float> samples_;
    double start_;
    int rate_;
    int channels_;
};

// One run of playback from a frame: a thread decodes the frames after it (and the sound)
// ahead into a short queue; the user-interface thread takes each frame when its time has
// come by the clock started with the run.
class MoviePlayback {
public:
    struct Frame {
        int index = -1;
        QImage picture;
    };

    MoviePlayback(MovieDecoder& decoder, int startFrame) : decoder_(decoder), startFrame_(startFrame) {
        StartSound();
        clock_.start();
        thread_ = std::thread([this] { Decode(); });
    }

    ~MoviePlayback() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        decoder_.SetSoundSink(nullptr);
        if (sink_) sink_->stop();
    }

    // The last of the frames due by now, with the number of earlier due frames passed over.
    bool TakeDue(Frame& frame, int& passedOver) {
        const double seconds = (clock_.nsecsElapsed() - soundDelayNs_) * 1e-9;
        const int due = startFrame_ + static_cast<int>(std::floor(seconds * decoder_.FrameRate()));
        bool taken = false;
        passedOver = 0;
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
    void StartSound() {
        if (!decoder_.HasSound()) return;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return;  // no audio output: the movie plays silently
        QAudioFormat format;
        format.setSampleRate(decoder_.SoundRate());
        format.setChannelCount(decoder_.SoundChannels());
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format)) return;
        feed_ = std::make_unique<SoundFeed>(startFrame_ / decoder_.FrameRate(), format.sampleRate(),
                                            format.channelCount());
        decoder_.SetSoundSink([feed = feed_.get()](double seconds, const float* samples, int frames) {
            feed->Add(seconds, samples, frames);
        });
        sink_ = std::make_unique<QAudioSink>(device, format);
        sink_->start(feed_.get());
        if (sink_->error() != QAudio::NoError) {  // an output that fails stays silent
            decoder_.SetSoundSink(nullptr);
            sink_.reset();
            return;
        }
        // The output's buffer is always full (silence when no sound waits), so the sound
        // is heard that much later: the pictures wait as long.
        soundDelayNs_ = format.durationForBytes(static_cast<qint32>(sink_->bufferSize())) * 1000;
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
    QElapsedTimer clock_;
    qint64 soundDelayNs_ = 0;
    std::unique_ptr<SoundFeed> feed_;
    std::unique_ptr<QAudioSink> sink_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Frame> queue_;
    bool stop_ = false;
    bool ended_ = false;
};

TMediaPlayer::TMediaPlayer(QWidget* parent)
    : TControlOf<QWidget>(parent), decoder_(std::make_unique<MovieDecoder>()) {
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
    std::string reason = "its folder cannot be found";
    if (win::ToHostPath(FileName, hostPath)) reason = decoder_->Open(hostPath);
    if (!reason.empty()) throw EMCIDeviceError("Cannot play " + BareName(FileName) + ": " + reason + ".");
    QWidget* client = Display ? Display->ClientArea() : parentWidget();
    movieArea_ = new MovieArea(client);
    movieArea_->setGeometry(0, 0, decoder_->Width(), decoder_->Height());
    movieArea_->show();
    mode_ = mpStopped;
    ShowFrame(0);
}

void TMediaPlayer::Close() {
    EndPlayback();
    decoder_->Close();
    delete movieArea_.data();
    mode_ = mpNotReady;
    position_ = 0;
}

int TMediaPlayer::Length() const { return decoder_->FrameCount() - 1; }

TRect TMediaPlayer::DisplayRect() const { return {0, 0, decoder_->Width(), decoder_->Height()}; }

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
    movieArea_->SetPicture(picture);
    position_ = frame;
}

void TMediaPlayer::StartPlayback() {
    QImage picture;
    // From the key frame before, so that the sound from here on comes along.
    if (!decoder_->RestartAt(position_, picture)) return;
    dropped_ = 0;
    mode_ = mpPlaying;
    playback_ = std::make_unique<MoviePlayback>(*decoder_, position_);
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
        movieArea_->SetPicture(frame.picture);
        position_ = frame.index;
    }
    if (playback_->Finished()) {
        EndPlayback();
        mode_ = mpStopped;
    }
}
