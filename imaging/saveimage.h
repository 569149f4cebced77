// Writing the current picture in the format of the target's extension, and the two
// reductions to an 8-bit working copy in ImageEight.
#pragma once
#include <string>

#include "platform/imagelib/imagelib.h"

// Shows its own messages; the target is a file name (current folder) or a full path.
// Returns the library's code: IL_OK when the file was written, else why it was not.
int SaveImage(const std::string& target, int quality);
// IL_OK when SaveImage would write a picture of this size and depth to the target; else
// the code with which it would refuse it before writing anything (a format rule or
// limit), and its message.
int SaveRefusal(const std::string& target, int width, int height, int bitsPerPixel, std::string& message);
// 1 when ImageEight holds the 8-bit copy of Image1, 0 when not (ImageEight is then empty).
int Reduce_24to8();
int ReduceToGray();
