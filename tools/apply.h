// The effects of the image window for zelkconv apply: parsing "NAME[=A[,B]]" and running
// the effects on the picture in Image1.
#pragma once
#include <string>
#include <vector>

#include "platform/imagelib/imagelib.h"

struct EffectStep {
    std::string name;
    double first = 0, second = 0;
};

// Parses one --effect value; false with a one-line error for a wrong name or amount.
bool ParseEffect(const std::string& text, EffectStep& step, std::string& error);
// Runs one step on Image1 (keeping ImageDesc up to date); false with the message to show.
bool RunEffect(const EffectStep& step, std::string& error);
// The size and depth of a picture after the steps, as running them would leave it.
PictureSize SizeAfter(const std::vector<EffectStep>& steps, PictureSize picture);
// The effect names and their amounts, for the usage text.
std::string EffectHelp();
