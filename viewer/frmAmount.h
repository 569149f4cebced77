// The dialog that asks for an effect's amount on a slider, applies it any number of times
// and undoes the last Apply.
#pragma once
#include <string>

#include "platform/forms/form.h"
#include "platform/forms/stdctrls.h"
#include "platform/forms/trackbar.h"

class TfrmAmount : public TForm {
public:
    TfrmAmount();

    TTrackBar* trackbar1;
    TLabel* labelAmount;
    TLabel* labelAmount2;
    TTrackBar* trackbar2;
    TButton* cmdApply;
    TButton* cmdUndo;

    void trackbar1Change(TObject* Sender);
    void trackbar2Change(TObject* Sender);
    void cmdApplyClick(TObject* Sender);
    void cmdUndoClick(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
};

// Sets the dialog up for one effect and shows it until it closes. A second maximum of -1
// means one bar.
void ShowSlider(const std::string& caption, int code, int max1, int min1, const std::string& label1, int max2,
                int min2, const std::string& label2);
