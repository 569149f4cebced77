/*
 * Builds ffmpeg command lines for test movies and reads ffmpeg's decoding back as images. The two
 * makers return the command with its output on failure, so a test can print that text as it is.
 * FfmpegFrames decodes into a raw file beside the movie and cuts that into frames; it returns
 * pictures only, no reason for a failure.
 */
#include "movies.h"

#include <fstream>
#include <iterator>

#include "support.h"

std::string MakeMovie(const std::string& hostPath, const MovieRecipe& recipe) {
    std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + recipe.size + ":rate=" +
                          std::to_string(recipe.rate);
    // The sine source has no end of its own; -shortest stops it with the pictures.
    if (recipe.sound) command += " -f lavfi -i sine=frequency=440:sample_rate=22050 -c:a pcm_s16le -shortest";
    command += " -frames:v " + std::to_string(recipe.frames) + " " + recipe.codec + " '" + hostPath + "'";
    std::string output;
    return RunCommand(command, &output) == 0 ? std::string() : command + ": " + output;
}

std::string MakeMovieWithDroppedFrames(const std::string& hostPath) {
    // Keeps frames 0 to 9 of every 30: of 6 x 30 = 180 frames, 60, the last being frame 159.
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=30:duration=6 "
                                "-vf \"select='lt(mod(n\\,30)\\,10)'\" -fps_mode vfr -c:v mjpeg '" +
                                hostPath + "'";
    std::string output;
    return RunCommand(command, &output) == 0 ? std::string() : command + ": " + output;
}

std::vector<QImage> FfmpegFrames(const std::string& hostPath, int width, int height, bool everySlot) {
    const std::string raw = hostPath + ".raw";
    // The fps filter repeats the picture before a gap over all of it; "-fps_mode cfr" would
    // round the next picture into the gap's last slot.
    const std::string timing = everySlot ? "-vf fps=source_fps" : "-fps_mode passthrough";
    RunCommand("ffmpeg -v error -y -i '" + hostPath + "' " + timing + " -f rawvideo -pix_fmt bgr24 '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frameBytes = static_cast<size_t>(width) * height * 3;
    std::vector<QImage> frames;
    // At 96 x 64 a frame is 18432 bytes. An incomplete last frame is dropped, and a zero size
    // gives no frames instead of an endless loop.
    for (size_t at = 0; frameBytes && at + frameBytes <= bytes.size(); at += frameBytes) {
        QImage frame(width, height, QImage::Format_BGR888);
        for (int y = 0; y < height; ++y)
            std::copy_n(bytes.data() + at + static_cast<size_t>(y) * width * 3, width * 3, frame.scanLine(y));
        frames.push_back(frame);
    }
    return frames;
}
