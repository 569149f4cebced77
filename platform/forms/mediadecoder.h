// A movie file's pictures, by frame number, and its sound, decoded with FFmpeg.
//
// Frame n is the n-th picture that FFmpeg's decoder gives when it decodes the file from its
// start. The frame count is the number of pictures that really decode, not the header's
// claim, so a truncated file has its true length. Not thread-safe: one thread at a time.
#pragma once
extern "C" {
#include <libavutil/channel_layout.h>
}
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

class MovieDecoder {
public:
    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Opens a host file and counts its frames. Empty on success, else the reason in words.
    std::string Open(const std::string& hostPath);
    void Close();
    bool IsOpen() const { return format_ != nullptr; }

    int FrameCount() const { return frameCount_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    double FrameRate() const { return frameRate_; }

    // The sound's format, fixed when the movie opens: every sound frame is converted to it,
    // whatever rate and channels the frame itself has.
    bool HasSound() const { return audio_ != nullptr; }
    int SoundRate() const { return soundRate_; }
    int SoundChannels() const;
    // Receives the sound decoded along with the pictures by NextFrame: interleaved float
    // samples (frames × SoundChannels()) at SoundRate(), and the time of the first one in
    // seconds (negative when unknown).
    using SoundSink = std::function<void(double seconds, const float* samples, int frames)>;
    void SetSoundSink(SoundSink sink) { soundSink_ = std::move(sink); }

    // The picture of frame n (24-bit, B, G, R). Frames ahead in the same group of pictures
    // are reached by decoding on; others by a seek to the key frame before them. False
    // when n is out of range or the frame does not decode.
    bool SeekFrame(int n, QImage& picture);
    // As SeekFrame, always from the key frame before n, so that the sound from there on
    // reaches the sound sink.
    bool RestartAt(int n, QImage& picture);
    // The frame after the last one given; false at the end of the movie.
    bool NextFrame(QImage& picture, int& index);

private:
    struct VideoPacket {
        int64_t dts;
        bool key;
    };
    bool ScanPackets();
    int CountDecodableFrames();
    // Positions the decoder so that the next frame out is the key frame at or before n.
    bool SeekToKeyFrameBefore(int n);
    int KeyFrameAtOrBefore(int n) const;
    // The next picture in display order with its frame number; false at the end.
    bool DecodeNext(AVFrame* frame, int& index);
    bool FeedDecoder();
    void OpenSound();
    void DecodeSound(const AVPacket* packet);
    int ConvertSound(const AVFrame* frame);
    bool PrepareResampler(const AVFrame* frame);
    int IndexOf(const AVFrame* frame);
    bool SlotOf(int64_t ts, int64_t origin, int& slot) const;
    // Decodes on until frame n is in frame_; false when the decoding ends or passes it.
    bool DecodeUpTo(int n);
    // Converts a decoded picture to 24 bits and keeps it as the last picture given.
    bool ToPicture(const AVFrame* frame, int index, QImage& picture);
    bool MakeScaleTarget();
    bool ScaleTargetIntact() const;
    void ResetDecoding();

    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    int videoStream_ = -1;
    int audioStream_ = -1;
    SwsContext* scaler_ = nullptr;
    struct FreeAligned {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, FreeAligned> scaled_;  // the scaler's destination
    int scaledStride_ = 0;
    size_t scaledRoom_ = 0;  // its bytes before the canary
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* soundFrame_ = nullptr;
    std::vector<VideoPacket> packets_;  // the video packets with data, in decode order
    SwrContext* resampler_ = nullptr;
    struct SoundFormat {
        int format = -1;
        int rate = 0;
        AVChannelLayout layout{};
    };
    SoundFormat resamplerInput_;  // what the resampler converts from
    int soundRate_ = 0;           // and to
    AVChannelLayout soundLayout_{};
    std::vector<float> soundBuffer_;
    QImage picture_;        // the last picture given, and its frame number
    int pictureIndex_ = -1;
    SoundSink soundSink_;

    int frameCount_ = 0;
    int width_ = 0;
    int height_ = 0;
    double frameRate_ = 0;
    double ticksPerFrame_ = 1;  // stream time-base ticks per frame
    int64_t firstTimestamp_ = INT64_MIN;  // the timestamp of frame 0
    bool flushing_ = false;   // the file is read to its end; the decoder is being drained
    int lastIndex_ = -1;      // the frame number of the last picture given
    int nextIndex_ = 0;       // the frame number the next picture without a timestamp gets
};
