#include "frmAmount.h"

#include <cstdio>
#include <cstdlib>

#include "imaging/slots.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "viewer/effects.h"
#include "viewer/dialogparts.h"
#include "viewer/frmImage.h"

namespace {

TLabel* AmountLabel(QWidget* parent, int top) {
    TLabel* label = NewLabel(parent, "", QRect(0, top, 261, 17));
    label->setAlignment(Qt::AlignCenter);
    MakeBoldBlack(label);
    return label;
}

TTrackBar* AmountBar(QWidget* parent, int top) {
    auto* bar = new TTrackBar(parent);
    bar->SetBounds(16, top, 233, 25);
    bar->SetFrequency(1);
    return bar;
}

// The label's text for a bar's position: hundredths for Gamma Correction.
std::string AmountText(int position) {
    char text[32];
    if (giEffectsFlag == kGammaCorrection) std::snprintf(text, sizeof text, "%.2lf", position * 0.01);
    else std::snprintf(text, sizeof text, "%d", position);
    return text;
}

// Every pixel's channel becomes its bitwise AND with the amount, pixels whose channel is
// already 0 staying as they are.
void FilterChannel(int code, int amount) {
    const int channel = code == kFilterBlue ? IL_BLUE : code == kFilterGreen ? IL_GREEN : IL_RED;
    filtercolor(channel, amount, &Image1, &Image1);
}

void ApplyEffect(int code, const std::string& first, const std::string& second) {
    const int amount = WholeNumber(first);
    switch (code) {
        case kGammaCorrection: gammabrighten(std::atof(first.c_str()), &Image2, &Image1); break;
        case kBlur: blurthresh(amount, &Image2, &Image1); break;
        case kBrightness: changebright(amount, &Image2, &Image1); break;
        case kContrast: expandcontrast(amount, WholeNumber(second), &Image2, &Image1); break;
        case kKodalith: kodalith(amount, &Image2, &Image1); break;
        case kPixellize: pixellize(amount, &Image2, &Image1); break;
        case kFilterBlue:
        case kFilterGreen:
        case kFilterRed: FilterChannel(code, amount); break;
        default: break;
    }
}

// Screen readers name the bars after what they set, not after the amounts their labels
// show: "Brightness amount", or "Contrast low" and "Contrast high".
void NameBars(const std::string& caption, bool twoBars) {
    frmAmount->trackbar1->setAccessibleName(QString::fromStdString(caption + (twoBars ? " low" : " amount")));
    frmAmount->trackbar2->setAccessibleName(QString::fromStdString(caption + " high"));
}

// Each amount effect's entry shows the dialog for it and offers the window's Undo after.
void AmountEntry(const std::string& caption, int code, int max1, int min1, const std::string& label1,
                 int max2 = -1) {
    if (!PictureHeld()) return;
    ShowSlider(caption, code, max1, min1, label1, max2, 1, "1");
    frmImage->mnuEditUndo->SetEnabled(true);
}

}  // namespace

TfrmAmount::TfrmAmount() {
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    SetClientWidth(262);
    SetClientHeight(168);
    SetKeyPreview(true);
    SetDialog(true);
    QWidget* client = ClientArea();
    trackbar1 = AmountBar(client, 28);
    labelAmount = AmountLabel(client, 4);
    labelAmount2 = AmountLabel(client, 64);
    labelAmount2->SetVisible(false);
    trackbar2 = AmountBar(client, 88);
    trackbar2->SetVisible(false);
    cmdApply = NewButton(client, "Apply", QRect(64, 128, 61, 25));
    cmdUndo = NewButton(client, "Undo", QRect(144, 128, 61, 25));
    cmdUndo->SetEnabled(false);
    setTabOrder(trackbar1, trackbar2);
    setTabOrder(trackbar2, cmdApply);
    setTabOrder(cmdApply, cmdUndo);
    labelAmount->SetFocusControl(trackbar1);
    labelAmount2->SetFocusControl(trackbar2);
    SetActiveControl(trackbar1);

    trackbar1->OnChange = [this](TObject* s) { trackbar1Change(s); };
    trackbar2->OnChange = [this](TObject* s) { trackbar2Change(s); };
    cmdApply->OnClick = [this](TObject* s) { cmdApplyClick(s); };
    cmdUndo->OnClick = [this](TObject* s) { cmdUndoClick(s); };
    OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
}

void TfrmAmount::trackbar1Change(TObject*) {
    labelAmount->SetCaption(AmountText(trackbar1->Position()));
    DoEvents();
}

void TfrmAmount::trackbar2Change(TObject*) {
    labelAmount2->SetCaption(AmountText(trackbar2->Position()));
    DoEvents();
}

void TfrmAmount::cmdApplyClick(TObject*) {
    if (!PictureHeld()) return;
    WaitCursor();
    BackupImage();
    ApplyEffect(giEffectsFlag, labelAmount->Caption(), labelAmount2->Caption());
    frmImage->Repaint();
    NormalCursor();
    giEditFlag += 1;
    cmdUndo->SetEnabled(true);
}

void TfrmAmount::cmdUndoClick(TObject*) { UndoEffect(1); }

void TfrmAmount::FormKeyDown(TObject*, WORD& Key, TShiftState) {
    if (Key == VK_ESCAPE) SetModalResult(1);
}

void ShowSlider(const std::string& caption, int code, int max1, int min1, const std::string& label1, int max2,
                int min2, const std::string& label2) {
    giEffectsFlag = code;
    frmAmount->SetCaption(caption);
    frmAmount->trackbar1->SetMax(max1);
    frmAmount->trackbar1->SetMin(min1);
    frmAmount->trackbar1->SetPosition(min1);
    frmAmount->labelAmount->SetCaption(label1);
    const bool twoBars = max2 != -1;
    if (twoBars) {
        frmAmount->trackbar2->SetMax(max2);
        frmAmount->trackbar2->SetMin(min2);
        frmAmount->trackbar2->SetPosition(min2);
        frmAmount->labelAmount2->SetCaption(label2);
    }
    frmAmount->trackbar2->SetVisible(twoBars);
    frmAmount->labelAmount2->SetVisible(twoBars);
    NameBars(caption, twoBars);
    frmAmount->PlaceBeside(frmImage);
    frmAmount->ShowModal();
}

void TfrmImage::mnuEffectsGammaCorrectionClick(TObject*) {
    AmountEntry("Gamma Correction", kGammaCorrection, 99, 1, ".01");
}
void TfrmImage::mnuEffectsBlurClick(TObject*) { AmountEntry("Blurring", kBlur, 255, 1, "1"); }
void TfrmImage::mnuEffectsBrightnessClick(TObject*) { AmountEntry("Brightness", kBrightness, 255, 1, "1"); }
void TfrmImage::mnuEffectsContrastClick(TObject*) { AmountEntry("Contrast", kContrast, 255, 1, "1", 255); }
void TfrmImage::mnuEffectsKodalithClick(TObject*) { AmountEntry("Kodalith", kKodalith, 255, 1, "1"); }
void TfrmImage::mnuEffectsPixellizeClick(TObject*) { AmountEntry("Pixellize", kPixellize, 63, 2, "2"); }
void TfrmImage::mnuEffectsFilterColorsBlueClick(TObject*) { AmountEntry("Blue Maximum", kFilterBlue, 255, 0, "0"); }
void TfrmImage::mnuEffectsFilterColorsGreenClick(TObject*) {
    AmountEntry("Green Maximum", kFilterGreen, 255, 0, "0");
}
void TfrmImage::mnuEffectsFilterColorsRedClick(TObject*) { AmountEntry("Red Maximum", kFilterRed, 255, 0, "0"); }
