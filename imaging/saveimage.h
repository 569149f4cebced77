// Writing the current picture in the format of the target's extension, and the two
// reductions to an 8-bit working copy in ImageEight.
#pragma once
#include <string>

// Shows its own messages; the target is a file name (current folder) or a full path.
void SaveImage(const std::string& target, int quality);
// The message with which SaveImage would refuse a picture of this size and depth before
// writing it to the target (a format rule or limit); empty when it would write it.
std::string SaveRefusal(const std::string& target, int width, int height, int bitsPerPixel);
// 1 when ImageEight holds the 8-bit copy of Image1, 0 when not (ImageEight is then empty).
int Reduce_24to8();
int ReduceToGray();
