#include "viewgraphic.h"

void ViewGraphic(const std::string&, const std::string&) {}
