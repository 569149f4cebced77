#include "frmPrint.h"

TfrmPrint::TfrmPrint() = default;
