// Loading a picture file into Image1, with its backup slot Image2.
#pragma once
#include <string>

// path: the file's full path; name: the text the extension is taken from and the messages
// quote. message: empty after success, the finished message after a failure.
void LoadGraphic(const std::string& path, const std::string& name, std::string& message);
// The same; notice: empty, or what is wrong with a file that was loaded all the same (a
// JPEG cut short, whose missing part is grey), quoting name.
void LoadGraphic(const std::string& path, const std::string& name, std::string& message, std::string& notice);
// The notice of a file that LoadGraphic would load with one, read from a small decoding
// that leaves the slots alone; empty for a whole file and for one that cannot be read.
std::string DamageNotice(const std::string& path, const std::string& name);
// The message for a library code of the information or load step.
std::string LoadMessage(int code, const std::string& name);
