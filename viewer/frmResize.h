// The resize dialog.
#pragma once
#include "platform/forms/form.h"

class TfrmResize : public TForm {
public:
    TfrmResize();
};
