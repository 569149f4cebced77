// Opening a picture in the image window.
#pragma once
#include <string>

// path: the file's full path; name: its bare name. Returns when the image window has closed.
void ViewGraphic(const std::string& path, const std::string& name);
