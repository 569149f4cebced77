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
// Writes a picture that the caller holds as SaveImage writes Image1, with no message, no
// cursor and no slot, so that it may run beside the user-interface thread. `eightBits` is
// the caller's image for the 8-bit copy that BMP, PCX and TIF files take of a deeper
// picture: made at the picture's size, or filled again when it has that size. TGA's rule
// on depths is not checked. Returns the library's code.
int WritePicture(const std::string& target, const imgdes* picture, imgdes* eightBits, int quality);
// Shows SaveImage's message for the code of a failed write; nothing for IL_OK or a code
// that has none.
void ReportSaveFailure(int code, const std::string& target, int bitsPerPixel);
// 1 when ImageEight holds the 8-bit copy of Image1, 0 when not (ImageEight is then empty).
int Reduce_24to8();
int ReduceToGray();
