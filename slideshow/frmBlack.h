// The black backdrop of the slide show.
#pragma once
#include "platform/forms/form.h"

class TfrmBlack : public TForm {
public:
    TfrmBlack();
};
