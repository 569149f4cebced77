// Fuzz target: the movie decoder. Opens the bytes as a movie (which counts its frames),
// seeks to its last, middle and first frame, then plays it from the start: every picture
// in order, with the sound, each sample of which is read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/media/ffmpegdecoder.h"

namespace {

// Longer movies are played only this far: the work per input stays bounded.
constexpr int kMostFrames = 500;

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void Play(MovieDecoder& decoder) {
    QImage picture;
    for (int n : {decoder.FrameCount() - 1, decoder.FrameCount() / 2, 0}) decoder.SeekFrame(n, picture);
    volatile float heard = 0;
    decoder.SetSoundSink([&heard, channels = decoder.SoundChannels()](double, const float* samples, int frames) {
        for (int i = 0; i < frames * channels; ++i) heard = heard + samples[i];
    });
    if (!decoder.RestartAt(0, picture)) return;
    int index = 0;
    for (int shown = 0; shown < kMostFrames && decoder.NextFrame(picture, index); ++shown) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder opens files by name: the bytes become an unnamed file in memory.
    const int fd = memfd_create("movie", 0);
    if (fd < 0) return 0;
    if (WriteAll(fd, data, size)) {
        FfmpegMovieDecoder decoder;
        if (decoder.Open("/proc/self/fd/" + std::to_string(fd)).empty()) Play(decoder);
    }
    close(fd);
    return 0;
}
