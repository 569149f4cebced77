// Type codes of the five still formats, and reading a file's header into its record.
#pragma once
#include <string>

#include "platform/imagelib/imagelib.h"

// 0 BMP, 1 JPG, 2 PCX, 3 TGA, 4 TIF and every other extension.
int GetExtCode(const std::string& extension);
// Fills the information record of the extension's type; returns the library's code.
int GetGraphicInfo(const std::string& extension, const std::string& path);

// Width, height and delivered bits per pixel from the record of the extension's type.
using GraphicSize = PictureSize;
GraphicSize GetInfoSize(const std::string& extension);
