#include "movies.h"

#include <fstream>
#include <iterator>

#include "support.h"

std::string MakeMovie(const std::string& hostPath, const MovieRecipe& recipe) {
    std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + recipe.size + ":rate=" +
                          std::to_string(recipe.rate);
    if (recipe.sound) command += " -f lavfi -i sine=frequency=440:sample_rate=22050 -c:a pcm_s16le -shortest";
    command += " -frames:v " + std::to_string(recipe.frames) + " " + recipe.codec + " '" + hostPath + "'";
    std::string output;
    return RunCommand(command, &output) == 0 ? std::string() : command + ": " + output;
}

std::vector<QImage> FfmpegFrames(const std::string& hostPath, int width, int height) {
    const std::string raw = hostPath + ".raw";
    RunCommand("ffmpeg -v error -y -i '" + hostPath + "' -fps_mode passthrough -f rawvideo -pix_fmt bgr24 '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frameBytes = static_cast<size_t>(width) * height * 3;
    std::vector<QImage> frames;
    for (size_t at = 0; frameBytes && at + frameBytes <= bytes.size(); at += frameBytes) {
        QImage frame(width, height, QImage::Format_BGR888);
        for (int y = 0; y < height; ++y)
            std::copy_n(bytes.data() + at + static_cast<size_t>(y) * width * 3, width * 3, frame.scanLine(y));
        frames.push_back(frame);
    }
    return frames;
}
