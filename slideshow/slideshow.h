// The slide show of the chosen pictures of the browser's file list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The SlideShow command of the file list's popup menu; returns when the show has ended.
void StartSlideShow();

// Shows the chosen pictures one after another until a key ends the show; false when a
// whole pass over the chosen files found none that could be shown. damaged, when given,
// receives the notice of each picture shown with a missing part, once.
bool DoSlideShow(std::vector<std::string>* damaged = nullptr);

// Where and how large a picture of width x height is shown on the screen: fitted by
// turns to the screen's width and height (never enlarged) and centred.
struct SlideFrame {
    int32_t left, top, width, height;
};
SlideFrame FitToScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight);
