// Space and Backspace in the image window open the next and the previous picture of the
// file list, passing over films, each as a double click opens it.
#include <QTest>
#include <functional>

#include "browser_fixture.h"
#include "modal.h"
#include "viewer/frmImage.h"

namespace {

class Stepping : public BrowserCommands {};

TEST_F(Stepping, SpaceAndBackspaceOpenTheNeighboursPassingOverFilms) {
    for (const char* name : {"a.bmp", "c.bmp", "d.bmp"}) MakePicture(name, 12, 8, 24);
    WriteBytes(Host("b.avi"), std::vector<unsigned char>(64, 0));  // never opened
    Start();
    ASSERT_EQ(frmMain->filelist1->Items(), (std::vector<std::string>{"a.bmp", "b.avi", "c.bmp", "d.bmp"}));
    frmMain->filelist1->SetSelected(3, true);

    // Each showing records its picture and presses the next key; Escape ends the run.
    const std::string question = "You've made changes to " + Win("c.bmp") + ".  Do you want to save them?";
    std::vector<std::string> shown;
    struct Key {
        std::function<void()> press;
        bool opensAnother;
    } keys[] = {
        {[] { QTest::keyClick(frmImage, Qt::Key_Space); }, false},  // d is the last: nothing happens
        {[] { QTest::keyClick(frmImage, Qt::Key_Backspace); }, true},
        {[] {
             frmImage->mnuEffectsNegative->Click();  // a change: the question comes first
             QTest::keyClick(frmImage, Qt::Key_Backspace);
         },
         true},
        {[] { QTest::keyClick(frmImage, Qt::Key_Backspace); }, false},  // a is the first: nothing happens
        {[] { QTest::keyClick(frmImage, Qt::Key_Escape); }, false},
    };
    size_t next = 0;
    std::function<void(QWidget*)> onShow = [&](QWidget*) {
        shown.push_back(gszGraphicFile);
        while (next < std::size(keys)) {
            const Key& key = keys[next++];
            if (key.opensAnother) WhenModalShown(onShow);
            key.press();
            if (key.opensAnother || !frmImage->isVisible()) return;
        }
    };
    MessageBoxScript boxes;
    boxes.Expect(IDNO);
    Watchdog watchdog;
    WhenModalShown(onShow);
    frmMain->filelist1DblClick(frmMain->filelist1);
    EXPECT_EQ(shown, (std::vector<std::string>{Win("d.bmp"), Win("c.bmp"), Win("a.bmp")}));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{question});
    EXPECT_FALSE(frmImage->isVisible());
    EXPECT_TRUE(frmMain->filelist1->Selected(0)) << "the list ends on the picture shown last";
    EXPECT_FALSE(frmMain->filelist1->Selected(3));
}

}  // namespace
