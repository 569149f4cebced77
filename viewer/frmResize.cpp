#include "frmResize.h"

TfrmResize::TfrmResize() = default;
