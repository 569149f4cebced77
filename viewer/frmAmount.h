// The dialog that asks for an effect's amount.
#pragma once
#include "platform/forms/form.h"

class TfrmAmount : public TForm {
public:
    TfrmAmount();
};
