// The program's modules: libraries beside the program that are loaded when first needed,
// so that the program starts without the libraries beneath them. The movie module
// (zelk_ffmpeg: FFmpeg's decoder and the desktop's sound output) loads when the first movie
// opens, the print module (zelk_print: Qt Print Support and CUPS) when printing is first
// used.
#pragma once
#include <string>

// The movie module's name.
constexpr const char* kMovieModule = "zelk_ffmpeg";

// The entry point `name` of the module `module` (as kMovieModule), the module loaded first
// if it is not yet; nullptr, with `why` set, when the module or the entry point cannot be
// found.
void* ModuleEntry(const std::string& module, const char* name, std::string& why);
