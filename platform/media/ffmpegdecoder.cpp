#include "ffmpegdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Pictures larger than this are refused before anything is allocated for them.
constexpr int kMaxSide = 16384;
// More frames than this are refused, and a timestamp further than this many frames from the
// first is taken for damage (at 30 frames a second, 38 hours).
constexpr int kMaxFrames = 1 << 22;
// Palette changes kept beyond the first palette (each is 1 KB).
constexpr size_t kMaxPalettes = 4096;
// The most packet data the scan keeps for counting the frames from memory.
constexpr size_t kMostKeptBytes = size_t{32} << 20;

// libswscale writes whole SIMD blocks, past the end of a row and of the picture: its
// destination has rows of a multiple of this many bytes and as many again at its end...
constexpr int kScaleAlign = 64;
// ...and after those a canary, which shows on every frame that no write went further.
constexpr size_t kCanaryBytes = 64;
constexpr uint8_t kCanary = 0xA5;

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Opens a decoder for a stream; nullptr when there is none or it does not open.
AVCodecContext* OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

// FFmpeg asks this while it reads a file: true ends the read.
int StopRequested(void* stop) { return static_cast<const std::atomic<bool>*>(stop)->load(); }

}  // namespace

// The scaler's destinations at one picture size: aligned rows, room after the last one,
// and a canary after that room, which shows on every frame that no write went further. A
// picture given out is a view of its buffer, which comes back here when the picture's last
// copy is gone, on whatever thread that is, so that a frame costs neither a fresh buffer
// nor a copy. The buffers outlive the decoder while its pictures live.
class PictureBuffers : public std::enable_shared_from_this<PictureBuffers> {
public:
    PictureBuffers(int width, int height)
        : width_(width),
          height_(height),
          stride_(FFALIGN(width * 4, kScaleAlign)),
          room_(static_cast<size_t>(stride_) * height + kScaleAlign) {}
    ~PictureBuffers() {
        for (uint8_t* buffer : free_) av_free(buffer);
    }

    int Stride() const { return stride_; }

    // A buffer for the next picture; nullptr when there is no memory for one.
    uint8_t* Take() {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                uint8_t* buffer = free_.back();
                free_.pop_back();
                return buffer;
            }
        }
        auto* buffer = static_cast<uint8_t*>(av_malloc(room_ + kCanaryBytes));
        if (buffer) std::memset(buffer + room_, kCanary, kCanaryBytes);
        return buffer;
    }
    // Takes a buffer back; beyond a few kept for the next pictures, it is released.
    void Give(uint8_t* buffer) {
        {
            std::lock_guard lock(mutex_);
            if (free_.size() < kKeptFree) {
                free_.push_back(buffer);
                return;
            }
        }
        av_free(buffer);
    }
    bool Intact(const uint8_t* buffer) const {
        const uint8_t* canary = buffer + room_;
        return std::all_of(canary, canary + kCanaryBytes, [](uint8_t b) { return b == kCanary; });
    }
    // The picture that a filled buffer holds; the buffer comes back when it is gone.
    QImage Picture(uint8_t* buffer) {
        auto* loan = new Loan{shared_from_this(), buffer};
        return QImage(buffer, width_, height_, stride_, QImage::Format_RGB32, &GiveBack, loan);
    }

private:
    // Buffers kept free for the next pictures: pictures come and go one at a time, so a
    // few serve, and no more memory stays held once the pictures are gone.
    static constexpr size_t kKeptFree = 2;
    struct Loan {
        std::shared_ptr<PictureBuffers> buffers;
        uint8_t* buffer;
    };
    static void GiveBack(void* info) {
        auto* loan = static_cast<Loan*>(info);
        loan->buffers->Give(loan->buffer);
        delete loan;
    }

    const int width_, height_, stride_;
    const size_t room_;  // each buffer's bytes before its canary
    std::mutex mutex_;
    std::vector<uint8_t*> free_;
};

void FfmpegMovieDecoder::FreePacket::operator()(AVPacket* p) const { av_packet_free(&p); }

FfmpegMovieDecoder::~FfmpegMovieDecoder() { Close(); }

void FfmpegMovieDecoder::Close() {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    buffers_.reset();
    swr_free(&resampler_);
    av_channel_layout_uninit(&resamplerInput_.layout);
    av_channel_layout_uninit(&soundLayout_);
    soundRate_ = 0;
    av_frame_free(&frame_);
    av_frame_free(&ahead_);
    av_frame_free(&soundFrame_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    avformat_close_input(&format_);
    packets_.clear();
    palettes_.clear();
    ReleaseKeptPackets();
    videoStream_ = audioStream_ = -1;
    frameCount_ = width_ = height_ = 0;
    frameRate_ = 0;
    firstTimestamp_ = INT64_MIN;
    packetsDecoded_ = 0;
    picture_ = QImage();
    pictureIndex_ = -1;
    ResetDecoding();
}

void FfmpegMovieDecoder::ResetDecoding() {
    flushing_ = false;
    nextPacket_ = 0;
    feedEnd_ = INT32_MAX;
    paletteGiven_ = false;
    lastIndex_ = -1;
    aheadIndex_ = -1;
    if (ahead_) av_frame_unref(ahead_);
    nextIndex_ = 0;
}

int FfmpegMovieDecoder::SoundChannels() const { return soundLayout_.nb_channels; }

std::string FfmpegMovieDecoder::Open(const std::string& hostPath) {
    Close();
    std::string reason = OpenStreams(hostPath);
    if (reason.empty()) reason = ReadFrames();
    if (stop_) reason = "its opening was stopped";
    if (!reason.empty()) Close();
    return reason;
}

// The file, its picture stream and decoder, its size and rate, and its sound.
std::string FfmpegMovieDecoder::OpenStreams(const std::string& hostPath) {
    av_log_set_level(AV_LOG_QUIET);
    format_ = avformat_alloc_context();
    if (!format_) return "there is not enough memory";
    format_->interrupt_callback = {StopRequested, &stop_};
    if (int rc = avformat_open_input(&format_, hostPath.c_str(), nullptr, nullptr); rc < 0)
        return "it cannot be read as a movie (" + ErrorText(rc) + ")";
    if (int rc = avformat_find_stream_info(format_, nullptr); rc < 0)
        return "its streams cannot be read (" + ErrorText(rc) + ")";
    videoStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoStream_ < 0) return "it holds no pictures";
    AVStream* stream = format_->streams[videoStream_];
    video_ = OpenDecoder(stream);
    if (!video_) {
        const AVCodecID id = stream->codecpar->codec_id;
        std::string reason = "there is no decoder for its pictures";
        if (id != AV_CODEC_ID_NONE) reason += std::string(" (") + avcodec_get_name(id) + ")";
        return reason;
    }
    width_ = video_->width;
    height_ = video_->height;
    const AVRational rate = av_guess_frame_rate(format_, stream, nullptr);
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide || rate.num <= 0 || rate.den <= 0)
        return "its picture size or frame rate is damaged";
    frameRate_ = av_q2d(rate);
    ticksPerFrame_ = 1.0 / (av_q2d(stream->time_base) * frameRate_);
    if (!std::isfinite(ticksPerFrame_) || ticksPerFrame_ <= 0) return "its picture size or frame rate is damaged";
    OpenSound();
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    ahead_ = av_frame_alloc();
    soundFrame_ = av_frame_alloc();
    if (!packet_ || !frame_ || !ahead_ || !soundFrame_) return "there is not enough memory";
    return {};
}

// The sound decoder, and the format that all sound is converted to: the rate and the channel
// count that the stream starts with, interleaved floats. A movie whose sound does not open,
// or announces no usable format, plays silently.
void FfmpegMovieDecoder::OpenSound() {
    audioStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoStream_, nullptr, 0);
    if (audioStream_ >= 0) audio_ = OpenDecoder(format_->streams[audioStream_]);
    if (audio_ && audio_->sample_rate > 0 && audio_->ch_layout.nb_channels > 0) {
        soundRate_ = audio_->sample_rate;
        av_channel_layout_default(&soundLayout_, audio_->ch_layout.nb_channels);
        return;
    }
    avcodec_free_context(&audio_);
    audioStream_ = -1;
}

// The video packets, then the frames.
std::string FfmpegMovieDecoder::ReadFrames() {
    keeping_ = true;
    if (!ScanPackets()) return packets_.size() > kMaxFrames ? "it has too many frames" : "it holds no pictures";
    frameCount_ = CountFrames();
    ReleaseKeptPackets();
    return frameCount_ > 0 ? std::string() : "its pictures do not decode";
}

// Lists the video packets in decode order from the file itself (not its index, which a
// truncated file lacks), with the palettes of an 8-bit movie.
bool FfmpegMovieDecoder::ScanPackets() {
    while (packets_.size() <= kMaxFrames && av_read_frame(format_, packet_) >= 0) {
        if (packet_->stream_index == videoStream_ && packet_->size > 0) {
            const int64_t dts = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
            const bool key = (packet_->flags & AV_PKT_FLAG_KEY) || packets_.empty();
            KeepPalette(static_cast<int>(packets_.size()));
            packets_.push_back({dts, 0, key});
            KeepPacket();
        }
        av_packet_unref(packet_);
    }
    return !packets_.empty() && packets_.size() <= kMaxFrames;
}

// Keeps the video packet just read, while the kept ones fit their budget; past it, none.
void FfmpegMovieDecoder::KeepPacket() {
    if (!keeping_) return;
    keptBytes_ += static_cast<size_t>(packet_->size);
    AVPacket* kept = keptBytes_ <= kMostKeptBytes ? av_packet_alloc() : nullptr;
    if (!kept) {
        ReleaseKeptPackets();
        keeping_ = false;
        return;
    }
    av_packet_move_ref(kept, packet_);
    kept_.emplace_back(kept);
}

void FfmpegMovieDecoder::ReleaseKeptPackets() {
    kept_.clear();
    keptBytes_ = 0;
}

bool FfmpegMovieDecoder::TakeKeptPacket() {
    return nextPacket_ < static_cast<int>(kept_.size()) && av_packet_ref(packet_, kept_[nextPacket_].get()) == 0;
}

// An 8-bit movie's palette comes beside the packet where it starts or changes, and only
// the first time that packet is read: it is kept for the decoding after a seek.
void FfmpegMovieDecoder::KeepPalette(int packet) {
    size_t size = 0;
    const uint8_t* colours = av_packet_get_side_data(packet_, AV_PKT_DATA_PALETTE, &size);
    if (!colours || size == 0 || palettes_.size() > kMaxPalettes) return;
    if (!palettes_.empty() && std::equal(colours, colours + size, palettes_.back().colours.begin(),
                                         palettes_.back().colours.end()))
        return;
    palettes_.push_back({packet, std::vector<uint8_t>(colours, colours + size)});
}

// Each packet's frame slot from its timestamp, counted from frame 0's; a packet without a
// usable one takes the slot after the one before. Slots never go down, so that they can be
// searched.
void FfmpegMovieDecoder::NumberPackets() {
    for (size_t i = 0; i < packets_.size(); ++i) {
        const int previous = i > 0 ? packets_[i - 1].slot : -1;
        int slot = previous + 1;
        if (packets_[i].dts != AV_NOPTS_VALUE && SlotOf(packets_[i].dts, firstTimestamp_, slot) && i > 0)
            slot = std::max(slot, previous);
        packets_[i].slot = slot;
    }
}

// The number of frame slots up to the last picture that decodes, for at most one decoding
// pass: frame 0 from the file's start, the pictures from the last key frame on, and only
// when none of those decodes, the pictures before it, from frame 0's key frame.
int FfmpegMovieDecoder::CountFrames() {
    if (!SeekToPacket(0) || !DecodeNext()) return 0;
    const int firstKey = LastKeyPacketBefore(nextPacket_);
    NumberPackets();
    const int packets = static_cast<int>(packets_.size());
    const int lastKey = LastKeyPacketBefore(packets);
    int last = LastPictureOf(lastKey, packets);
    if (last < 0 && lastKey > firstKey) last = LastPictureOf(firstKey, lastKey);
    return last + 1;
}

// The frame number of the last picture that decodes from a key packet up to (not
// including) an end packet; -1 when none does.
int FfmpegMovieDecoder::LastPictureOf(int firstPacket, int endPacket) {
    if (!SeekToPacket(firstPacket)) return -1;
    feedEnd_ = endPacket;
    while (!stop_ && DecodeNext()) {
    }
    const int last = lastIndex_;
    ResetDecoding();
    return last;
}

int FfmpegMovieDecoder::KeyPacketFor(int n) const {
    const auto after = std::upper_bound(packets_.begin(), packets_.end(), n,
                                        [](int frame, const VideoPacket& packet) { return frame < packet.slot; });
    return LastKeyPacketBefore(static_cast<int>(after - packets_.begin()));
}

int FfmpegMovieDecoder::LastKeyPacketBefore(int end) const {
    for (int i = std::min(end, static_cast<int>(packets_.size())) - 1; i >= 0; --i)
        if (packets_[i].key) return i;
    return -1;
}

bool FfmpegMovieDecoder::SeekToPacket(int packet) {
    if (packet < 0 || packet >= static_cast<int>(packets_.size())) return false;
    if (av_seek_frame(format_, videoStream_, packets_[packet].dts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(video_);
    if (audio_) avcodec_flush_buffers(audio_);
    swr_free(&resampler_);  // no sound from before the seek
    ResetDecoding();
    nextPacket_ = packet;
    nextIndex_ = std::max(packets_[packet].slot, 0);
    return true;
}

bool FfmpegMovieDecoder::SeekFrame(int n, QImage& picture) {
    if (n < 0 || n >= frameCount_) return false;
    // Decoding on is cheaper than a seek while no key frame lies between.
    const int key = KeyPacketFor(n);
    if (lastIndex_ >= 0 && n >= lastIndex_ && (key < 0 || packets_[key].slot <= lastIndex_ + 1) && DecodeUpTo(n))
        return ToPicture(picture);
    // A seek can land after the frame (an open group of pictures): then a key frame earlier.
    for (int k = key; k >= 0; k = LastKeyPacketBefore(k)) {
        if (!SeekToPacket(k)) return false;
        if (DecodeUpTo(n)) return ToPicture(picture);
        if (aheadIndex_ < 0) return false;  // nothing decodes from this key frame on
    }
    return false;
}

bool FfmpegMovieDecoder::RestartAt(int n, QImage& picture) {
    lastIndex_ = -1;
    return SeekFrame(n, picture);
}

bool FfmpegMovieDecoder::NextFrame(QImage& picture, int& index) {
    if (!DecodeNext()) return false;
    index = lastIndex_;
    return ToPicture(picture);
}

bool FfmpegMovieDecoder::DecodeUpTo(int n) {
    while (lastIndex_ < n && DecodeAhead() && aheadIndex_ <= n) TakeAhead();
    return lastIndex_ >= 0 && lastIndex_ <= n;
}

bool FfmpegMovieDecoder::DecodeAhead() {
    while (aheadIndex_ < 0) {
        const int rc = avcodec_receive_frame(video_, ahead_);
        if (rc == 0) {
            aheadIndex_ = IndexOf(ahead_);
        } else if (rc != AVERROR(EAGAIN) || flushing_) {
            return false;
        } else if (!FeedDecoder()) {
            avcodec_send_packet(video_, nullptr);
            flushing_ = true;
        }
    }
    return true;
}

void FfmpegMovieDecoder::TakeAhead() {
    av_frame_unref(frame_);
    av_frame_move_ref(frame_, ahead_);
    lastIndex_ = aheadIndex_;
    aheadIndex_ = -1;
}

bool FfmpegMovieDecoder::DecodeNext() {
    if (!DecodeAhead()) return false;
    TakeAhead();
    return true;
}

// Sends the next video packet to the decoder, decoding the sound met on the way; false at
// the end of the file (or at the packet where reading is to stop).
bool FfmpegMovieDecoder::FeedDecoder() {
    // While the frames are counted, every video packet may be in memory (there is no sound
    // to decode then).
    const bool fromMemory = !soundSink_ && !kept_.empty() && kept_.size() == packets_.size();
    while (nextPacket_ < feedEnd_ && (fromMemory ? TakeKeptPacket() : av_read_frame(format_, packet_) >= 0)) {
        if (packet_->stream_index == videoStream_ && packet_->size > 0) {
            AttachPalette(nextPacket_);
            avcodec_send_packet(video_, packet_);  // a damaged packet gives no picture; go on
            ++nextPacket_;
            ++packetsDecoded_;
            av_packet_unref(packet_);
            return true;
        }
        if (packet_->stream_index == audioStream_ && soundSink_) DecodeSound(packet_);
        av_packet_unref(packet_);
    }
    return false;
}

// Gives the decoder the palette in effect at a packet where it would lack it: on the first
// packet after a seek, and where the palette changes.
void FfmpegMovieDecoder::AttachPalette(int packet) {
    const auto after = std::upper_bound(palettes_.begin(), palettes_.end(), packet,
                                        [](int p, const Palette& palette) { return p < palette.packet; });
    if (after == palettes_.begin()) return;
    const Palette& palette = *std::prev(after);
    if (paletteGiven_ && palette.packet != packet) return;
    paletteGiven_ = true;
    if (av_packet_get_side_data(packet_, AV_PKT_DATA_PALETTE, nullptr)) return;
    if (uint8_t* colours = av_packet_new_side_data(packet_, AV_PKT_DATA_PALETTE, palette.colours.size()))
        std::copy(palette.colours.begin(), palette.colours.end(), colours);
}

void FfmpegMovieDecoder::DecodeSound(const AVPacket* packet) {
    if (avcodec_send_packet(audio_, packet) < 0) return;
    const AVRational timeBase = format_->streams[audioStream_]->time_base;
    while (avcodec_receive_frame(audio_, soundFrame_) == 0) {
        const int frames = ConvertSound(soundFrame_);
        const int64_t ts = soundFrame_->best_effort_timestamp;
        const double seconds = ts == AV_NOPTS_VALUE ? -1.0 : ts * av_q2d(timeBase);
        if (frames > 0) soundSink_(seconds, soundBuffer_.data(), frames);
        av_frame_unref(soundFrame_);
    }
}

// Converts a decoded sound frame into soundBuffer_ in the movie's sound format; the number
// of sample frames there, 0 when the frame cannot be converted.
int FfmpegMovieDecoder::ConvertSound(const AVFrame* frame) {
    if (!PrepareResampler(frame)) return 0;
    const int room = swr_get_out_samples(resampler_, frame->nb_samples);
    if (room <= 0) return 0;
    soundBuffer_.resize(static_cast<size_t>(room) * SoundChannels());
    auto* out = reinterpret_cast<uint8_t*>(soundBuffer_.data());
    const int converted = swr_convert(resampler_, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
    return std::max(converted, 0);
}

// A resampler from the frame's own format, rate and channels; the one before while they stay.
bool FfmpegMovieDecoder::PrepareResampler(const AVFrame* frame) {
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0) return false;
    if (resampler_ && frame->format == resamplerInput_.format && frame->sample_rate == resamplerInput_.rate &&
        av_channel_layout_compare(&layout, &resamplerInput_.layout) == 0) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    swr_free(&resampler_);
    av_channel_layout_uninit(&resamplerInput_.layout);
    resamplerInput_ = {frame->format, frame->sample_rate, layout};
    if (frame->sample_rate <= 0 || layout.nb_channels <= 0) return false;
    if (swr_alloc_set_opts2(&resampler_, &soundLayout_, AV_SAMPLE_FMT_FLT, soundRate_, &layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler_) < 0) {
        swr_free(&resampler_);
        return false;
    }
    return true;
}

// The frame number of a decoded picture from its timestamp; a picture without one, or with
// one beyond the frame numbers, follows the one before. Numbers only go up between seeks.
int FfmpegMovieDecoder::IndexOf(const AVFrame* frame) {
    int index = nextIndex_;
    const int64_t ts = frame->best_effort_timestamp;
    if (ts != AV_NOPTS_VALUE) {
        if (firstTimestamp_ == INT64_MIN) firstTimestamp_ = ts;  // the first picture of the file
        int slot = 0;
        if (SlotOf(ts, firstTimestamp_, slot) && slot >= 0) index = slot;
        if (lastIndex_ >= 0 && index <= lastIndex_) index = lastIndex_ + 1;
    }
    nextIndex_ = index + 1;
    return index;
}

// The frame slot of a timestamp counted from `origin`; false when the difference of the
// two file timestamps overflows or lies beyond the frame numbers.
bool FfmpegMovieDecoder::SlotOf(int64_t ts, int64_t origin, int& slot) const {
    int64_t ticks = 0;
    if (__builtin_sub_overflow(ts, origin, &ticks)) return false;
    const double frames = std::round(static_cast<double>(ticks) / ticksPerFrame_);
    if (!(std::fabs(frames) <= kMaxFrames)) return false;
    slot = static_cast<int>(frames);
    return true;
}

bool FfmpegMovieDecoder::ToPicture(QImage& picture) {
    if (lastIndex_ == pictureIndex_) {
        picture = picture_;
        return true;
    }
    scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                   width_, height_, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    if (!buffers_) buffers_ = std::make_shared<PictureBuffers>(width_, height_);
    uint8_t* buffer = buffers_->Take();
    if (!buffer) return false;
    uint8_t* planes[4] = {buffer, nullptr, nullptr, nullptr};
    int strides[4] = {buffers_->Stride(), 0, 0, 0};
    sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
    if (!buffers_->Intact(buffer)) {
        // Written past its room: neither the picture nor the buffer is to be trusted.
        av_free(buffer);
        return false;
    }
    picture_ = buffers_->Picture(buffer);
    pictureIndex_ = lastIndex_;
    picture = picture_;
    return true;
}

extern "C" __attribute__((visibility("default"))) MovieDecoder* ZelkNewMovieDecoder() {
    return new FfmpegMovieDecoder;
}
