// A movie file's pictures, by frame number, and its sound.
//
// Frame numbers are time slots at the movie's frame rate, counted from the first picture
// that decodes from the file's start: a picture has the slot of its timestamp, and a slot
// without a picture of its own (a dropped frame, an empty chunk) shows the picture before
// it, as a player at a constant rate shows it. The frame count is the number of slots up to
// the last picture that decodes, not the header's claim: a truncated file has its true
// length, and dropped frames are counted (a movie of 20 pictures and two empty chunks has
// 22 frames). Not thread-safe: one thread at a time, except for RequestStop.
//
// The decoder is FFmpeg's, in the movie module (platform/win/module.h), which
// MakeMovieDecoder loads when the first movie opens.
#pragma once
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class MovieDecoder {
public:
    virtual ~MovieDecoder() = default;

    // Opens a host file and counts its frames, for at most one decoding pass over it. Empty
    // on success, else the reason in words.
    virtual std::string Open(const std::string& hostPath) = 0;
    // Makes a running Open, or any later one, give up soon; from any thread.
    virtual void RequestStop() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    virtual int FrameCount() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual double FrameRate() const = 0;
    // The video packets given to the decoder since Open began (the cost of opening).
    virtual int64_t PacketsDecoded() const = 0;

    // The sound's format, fixed when the movie opens: every sound frame is converted to it,
    // whatever rate and channels the frame itself has.
    virtual bool HasSound() const = 0;
    virtual int SoundRate() const = 0;
    virtual int SoundChannels() const = 0;
    // Receives the sound decoded along with the pictures: interleaved float samples (frames
    // × SoundChannels()) at SoundRate(), and the time of the first one in seconds (negative
    // when unknown).
    using SoundSink = std::function<void(double seconds, const float* samples, int frames)>;
    virtual void SetSoundSink(SoundSink sink) = 0;

    // The picture shown at frame n, in QImage::Format_RGB32 (B, G, R, 255 in memory), which
    // the windows draw and copy without converting it. Frames ahead in the same group of
    // pictures are reached by decoding on; others by a seek to the key frame before them.
    // False when n is out of range or the frame does not decode.
    virtual bool SeekFrame(int n, QImage& picture) = 0;
    // As SeekFrame, always from the key frame before n, so that the sound from there on
    // reaches the sound sink.
    virtual bool RestartAt(int n, QImage& picture) = 0;
    // The next picture after the last one given, with its frame number (a gap between
    // pictures is passed over); false at the end of the movie.
    virtual bool NextFrame(QImage& picture, int& index) = 0;
};

// A new decoder, the module loaded first if it is not yet; nullptr, with `why` set, when the
// module cannot be loaded.
std::unique_ptr<MovieDecoder> MakeMovieDecoder(std::string& why);

// The module's one entry point, by this name.
extern "C" MovieDecoder* ZelkNewMovieDecoder();
