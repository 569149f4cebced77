#include "frmImage.h"

TfrmImage::TfrmImage() = default;
