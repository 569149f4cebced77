// The print dialog.
#pragma once
#include "platform/forms/form.h"

class TfrmPrint : public TForm {
public:
    TfrmPrint();
};
