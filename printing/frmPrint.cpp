/*
 * Builds the print dialog in code and runs the print job from its OK button. An OK click first
 * goes through ReadRequest, which turns the edit texts into numbers and stops at the first bad
 * one. cmdOKClick then prints Image1, or its grey copy in ImageEight, with one printimage call per
 * copy. Size, depth and job name come from the shared ImageDesc, which must therefore describe
 * Image1 when OK is clicked.
 */
#include "frmPrint.h"

#include <cctype>
#include <climits>

#include "imaging/saveimage.h"
#include "imaging/slots.h"
#include "platform/imagelib/display/print.h"
#include "platform/win/windows.h"
#include "printing/getprinterdc.h"
#include "shell/common.h"
#include "shell/globals.h"

namespace {

// A number as the edits give it: leading blanks skipped, an optional sign and the digits
// that follow, up to the first other character; no digits give 0. Held within 32 bits.
int ReadNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    // Clamping after each digit keeps value * 10 far inside 64 bits however long the text is:
    // 99999999999 ends as 2147483647. The negated limit fits an int as well.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX);
    return static_cast<int>(negative ? -value : value);
}

template <class Control>
Control* Place(QWidget* parent, int left, int top, int width, int height) {
    auto* control = new Control(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// Two characters are the most a user can type, so an entry reaches 99 at most. The label must
// already exist, since it is given the edit as its focus control.
TEdit* PlaceEdit(QWidget* parent, int top, const std::string& text, TLabel* label) {
    auto* edit = Place<TEdit>(parent, 128, top, 33, 21);
    edit->SetMaxLength(2);
    edit->SetText(text);
    label->SetFocusControl(edit);
    return edit;
}

// The label sits 3 lower than the edit placed with the same top, which lines up their texts: row
// 40 puts the label at 43.
TLabel* PlaceLabel(QWidget* parent, int top, const std::string& caption) {
    auto* label = Place<TLabel>(parent, 8, top + 3, 116, 15);
    label->SetCaption(caption);
    return label;
}

TRadioButton* PlaceOption(QWidget* parent, int top, const std::string& caption) {
    auto* option = Place<TRadioButton>(parent, 12, top, 110, 17);
    option->SetCaption(caption);
    return option;
}

}  // namespace

TfrmPrint::TfrmPrint() {
    SetCaption("Zelk 3.0 Printing");
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    SetClientWidth(318);
    SetClientHeight(170);
    SetPosition(poScreenCenter);
    SetDialog(true);
    QWidget* client = ClientArea();

    Label1 = PlaceLabel(client, 10, "Width (inches)");
    txtWidth = PlaceEdit(client, 10, "", Label1);
    Label2 = PlaceLabel(client, 40, "Height (inches)");
    txtHeight = PlaceEdit(client, 40, "", Label2);
    Label3 = PlaceLabel(client, 70, "Copies");
    txtCopies = PlaceEdit(client, 70, "1", Label3);
    Label4 = PlaceLabel(client, 100, "Border Width (pixels)");
    txtBorderWidth = PlaceEdit(client, 100, "1", Label4);
    checkProportional = Place<TCheckBox>(client, 8, 136, 120, 17);
    checkProportional->SetCaption("Proportional");
    checkProportional->SetChecked(true);

    GroupBox1 = Place<TGroupBox>(client, 176, 6, 134, 98);
    GroupBox1->SetCaption("Printing Technique");
    QFont caption = font();
    caption.setBold(true);
    GroupBox1->setFont(caption);
    optionColor = PlaceOption(GroupBox1, 22, "Color");
    optionHalftone = PlaceOption(GroupBox1, 46, "Halftone");
    optionScatter = PlaceOption(GroupBox1, 70, "Scatter");
    QFont plain = font();
    plain.setBold(false);  // the caption alone is bold
    for (TRadioButton* option : {optionColor, optionHalftone, optionScatter}) option->setFont(plain);
    optionScatter->SetChecked(true);

    cmdOK = Place<TButton>(client, 206, 130, 75, 25);
    cmdOK->SetCaption("OK");
    cmdOK->OnClick = [this](TObject* sender) { cmdOKClick(sender); };
    OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    SetActiveControl(txtWidth);
}

// The results count only when this returns true, because a later check can fail after earlier
// values are already stored. An empty edit reads as 0, which passes as a border but is refused as
// a width or as a number of copies.
bool TfrmPrint::ReadRequest(int& border, int& technique, int& width, int& height, int& copies) {
    border = ReadNumber(txtBorderWidth->Text());
    if (border < 0) {
        ErrorMessage("Invalid border width!");
        return false;
    }
    // Scatter is also the answer when no option is checked.
    technique = optionColor->Checked() ? PRT_COLOR : optionHalftone->Checked() ? PRT_HALFTONE : PRT_SCATTER;
    width = ReadNumber(txtWidth->Text());
    if (width < 1 || width > 8) {
        ErrorMessage("Please choose a width between 1 and 8 inches, inclusive.");
        return false;
    }
    // The proportional height to the thousandth of an inch: whole inches would squash the
    // picture (640 x 480 at 2 inches wide would print 1 inch high, not 1.5).
    const int64_t thousandths = checkProportional->Checked() && ImageDesc.iWidth > 0
                                    ? int64_t(ImageDesc.iHeight) * width * 1000 / ImageDesc.iWidth
                                    : int64_t(ReadNumber(txtHeight->Text())) * 1000;
    // The limits apply to the computed height too, so a valid width can still be refused: 640 x
    // 480 at 1 inch wide gives 750, under 1 inch, while 480 x 640 at 8 inches gives 10666 and
    // passes. With no picture width to divide by, the typed height is used even if Proportional is
    // checked.
    if (thousandths < 1000 || thousandths > 11000) {
        ErrorMessage("Please choose a height between 1 and 11, inclusive.");
        return false;
    }
    height = static_cast<int>(thousandths);
    copies = ReadNumber(txtCopies->Text());
    if (copies < 1 || copies > 32000) {
        ErrorMessage("The number of copies is invalid!");
        return false;
    }
    return true;
}

void TfrmPrint::cmdOKClick(TObject*) {
    int border, technique, width, height, copies;
    if (!ReadRequest(border, technique, width, height, copies)) return;
    // Begun before WaitCursor, which already processes waiting messages: a second OK click handled
    // there or in the loop below would find a command running and return without printing. The
    // command lasts until this function returns, so it also covers the closing message box.
    win::LongCommand command;
    if (!command.Began()) return;

    WaitCursor();
    std::string problem;
    // Pictures deeper than 4 bits print from their grey copy, whatever the technique.
    const bool grey = ImageDesc.iBitsPerPixel > 4;
    if (grey && ReduceToGray() != 1) problem = "There is not enough memory for the picture's grey copy.";
    // A 4-bit picture prints straight from Image1, an 8-bit or 24-bit one from ImageEight, which
    // must stay allocated until the last copy is done.
    const imgdes* picture = grey ? &ImageEight : &Image1;
    HDC printer = problem.empty() ? GetPrinterDC(problem) : nullptr;
    // The job is named after the picture, as the queue lists it.
    if (printer) StartDoc(printer, ImageDesc.szFileName);
    int failedPage = IL_OK;
    for (int copy = 1; copy <= copies; ++copy) {
        // Both sides are in thousandths of an inch, but only the height arrives that way: 640 x
        // 480 at 2 inches wide gives 2000 by 1500.
        const RECT rect{0, 0, width * 1000, height};
        // (The library takes the image window for dialogs of its own; it shows none, and the
        // window's class is not known here.)
        const int rc = printimage(nullptr, printer, technique, picture, &rect, border, nullptr);
        // The first failing code is kept, and the copies after it are still tried.
        if (failedPage == IL_OK) failedPage = rc;
        DoEvents();
    }
    if (grey) FreeImageMemory({kImageEight, kEndOfSlots});
    // A null context is not deleted, which leaves the reason already in `problem` for the message
    // below.
    if (printer && !DeleteDC(printer)) problem = win::LastPrinterError();
    NormalCursor();
    if (!problem.empty()) ErrorMessage("Nothing was printed. " + problem);
    else if (failedPage != IL_OK) ErrorMessage("Not every copy could be printed.");
    else if (const std::string notice = win::LastJobNotice(); !notice.empty()) InfoMessage(notice);
    // Reached after a failed job as well, so the dialog closes whatever the outcome; only a
    // refused entry or a command already running leaves it open.
    SetModalResult(mrOk);
}

void TfrmPrint::FormKeyDown(TObject*, WORD& key, TShiftState) {
    // Escape closes the dialog as its close box does, printing nothing.
    if (key == VK_ESCAPE) {
        key = 0;
        Close();
    }
}
