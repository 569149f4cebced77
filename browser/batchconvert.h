// Converting the chosen files of the browser's file list to another picture type.
#pragma once
#include <string>

// type: "BMP", "JPG", "PCX", "TGA" or "TIF".
void BatchConvert(const std::string& type);
