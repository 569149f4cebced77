// The print dialog: size in inches (or the width alone, proportionally), copies, border
// and technique; OK checks the entries and prints the image window's picture.
#pragma once
#include "platform/forms/form.h"
#include "platform/forms/stdctrls.h"

class TfrmPrint : public TForm {
public:
    TfrmPrint();

    TLabel* Label1;
    TEdit* txtWidth;
    TLabel* Label2;
    TEdit* txtHeight;
    TLabel* Label3;
    TEdit* txtCopies;
    TLabel* Label4;
    TEdit* txtBorderWidth;
    TCheckBox* checkProportional;
    TGroupBox* GroupBox1;
    TRadioButton* optionColor;
    TRadioButton* optionHalftone;
    TRadioButton* optionScatter;
    TButton* cmdOK;

    void cmdOKClick(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);

private:
    // Checks the entries in order; false, after the first failing check's message, when
    // one fails. The width is in inches, the height in thousandths of an inch.
    bool ReadRequest(int& border, int& technique, int& width, int& height, int& copies);
};
