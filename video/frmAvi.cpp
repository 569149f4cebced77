#include "frmAvi.h"

TfrmAvi::TfrmAvi() : media1(std::make_unique<TMediaPlayer>()) {}
