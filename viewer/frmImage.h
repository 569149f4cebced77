// The image window.
#pragma once
#include "platform/forms/form.h"

class TfrmImage : public TForm {
public:
    TfrmImage();
};
