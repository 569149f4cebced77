// The movie decoder on FFmpeg: the module's implementation of MovieDecoder.
#pragma once
extern "C" {
#include <libavutil/channel_layout.h>
}
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "moviedecoder.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;
class PictureBuffers;

class FfmpegMovieDecoder final : public MovieDecoder {
public:
    FfmpegMovieDecoder() = default;
    ~FfmpegMovieDecoder() override;
    FfmpegMovieDecoder(const FfmpegMovieDecoder&) = delete;
    FfmpegMovieDecoder& operator=(const FfmpegMovieDecoder&) = delete;

    std::string Open(const std::string& hostPath) override;
    void RequestStop() override { stop_ = true; }
    void Close() override;
    bool IsOpen() const override { return format_ != nullptr; }
    int FrameCount() const override { return frameCount_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    double FrameRate() const override { return frameRate_; }
    int64_t PacketsDecoded() const override { return packetsDecoded_; }
    bool HasSound() const override { return audio_ != nullptr; }
    int SoundRate() const override { return soundRate_; }
    int SoundChannels() const override;
    void SetSoundSink(SoundSink sink) override { soundSink_ = std::move(sink); }
    bool SeekFrame(int n, QImage& picture) override;
    bool RestartAt(int n, QImage& picture) override;
    bool NextFrame(QImage& picture, int& index) override;

private:
    struct VideoPacket {
        int64_t dts;
        int slot;  // the frame slot of its timestamp
        bool key;
    };
    // A palette of an 8-bit movie, in effect from a packet on.
    struct Palette {
        int packet;
        std::vector<uint8_t> colours;
    };
    struct SoundFormat {
        int format = -1;
        int rate = 0;
        AVChannelLayout layout{};
    };

    std::string OpenStreams(const std::string& hostPath);
    void OpenSound();
    std::string ReadFrames();
    bool ScanPackets();
    void KeepPalette(int packet);
    void KeepPacket();
    void ReleaseKeptPackets();
    // The next kept video packet into packet_; false after the last.
    bool TakeKeptPacket();
    void NumberPackets();
    int CountFrames();
    int LastPictureOf(int firstPacket, int endPacket);
    // The last key packet whose slot is at or before frame n, and before packet `end`; -1
    // when there is none.
    int KeyPacketFor(int n) const;
    int LastKeyPacketBefore(int end) const;
    // Positions the decoder so that the next packet it gets is the key packet given.
    bool SeekToPacket(int packet);
    void ResetDecoding();
    // Decodes the next picture in display order into ahead_ (unless one waits there) and
    // makes it the current one in frame_; false at the end.
    bool DecodeAhead();
    void TakeAhead();
    bool DecodeNext();
    bool FeedDecoder();
    void AttachPalette(int packet);
    // Decodes on until frame_ holds the picture shown at frame n; false when the first
    // picture since the seek comes after n, or none decodes.
    bool DecodeUpTo(int n);
    int IndexOf(const AVFrame* frame);
    bool SlotOf(int64_t ts, int64_t origin, int& slot) const;
    void DecodeSound(const AVPacket* packet);
    int ConvertSound(const AVFrame* frame);
    bool PrepareResampler(const AVFrame* frame);
    // Converts the current picture to 24 bits and keeps it as the last picture given.
    bool ToPicture(QImage& picture);

    std::atomic<bool> stop_{false};
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    int videoStream_ = -1;
    int audioStream_ = -1;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;  // the current picture, frame lastIndex_
    AVFrame* ahead_ = nullptr;  // the picture after it, decoded ahead, frame aheadIndex_
    AVFrame* soundFrame_ = nullptr;
    std::vector<VideoPacket> packets_;  // the video packets with data, in decode order
    // The video packets as the scan read them, while they fit kMostKeptBytes: counting the
    // frames then decodes them from memory instead of reading the file a second time.
    struct FreePacket {
        void operator()(AVPacket* p) const;
    };
    std::vector<std::unique_ptr<AVPacket, FreePacket>> kept_;
    size_t keptBytes_ = 0;
    bool keeping_ = true;
    std::vector<Palette> palettes_;

    SwsContext* scaler_ = nullptr;
    std::shared_ptr<PictureBuffers> buffers_;  // the scaler's destinations, at the movie's size
    QImage picture_;         // the last picture given, and its frame number
    int pictureIndex_ = -1;

    SwrContext* resampler_ = nullptr;
    SoundFormat resamplerInput_;  // what the resampler converts from
    int soundRate_ = 0;           // and to
    AVChannelLayout soundLayout_{};
    std::vector<float> soundBuffer_;
    SoundSink soundSink_;

    int frameCount_ = 0;
    int width_ = 0;
    int height_ = 0;
    double frameRate_ = 0;
    double ticksPerFrame_ = 1;            // stream time-base ticks per frame
    int64_t firstTimestamp_ = INT64_MIN;  // the timestamp of frame 0
    int64_t packetsDecoded_ = 0;

    // The decoding since the last seek.
    bool flushing_ = false;     // the file is read to its end; the decoder is being drained
    int nextPacket_ = 0;        // the decode-order number of the next video packet read
    int feedEnd_ = INT32_MAX;   // the packet at which reading stops as at the file's end
    bool paletteGiven_ = false;
    int lastIndex_ = -1;   // the frame number of the current picture
    int aheadIndex_ = -1;  // of the picture decoded ahead; -1 when none waits
    int nextIndex_ = 0;    // the frame number the next picture without a timestamp gets
};
