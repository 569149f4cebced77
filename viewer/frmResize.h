// The resize dialog: a new width and height, or the width alone with the height worked out
// from the picture's proportions.
#pragma once
#include "platform/forms/form.h"
#include "platform/forms/stdctrls.h"

class TfrmResize : public TForm {
public:
    TfrmResize();

    TLabel* Label1;
    TLabel* Label2;
    TButton* cmdOK;
    TButton* cmdCancel;
    TCheckBox* checkProportional;
    TEdit* txtWidth;
    TEdit* txtHeight;

    void cmdOKClick(TObject* Sender);
};
