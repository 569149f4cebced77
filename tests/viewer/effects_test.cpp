// The backup and undo rules, the reductions and the quarter turn, the resize and amount
// dialogs, as the image window's menu runs them.
#include <QTest>

#include "modal.h"
#include "viewer/effects.h"
#include "viewer/frmAmount.h"
#include "viewer/frmResize.h"
#include "viewer_support.h"

namespace {

// The picture in a slot, pixel by pixel.
std::vector<int32_t> Pixels(const imgdes* img) {
    // Row by row from the top, left to right within a row. The size is not part of the result, so
    // a 7 x 3 and a 3 x 7 picture both give 21 values, and tests that turn a picture check its
    // width and height apart.
    std::vector<int32_t> pixels;
    for (int y = 0; y < ImageHeight(img); ++y)
        for (int x = 0; x < ImageWidth(img); ++x) pixels.push_back(getpixelcolor(img, x, y));
    return pixels;
}

// The pattern after the given one-step effects, computed here pixel by pixel.
std::vector<int32_t> Expected(int width, int height, bool negative, bool mirrored) {
    // Filled in the same order as Pixels, so the two vectors can be compared directly.
    std::vector<int32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A mirrored row reads its columns from the far end: at width 9, x = 0 takes column 8
            // and x = 8 takes column 0.
            int32_t c = PatternColour(mirrored ? width - 1 - x : x, y);
            // The XOR flips the 24 colour bits and leaves the top byte 0, as PatternColour does.
            pixels.push_back(negative ? c ^ 0xFFFFFF : c);
        }
    return pixels;
}

TEST_F(ViewerTest, UndoGoesBackOneEffectOnly) {
    WritePicture("p.bmp", 9, 5);
    Open("p.bmp");
    frmImage->mnuEffectsNegative->Click();
    frmImage->mnuEffectsMirror->Click();
    // Each effect counts one change.
    EXPECT_EQ(giEditFlag, 2);
    EXPECT_TRUE(frmImage->mnuEditUndo->Enabled());
    frmImage->mnuEditUndo->Click();
    EXPECT_EQ(Pixels(&Image1), Expected(9, 5, true, false)) << "the negative, not mirrored";
    // Undo takes back one count along with the mirroring. The negative still counts as a change,
    // although nothing is left to undo it with.
    EXPECT_EQ(giEditFlag, 1);
    EXPECT_FALSE(frmImage->mnuEditUndo->Enabled());

    // Negative then Undo gives the picture as loaded and nothing to ask about.
    Open("p.bmp");
    frmImage->mnuEffectsNegative->Click();
    frmImage->mnuEditUndo->Click();
    EXPECT_EQ(Pixels(&Image1), Expected(9, 5, false, false));
    EXPECT_EQ(giEditFlag, 0);
}

// The window does not test the library's answers: on a palette picture, which the noise
// removal and the sharpening refuse, Watercolors keeps what its gamma step made and still
// counts a change.
TEST_F(ViewerTest, WatercolorsGoesOnPastTheStepsThatRefuseThePicture) {
    WritePicture("w.bmp", 9, 6);
    Open("w.bmp");
    MessageBoxScript boxes;
    // The reduction asks before it works, so the Yes has to be in place before the click.
    boxes.Expect(IDYES);
    frmImage->mnuReduce8BitColor->Click();
    ASSERT_EQ(ImageBits(&Image1), 8);
    // The expected picture is made by direct library calls from the same 8-bit start, with the
    // gamma step alone.
    imgdes expected{};
    ASSERT_EQ(allocimage(&expected, 9, 6, 8), IL_OK);
    ASSERT_EQ(copyimage(&Image1, &expected), IL_OK);
    ASSERT_EQ(gammabrighten(0.7, &expected, &expected), IL_OK);
    ASSERT_EQ(removenoise(&expected, &expected), IL_BAD_BPP) << "the fixture must make the later steps fail";
    // Cleared so that the 1 checked below counts Watercolors alone, whatever the reduction left
    // here.
    giEditFlag = 0;
    frmImage->mnuEffectsWatercolors->Click();
    EXPECT_EQ(Pixels(&Image1), Pixels(&expected));
    // The backup slot holds the picture from before the effect. Without this check, a gamma step
    // that did nothing would pass the comparison above.
    EXPECT_NE(Pixels(&Image1), Pixels(&Image2)) << "the gamma step changed the picture";
    EXPECT_EQ(giEditFlag, 1);
    EXPECT_TRUE(frmImage->mnuEditUndo->Enabled());
    freeimage(&expected);
}

TEST_F(ViewerTest, FourQuarterTurnsGiveThePictureBackEachCountingAChange) {
    WritePicture("turn.bmp", 7, 3);
    Open("turn.bmp");
    const std::vector<int32_t> loaded = Pixels(&Image1);
    // The first turn is checked closely while the picture lies on its side, because after four
    // turns a wrong direction would no longer show.
    frmImage->mnuEffectsRotate90->Click();
    EXPECT_EQ(ImageDesc.iWidth, 3);
    EXPECT_EQ(ImageDesc.iHeight, 7);
    EXPECT_EQ(frmImage->PictureClientWidth(), 3);
    EXPECT_EQ(frmImage->Caption(), "C:\\turn.bmp(3 x 7 x 24)");
    EXPECT_FALSE(frmImage->mnuEditUndo->Enabled());
    // In a clockwise turn of a picture of height h, pixel (x, y) goes to (h - 1 - y, x). With h =
    // 3 the corner (0, 0) lands at (2, 0).
    EXPECT_EQ(getpixelcolor(&Image1, 2, 0), PatternColour(0, 0)) << "clockwise: the top-left corner goes top-right";
    for (int turn = 2; turn <= 4; ++turn) frmImage->mnuEffectsRotate90->Click();
    EXPECT_EQ(Pixels(&Image1), loaded);
    // The turns are applied to the backup slot as well, so both slots keep the same shape.
    EXPECT_EQ(Pixels(&Image2), loaded);
    // The count follows the commands run, not the difference from the file: the pixels are as
    // loaded, yet four changes stand.
    EXPECT_EQ(giEditFlag, 4);
}

TEST_F(ViewerTest, ReductionsReplaceBothSlotsAndUndoKeepsTheReducedPicture) {
    WritePicture("r.bmp", 6, 4);
    for (TMenuItem* TfrmImage::*entry : {&TfrmImage::mnuReduce8BitColor, &TfrmImage::mnuReduceColorGrayscale}) {
        // The picture is opened again for each entry, because the reduction before it left 8 bits
        // in both slots.
        Open("r.bmp");
        MessageBoxScript boxes;
        boxes.Expect(IDYES);
        (frmImage->*entry)->Click();
        ASSERT_EQ(boxes.texts(),
                  std::vector<std::string>{"Warning! This action cannot be undone.  Are you sure you want to do this?"});
        EXPECT_EQ(ImageDesc.iBitsPerPixel, 8);
        EXPECT_EQ(ImageBits(&Image1), 8);
        EXPECT_EQ(ImageBits(&Image2), 8);
        EXPECT_EQ(MemoryFlags[3], 0) << "the 8-bit working copy is released";
        // Undo stays enabled after a reduction, but the backup slot was reduced too. Undo
        // therefore brings back this same 8-bit picture and only lowers the count to 0.
        const std::vector<int32_t> reduced = Pixels(&Image1);
        EXPECT_TRUE(frmImage->mnuEditUndo->Enabled());
        frmImage->mnuEditUndo->Click();
        EXPECT_EQ(Pixels(&Image1), reduced);
        EXPECT_EQ(giEditFlag, 0);
    }
}

TEST_F(ViewerTest, ReductionsRefuseTooShallowPicturesAndACancelChangesNothing) {
    // The texts are the boxes that follow the warning. The 4-bit and 1-bit pictures are refused
    // after a Yes, and the 24-bit one could be reduced but gets a No.
    struct Case {
        int bits;
        TMenuItem* TfrmImage::*entry;
        int answer;
        std::vector<std::string> texts;
    } cases[] = {
        {4, &TfrmImage::mnuReduce8BitColor, IDYES,
         {"This action cannot be performed.  You are trying to reduce this image to 8 bits/pixel and this picture's "
          "bits/pixel is 4."}},
        {1, &TfrmImage::mnuReduceColorGrayscale, IDYES,
         {"This action cannot be performed.  You are trying to reduce this image to grayscale and this picture is "
          "already there."}},
        {24, &TfrmImage::mnuReduce8BitColor, IDNO, {}},
    };
    const std::string warning = "Warning! This action cannot be undone.  Are you sure you want to do this?";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string name = "d" + std::to_string(c.bits) + ".bmp";
        WritePicture(name, 8, 8, c.bits);
        Open(name);
        MessageBoxScript boxes;
        boxes.Expect(c.answer);
        // A refusal puts up a second box, which needs its own answer. The cancelled case has none.
        if (!c.texts.empty()) boxes.Expect(IDOK);
        (frmImage->*c.entry)->Click();
        // The warning comes first in all three cases, even where the picture is too shallow: the
        // depth is looked at only after the Yes.
        std::vector<std::string> expected{warning};
        expected.insert(expected.end(), c.texts.begin(), c.texts.end());
        EXPECT_EQ(boxes.texts(), expected);
        EXPECT_EQ(ImageDesc.iBitsPerPixel, c.bits);
        EXPECT_EQ(giEditFlag, 0);
        // The pointer is back to the default on the refused paths as well as the cancelled one.
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
}

// Runs the Resize entry with the dialog filled in by `fill`, which also presses its buttons.
void Resize(std::function<void()> fill) {
    Watchdog watchdog;
    // Arranged before the click, because the click shows a modal dialog and returns only when that
    // has closed. The fill function must therefore close the dialog, by OK or Cancel.
    WhenModalShown([&](QWidget*) { fill(); });
    frmImage->mnuEffectsResize->Click();
}

TEST_F(ViewerTest, ResizeWorksOutTheProportionalHeightAndRefusesBadEntries) {
    WritePicture("big.bmp", 640, 480);
    // The proportional height is width * 480 / 640 with the fraction cut off: 320 gives 240, and
    // 333 gives 249.75, so 249, whatever height was typed. A width of 1 gives 0.75, so 0, which is
    // refused. Entries are read up to the first character that is no digit: "12ab" is 12 and "ab"
    // is no width at all.
    struct Case {
        const char* width;
        const char* height;
        bool proportional;
        std::vector<std::string> messages;
        // The size after the command. It stays 640 x 480 where the entry is refused or the memory
        // is lacking.
        int newWidth, newHeight;
    } cases[] = {
        {"320", "", true, {}, 320, 240},
        {"333", "7", true, {}, 333, 249},
        {"12ab", "9", false, {}, 12, 9},
        {"1", "", true, {"An invalid height was entered!"}, 640, 480},
        {"ab", "9", false, {"An invalid width was entered!"}, 640, 480},
        {"100000", "100000", false, {"There is not enough free memory to perform this operation right now."}, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Open("big.bmp");
        MessageBoxScript boxes;
        for (size_t i = 0; i < c.messages.size(); ++i) boxes.Expect(IDOK);
        // The 100000 case is kept out because the dialog accepts those numbers. The failure comes
        // afterwards, when some 30 GB at 24 bits cannot be had, and by then there is no open
        // dialog to cancel.
        const bool refusedInDialog = !c.messages.empty() && c.newWidth == 640 && std::string(c.width) != "100000";
        Resize([&] {
            frmResize->txtWidth->SetText(c.width);
            frmResize->txtHeight->SetText(c.height);
            frmResize->checkProportional->SetChecked(c.proportional);
            frmResize->cmdOK->click();
            if (refusedInDialog) {
                EXPECT_TRUE(frmResize->Visible()) << "a bad entry keeps the dialog open";
                if (c.proportional) {
                    // The height worked out from the width is written into the field even when it
                    // is then refused.
                    EXPECT_EQ(frmResize->txtHeight->Text(), "0");
                }
                // The refused dialog is still modal, so without this the Resize call would not
                // return.
                frmResize->cmdCancel->click();
            }
        });
        EXPECT_EQ(boxes.texts(), c.messages);
        EXPECT_EQ(ImageDesc.iWidth, c.newWidth);
        EXPECT_EQ(ImageDesc.iHeight, c.newHeight);
        EXPECT_EQ(ImageWidth(&Image1), c.newWidth);
        // The backup slot takes the new size together with the picture.
        EXPECT_EQ(ImageWidth(&Image2), c.newWidth);
        if (c.messages.empty()) {
            EXPECT_EQ(frmImage->Caption(), "C:\\big.bmp(" + std::to_string(c.newWidth) + " x " +
                                               std::to_string(c.newHeight) + " x 24)");
            EXPECT_EQ(giEditFlag, 1);
        }
    }
}

TEST_F(ViewerTest, ResizeCancelChangesNothingAndKeepsTheEntries) {
    WritePicture("c.bmp", 20, 10);
    Open("c.bmp");
    Resize([] {
        frmResize->txtWidth->SetText("5");
        // The key goes to the text field, as it would while someone is typing there, and still
        // cancels the dialog.
        QTest::keyClick(frmResize->txtWidth, Qt::Key_Escape);
    });
    EXPECT_EQ(ImageDesc.iWidth, 20);
    EXPECT_EQ(giEditFlag, 0);
    // The form outlives its showing, so the typed width is still there to read after the dialog
    // has closed.
    EXPECT_EQ(frmResize->txtWidth->Text(), "5");
}

// Shows the amount dialog through its menu entry; `inside` runs while it shows.
void WithAmountDialog(TMenuItem* entry, std::function<void()> inside) {
    Watchdog watchdog;
    // The Escape comes after the callback, so the callback must leave the dialog open. The click
    // returns once the dialog is closed, and callers can then read what the callback collected.
    WhenModalShown([&](QWidget*) {
        inside();
        QTest::keyClick(frmAmount, Qt::Key_Escape);
    });
    entry->Click();
}

TEST_F(ViewerTest, AmountDialogIsSetUpForEachEffect) {
    WritePicture("a.jpg", 8, 8);
    Open("a.jpg");
    // The bar starts at its minimum, and the label shows that value. Gamma counts in hundredths,
    // so its 1 reads ".01" at first. Contrast alone has a second bar.
    struct Case {
        TMenuItem* TfrmImage::*entry;
        const char* caption;
        int min, max;
        const char* label;
        bool secondBar;
    } cases[] = {
        {&TfrmImage::mnuEffectsGammaCorrection, "Gamma Correction", 1, 99, ".01", false},
        {&TfrmImage::mnuEffectsBlur, "Blurring", 1, 255, "1", false},
        {&TfrmImage::mnuEffectsBrightness, "Brightness", 1, 255, "1", false},
        {&TfrmImage::mnuEffectsContrast, "Contrast", 1, 255, "1", true},
        {&TfrmImage::mnuEffectsKodalith, "Kodalith", 1, 255, "1", false},
        {&TfrmImage::mnuEffectsPixellize, "Pixellize", 2, 63, "2", false},
        {&TfrmImage::mnuEffectsFilterColorsBlue, "Blue Maximum", 0, 255, "0", false},
        {&TfrmImage::mnuEffectsFilterColorsGreen, "Green Maximum", 0, 255, "0", false},
        {&TfrmImage::mnuEffectsFilterColorsRed, "Red Maximum", 0, 255, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Switched off before each showing, so that finding it enabled afterwards is the work of
        // this dialog. No Apply is pressed in between.
        frmImage->mnuEditUndo->SetEnabled(false);
        WithAmountDialog(frmImage->*c.entry, [&] {
            EXPECT_EQ(frmAmount->Caption(), c.caption);
            EXPECT_EQ(frmAmount->trackbar1->Min(), c.min);
            EXPECT_EQ(frmAmount->trackbar1->Max(), c.max);
            EXPECT_EQ(frmAmount->trackbar1->Position(), c.min);
            EXPECT_EQ(frmAmount->labelAmount->Caption(), c.label);
            EXPECT_EQ(frmAmount->trackbar2->Visible(), c.secondBar);
            EXPECT_EQ(frmAmount->labelAmount2->Visible(), c.secondBar);
            if (c.secondBar) {
                EXPECT_EQ(frmAmount->labelAmount2->Caption(), "1");
            }
        });
        EXPECT_TRUE(frmImage->mnuEditUndo->Enabled()) << "closing the dialog offers Undo";
        EXPECT_TRUE(frmImage->Visible() == false) << "Escape closed only the dialog";
    }
    // The gamma label shows hundredths once the bar moves.
    WithAmountDialog(frmImage->mnuEffectsGammaCorrection, [] {
        frmAmount->trackbar1->SetPosition(35);
        EXPECT_EQ(frmAmount->labelAmount->Caption(), "0.35");
        // The bar leaves 1 and returns, so that the label for 1 is written by a move: "0.01",
        // where the fresh dialog shows ".01".
        frmAmount->trackbar1->SetPosition(99);
        frmAmount->trackbar1->SetPosition(1);
        EXPECT_EQ(frmAmount->labelAmount->Caption(), "0.01");
    });
}

TEST_F(ViewerTest, ApplyWorksOnTheCurrentPictureAndItsUndoGoesBackOneApply) {
    WritePicture("b.jpg", 8, 8);
    Open("b.jpg");
    // Kept outside the callback, because the pictures are compared again after the dialog has
    // closed.
    std::vector<std::vector<int32_t>> seen;
    WithAmountDialog(frmImage->mnuEffectsBrightness, [&] {
        frmAmount->trackbar1->SetPosition(10);
        for (int press = 0; press < 3; ++press) {
            frmAmount->cmdApply->click();
            seen.push_back(Pixels(&Image1));
        }
        EXPECT_EQ(giEditFlag, 3);
        frmAmount->cmdUndo->click();
        // Three presses leave three pictures, and Undo returns to the one after the second press,
        // not to the picture the dialog opened with.
        EXPECT_EQ(Pixels(&Image1), seen[1]);
        EXPECT_FALSE(frmAmount->cmdUndo->Enabled());
    });
    EXPECT_NE(seen[0], seen[1]) << "each Apply brightens the result of the one before";
    // Three applies less one undo. Closing the dialog with Escape keeps the changes and their
    // count.
    EXPECT_EQ(giEditFlag, 2);
    // The button's state carries over to the next showing.
    WithAmountDialog(frmImage->mnuEffectsBlur, [] { EXPECT_FALSE(frmAmount->cmdUndo->Enabled()); });
}

// The filtered channel becomes its AND with the amount; the other two never change.
TEST_F(ViewerTest, ColourFilterKeepsTheBitsOfTheAmount) {
    imgdes fixture{};
    ASSERT_EQ(allocimage(&fixture, 2, 1, 24), IL_OK);
    // Colours are 0x00BBGGRR, so the red amount sits in the low byte under blue 0x30 and green
    // 0x50.
    setpixelcolor(&fixture, 0, 0, 0x305000 | 200);  // red 200
    setpixelcolor(&fixture, 1, 0, 0x306000 | 100);  // red 100
    ASSERT_EQ(savebmp(Win("f.bmp").c_str(), &fixture, 0), IL_OK);
    freeimage(&fixture);
    Open("f.bmp");
    WithAmountDialog(frmImage->mnuEffectsFilterColorsRed, [] {
        // 128 is a single bit, which tells an AND from an upper limit: 200 (11001000) keeps that
        // bit and gives 128, while 100 (01100100) lacks it and gives 0. A limit would have left
        // 100 as it was.
        frmAmount->trackbar1->SetPosition(128);
        frmAmount->cmdApply->click();
    });
    EXPECT_EQ(getpixelcolor(&Image1, 0, 0), 0x305000 | 128);
    EXPECT_EQ(getpixelcolor(&Image1, 1, 0), 0x306000);
}

}  // namespace
