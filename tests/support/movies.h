// Test movies made by ffmpeg, and ffmpeg's own decoding of them.
#pragma once
#include <QImage>
#include <string>
#include <vector>

struct MovieRecipe {
    std::string codec;       // ffmpeg output options, e.g. "-c:v mjpeg"
    int frames = 12;
    std::string size = "96x64";
    int rate = 15;
    bool sound = false;      // a sine tone beside the pictures
};

// Writes the movie; an empty text on success, else ffmpeg's complaint.
std::string MakeMovie(const std::string& hostPath, const MovieRecipe& recipe);

// Every frame that ffmpeg decodes from the file, in order, as 24-bit pictures (B, G, R):
// each picture once, or with everySlot one for each frame slot at the movie's rate, a
// picture repeated over the dropped frames after it.
std::vector<QImage> FfmpegFrames(const std::string& hostPath, int width, int height, bool everySlot = false);

// A movie with dropped frames: of every 30 frames at 30 a second, the first 10 have a
// picture; 160 frames by its header, of which 60 have a picture.
std::string MakeMovieWithDroppedFrames(const std::string& hostPath);

#define REQUIRE_FFMPEG() \
    if (FindTool("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed; skipping the movie tests"
