// The movie module: FFmpeg's decoder and the desktop's sound output, in a library that is
// loaded when the first movie opens, so that the program starts without FFmpeg, Qt
// Multimedia and the libraries beneath them.
#pragma once
#include <string>

// The module's entry point of that name, the module loaded first if it is not yet;
// nullptr, with `why` set, when the module or the entry point cannot be found.
void* MovieModuleEntry(const char* name, std::string& why);
