// Loading a picture file into Image1, with its backup slot Image2.
#pragma once
#include <string>

// path: the file's full path; name: the text the extension is taken from and the messages
// quote. message: empty after success, the finished message after a failure.
void LoadGraphic(const std::string& path, const std::string& name, std::string& message);
// The message for a library code of the information or load step.
std::string LoadMessage(int code, const std::string& name);
