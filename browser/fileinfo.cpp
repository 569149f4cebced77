#include "fileinfo.h"

void ShowInfo(const std::string&, const std::string&) {}
