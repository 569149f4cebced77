#include "frmAmount.h"

TfrmAmount::TfrmAmount() = default;
