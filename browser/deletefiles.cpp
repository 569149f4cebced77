#include "deletefiles.h"

void DeleteGraphicFiles() {}
