// The desktop's audio output, through Qt Multimedia; part of the movie module, so that Qt
// Multimedia and the sound libraries beneath it load with the first movie.
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include "sound.h"

namespace {

class DesktopSoundOutput : public SoundOutput {
public:
    ~DesktopSoundOutput() override {
        if (sink_) sink_->stop();
    }
    bool Open(int rate, int channels) override {
        device_ = QMediaDevices::defaultAudioOutput();
        format_.setSampleRate(rate);
        format_.setChannelCount(channels);
        format_.setSampleFormat(QAudioFormat::Float);
        return !device_.isNull() && device_.isFormatSupported(format_);
    }
    bool Start(QIODevice* feed) override {
        sink_ = std::make_unique<QAudioSink>(device_, format_);
        sink_->start(feed);
        if (sink_->error() == QAudio::NoError) return true;
        sink_.reset();
        return false;
    }
    // The output's buffer is always full (silence when no sound waits), so the sound is
    // heard that much later.
    int64_t LatencyNs() const override {
        return format_.durationForBytes(static_cast<qint32>(sink_->bufferSize())) * int64_t{1000};
    }

private:
    QAudioDevice device_;
    QAudioFormat format_;
    std::unique_ptr<QAudioSink> sink_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) SoundOutput* ZelkNewSoundOutput() {
    return new DesktopSoundOutput;
}
