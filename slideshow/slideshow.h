// The slide show of the chosen pictures of the browser's file list.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the browser hands the show: the chosen files' folder and names in list order, and
// how it clears its preview before the first picture is loaded.
struct SlideShowFiles {
    std::string folder;
    std::vector<std::string> names;
    std::function<void()> clearPreview;
};

// The SlideShow command of the file list's popup menu; returns when the show has ended.
void StartSlideShow(const SlideShowFiles& files);

// Shows the chosen pictures one after another until a key ends the show; false when a
// whole pass over the chosen files found none that could be shown. damaged, when given,
// receives the notice of each picture shown with a missing part, once.
bool DoSlideShow(const SlideShowFiles& files, std::vector<std::string>* damaged = nullptr);

// Where and how large a picture of width x height is shown on the screen: fitted by
// turns to the screen's width and height (never enlarged) and centred.
struct SlideFrame {
    int32_t left, top, width, height;
};
SlideFrame FitToScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight);
