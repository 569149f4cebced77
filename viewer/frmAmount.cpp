/*
 * Runs one modal dialog for the amount effects, with giEffectsFlag telling which effect it serves.
 * ShowSlider sets that code before it touches the bars, because their change handlers look up the
 * effect's range through it. Moving a bar rewrites its label, and Apply reads the amounts back
 * from the labels, not from the bars. Apply backs the picture up before it runs the effect, so
 * repeated use builds up and Undo takes back just the last run.
 */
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

// The label spans nearly the whole client width, so its centred text stands in the middle of the
// dialog.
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

// The dialog's code of an amount effect (giEffectsFlag): the amount effects follow one
// another in the effect table from Gamma Correction on.
int AmountCode(EffectId effect) { return effect - kGammaCorrection; }
// The inverse of AmountCode: code 0 gives Gamma Correction, code 1 the next entry of the table. It
// relies on giEffectsFlag holding a code that AmountCode made.
const EffectDescriptor& ServedEffect() { return Effect(static_cast<EffectId>(kGammaCorrection + giEffectsFlag)); }

// The label's text for a bar's position: hundredths for Gamma Correction.
std::string AmountText(const AmountRange& range, int position) {
    // The range's decimals set the precision: with 2 an amount of 1.5 reads "1.50", with 0 an
    // amount of 20 reads "20".
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", range.decimals, AmountAt(range, position));
    return text;
}

// A range without a start label of its own starts with the text of its lowest position, where
// ShowSlider puts the bar.
std::string StartText(const AmountRange& range) {
    return range.startLabel ? range.startLabel : AmountText(range, range.low);
}

// Reads an amount back from its label: a decimal number where the bar counts hundredths,
// else its leading digits.
double LabelAmount(const AmountRange& range, const std::string& text) {
    // atof and the snprintf in AmountText follow the same locale, so the decimal point written is
    // the one read back.
    return range.decimals ? std::atof(text.c_str()) : WholeNumber(text);
}

void ApplyEffect(const std::string& first, const std::string& second) {
    const EffectDescriptor& effect = ServedEffect();
    // Image2 is the source and Image1 the target. An effect with one bar is still passed a second
    // amount, read from the hidden label.
    effect.run({&Image2, &Image1, LabelAmount(effect.range, first), LabelAmount(effect.range, second),
                FailedStep::kGoOn});
}

// Screen readers name the bars after what they set, not after the amounts their labels
// show: "Brightness amount", or "Contrast low" and "Contrast high".
void NameBars(const std::string& caption, bool twoBars) {
    frmAmount->trackbar1->setAccessibleName(QString::fromStdString(caption + (twoBars ? " low" : " amount")));
    frmAmount->trackbar2->setAccessibleName(QString::fromStdString(caption + " high"));
}

// Each amount effect's entry shows the dialog for it and offers the window's Undo after.
void AmountEntry(EffectId id) {
    if (!PictureHeld()) return;
    const EffectDescriptor& effect = Effect(id);
    const AmountRange& range = effect.range;
    // A second maximum of -1 tells ShowSlider to hide the second bar. ShowModal holds this call
    // until the dialog closes.
    ShowSlider(effect.dialogCaption, AmountCode(id), range.high, range.low, StartText(range),
               effect.amounts == 2 ? range.high : -1, range.low, StartText(range));
    frmImage->mnuEditUndo->SetEnabled(true);
}

}  // namespace

TfrmAmount::TfrmAmount() {
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    SetClientWidth(262);
    SetClientHeight(168);
    // With key preview the form gets Escape even while a bar or button has the focus.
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
    // There is nothing to take back before the first Apply, which enables the button; UndoEffect
    // disables it again.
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
    labelAmount->SetCaption(AmountText(ServedEffect().range, trackbar1->Position()));
    DoEvents();
}

void TfrmAmount::trackbar2Change(TObject*) {
    labelAmount2->SetCaption(AmountText(ServedEffect().range, trackbar2->Position()));
    DoEvents();
}

void TfrmAmount::cmdApplyClick(TObject*) {
    if (!PictureHeld()) return;
    WaitCursor();
    BackupImage();
    ApplyEffect(labelAmount->Caption(), labelAmount2->Caption());
    frmImage->Repaint();
    NormalCursor();
    // Every Apply counts as one change: three of them and one Undo add 2 to the count.
    giEditFlag += 1;
    cmdUndo->SetEnabled(true);
}

void TfrmAmount::cmdUndoClick(TObject*) { UndoEffect(1); }

void TfrmAmount::FormKeyDown(TObject*, WORD& Key, TShiftState) {
    // A modal result other than zero ends ShowModal; what was applied stays in the picture.
    if (Key == VK_ESCAPE) SetModalResult(1);
}

void ShowSlider(const std::string& caption, int code, int max1, int min1, const std::string& label1, int max2,
                int min2, const std::string& label2) {
    // This must come first: a change event raised while the bars are set up formats its text by
    // the range of this effect.
    giEffectsFlag = code;
    frmAmount->SetCaption(caption);
    frmAmount->trackbar1->SetMax(max1);
    frmAmount->trackbar1->SetMin(min1);
    frmAmount->trackbar1->SetPosition(min1);
    // The label is set after the position, so that a change event from the bar can't leave its own
    // text in place of the start label.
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

void TfrmImage::mnuEffectsGammaCorrectionClick(TObject*) { AmountEntry(kGammaCorrection); }
void TfrmImage::mnuEffectsBlurClick(TObject*) { AmountEntry(kBlur); }
void TfrmImage::mnuEffectsBrightnessClick(TObject*) { AmountEntry(kBrightness); }
void TfrmImage::mnuEffectsContrastClick(TObject*) { AmountEntry(kContrast); }
void TfrmImage::mnuEffectsKodalithClick(TObject*) { AmountEntry(kKodalith); }
void TfrmImage::mnuEffectsPixellizeClick(TObject*) { AmountEntry(kPixellize); }
void TfrmImage::mnuEffectsFilterColorsBlueClick(TObject*) { AmountEntry(kFilterBlue); }
void TfrmImage::mnuEffectsFilterColorsGreenClick(TObject*) { AmountEntry(kFilterGreen); }
void TfrmImage::mnuEffectsFilterColorsRedClick(TObject*) { AmountEntry(kFilterRed); }
