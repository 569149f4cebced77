#include "batchconvert.h"

void BatchConvert(const std::string&) {}
