#include "slideshow.h"

void StartSlideShow() {}
