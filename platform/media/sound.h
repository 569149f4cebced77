// The sound of movie playback: where it goes (the desktop's audio output, unless a test
// records it) and the feed that places each sound at its time on its way there.
#pragma once
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Where the sound of playback goes: the desktop's audio output, unless a test records it.
// The output pulls interleaved float samples from the feed as it plays them.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // False when the output cannot play sound of this rate and channel count.
    virtual bool Open(int rate, int channels) = 0;
    // Starts pulling; false when the output fails.
    virtual bool Start(QIODevice* feed) = 0;
    // How long a sample takes from the feed until it is heard, in nanoseconds.
    virtual int64_t LatencyNs() const = 0;
};
using SoundOutputMaker = std::function<std::unique_ptr<SoundOutput>()>;

// A new output: the one a test set with SetSoundOutputMaker, else the desktop's from the
// movie module (nullptr when the module cannot be loaded).
std::unique_ptr<SoundOutput> MakeSoundOutput();
void SetSoundOutputMaker(SoundOutputMaker maker);

// The movie module's entry point for the desktop's output, by this name.
extern "C" SoundOutput* ZelkNewSoundOutput();

// The sound on its way to the output, placed by its time: the output's n-th sample frame
// plays at the start of playback + n / rate. Sound from before the start, or whose place
// the output has passed, is left out, and silence fills what has no sound. Samples come
// from the decoding thread; the output reads them on its own.
class SoundFeed : public QIODevice {
public:
    SoundFeed(double startSeconds, int rate, int channels)
        : start_(startSeconds), rate_(rate), channels_(channels), slack_(rate / 100) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);  // what is read is what is played
    }
    // Sound within 10 ms of the end of the sound before follows it without a break; sound
    // without a time follows it in any case.
    void Add(double seconds, const float* samples, int frames) {
        std::lock_guard lock(mutex_);
        if (discarding_) return;
        const int64_t end = std::max(queuedEnd_, played_);
        int64_t at = end;
        if (seconds >= 0) {
            const double timed = std::round((seconds - start_) * rate_);
            if (std::fabs(timed - static_cast<double>(end)) > slack_) at = static_cast<int64_t>(std::clamp(timed, -1e15, 1e15));
        }
        const int64_t skip = std::clamp<int64_t>(end - at, 0, frames);
        if (skip == frames) return;
        chunks_.push_back({at + skip, std::vector<float>(samples + skip * channels_, samples + int64_t{frames} * channels_)});
        queuedEnd_ = at + frames;
    }
    // Sound from now on is dropped: no output reads it.
    void Discard() {
        std::lock_guard lock(mutex_);
        discarding_ = true;
        chunks_.clear();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxBytes) override {
        const int64_t wanted = maxBytes / static_cast<qint64>(sizeof(float) * channels_);
        auto* out = reinterpret_cast<float*>(data);
        std::lock_guard lock(mutex_);
        for (int64_t done = 0; done < wanted;) {
            const int64_t position = played_ + done;
            while (!chunks_.empty() && chunks_.front().End(channels_) <= position) chunks_.pop_front();
            float* to = out + done * channels_;
            int64_t count = wanted - done;
            if (chunks_.empty() || chunks_.front().at > position) {
                if (!chunks_.empty()) count = std::min(count, chunks_.front().at - position);
                std::fill_n(to, count * channels_, 0.0f);
            } else {
                const Chunk& chunk = chunks_.front();
                count = std::min(count, chunk.End(channels_) - position);
                std::copy_n(chunk.samples.begin() + (position - chunk.at) * channels_, count * channels_, to);
            }
            done += count;
        }
        played_ += wanted;
        return wanted * channels_ * static_cast<qint64>(sizeof(float));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Chunk {
        int64_t at;  // the output's sample frame where it plays
        std::vector<float> samples;
        int64_t End(int channels) const { return at + static_cast<int64_t>(samples.size()) / channels; }
    };
    std::mutex mutex_;
    std::deque<Chunk> chunks_;
    int64_t played_ = 0;     // the sample frames the output has read
    int64_t queuedEnd_ = 0;  // where the last sound added ends
    bool discarding_ = false;
    const double start_;
    const int rate_;
    const int channels_;
    const double slack_;
};
