// The slide show: its fitting rule, and a whole show driven offscreen with a short timer.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "modal.h"
#include "slideshow/frmBlack.h"
#include "slideshow/slideshow.h"
#include "support.h"
#include "browser_fixture.h"
#include "viewer/frmImage.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The width is fitted first, then the height, and the frame is centred last. For 1000 x 3000 on
// 1024 x 768 the width already fits, the height cuts it to 256 x 768, and the left edge is (1024 -
// 256) / 2 = 384. For 100000 x 4 on 1920 x 1080 the height, 4 * 1920 / 100000, comes to 0.
TEST(SlideShowFitting, FitsByTurnsWithoutEnlargingAndCentres) {
    struct Case {
        int32_t screenWidth, screenHeight, width, height;
        SlideFrame shown;
    };
    const Case cases[] = {
        {800, 600, 1600, 1200, {0, 0, 800, 600}},
        {800, 600, 2000, 3000, {200, 0, 400, 600}},  // 800 x 1200 first, then 400 x 600
        {800, 600, 320, 200, {240, 200, 320, 200}},
        {1024, 768, 1000, 3000, {384, 0, 256, 768}},
        {1920, 1080, 4000, 3000, {240, 0, 1440, 1080}},
        {1920, 1080, 100000, 4, {0, 540, 1920, 0}},  // a side of 0: the show passes it over
    };
    for (const Case& c : cases) {
        SlideFrame f = FitToScreen(c.width, c.height, c.screenWidth, c.screenHeight);
        EXPECT_EQ(std::vector<int32_t>({f.left, f.top, f.width, f.height}),
                  std::vector<int32_t>({c.shown.left, c.shown.top, c.shown.width, c.shown.height}))
            << c.width << " x " << c.height << " on " << c.screenWidth << " x " << c.screenHeight;
    }
}

// What the screen showed at each picture of a show.
struct Slide {
    std::string file;
    QRect window;
    bool cursorHidden;
    bool backdrop;
    bool popupOffered;
};

// Watches the picture window as an event filter: each Show event records a Slide and queues that
// turn's action, which moves the show on or ends it. The base fixture supplies the browser window
// and the picture files.
class SlideShow : public BrowserCommands, public QObject {
protected:
    // Runs the show; at each picture its action (by turn; the last ends the show if the
    // list runs out) is taken once the window is up.
    void Run(std::vector<std::function<void()>> actions) {
        actions_ = std::move(actions);
        frmImage->installEventFilter(this);
        // Long enough that the timer does not turn the picture before an action does; ShortTimer
        // lowers it to 10 when the timer itself is to be tested.
        frmImage->timer1->SetInterval(60000);
        // The show has to be over when Click returns, because the filter is removed right after it
        // and the tests then read slides_.
        frmMain->mnuSlideShow->Click();
        frmImage->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        slides_.push_back({gszGraphicFile, QRect(frmImage->Left(), frmImage->Top(), frmImage->Width(), frmImage->Height()),
                           cursor && cursor->shape() == Qt::BlankCursor, frmBlack->isVisible(),
                           frmImage->PopupMenu() != nullptr});
        // With three actions, slides 1, 2 and 3 take actions 0, 1 and 2, and a fourth slide takes
        // 2 again. The list must not be empty: 0 - 1 would wrap to a huge index.
        size_t turn = std::min(slides_.size(), actions_.size()) - 1;
        // A zero timer runs the action from the event loop, after this Show event has been
        // delivered.
        QTimer::singleShot(0, actions_[turn]);
        return false;
    }
    std::vector<std::string> ShownFiles() const {
        std::vector<std::string> files;
        for (const Slide& s : slides_) files.push_back(s.file);
        return files;
    }
    static void DoubleClick() { QTest::mouseDClick(frmImage, Qt::LeftButton); }
    static void ShortTimer() { frmImage->timer1->SetInterval(10); }
    static void PressShift() { QTest::keyClick(frmImage, Qt::Key_Shift); }

    std::vector<std::function<void()>> actions_;
    std::vector<Slide> slides_;
};

TEST_F(SlideShow, ShowsTheChosenPicturesInTurnUntilAKey) {
    const int sw = Screen->Width(), sh = Screen->Height();
    MakePicture("a.bmp", sw * 2, sh * 2, 24);
    MakePicture("b.jpg", 40, 20, 24);
    WriteBytes(Host("bad.bmp"), Bytes(60, 1));
    WriteBytes(Host("c.avi"), Bytes(60, 1));
    MakePicture("d.pcx", 40, 20, 24);  // not chosen
    Watchdog watchdog;
    Start();
    // Set beforehand so that the check for 0 after the show proves it was cleared.
    gcPreviewFlag = 1;
    Choose({"a.bmp", "b.jpg", "bad.bmp", "c.avi"});
    // The double click goes from a.bmp to b.jpg, the 10 ms timer then passes over bad.bmp and
    // c.avi and wraps to a.bmp, and Shift ends the show.
    Run({DoubleClick, ShortTimer, PressShift});
    EXPECT_EQ(ShownFiles(), (std::vector<std::string>{"C:\\WORK\\a.bmp", "C:\\WORK\\b.jpg", "C:\\WORK\\a.bmp"}))
        << "a double click, then the timer, give the next picture; a pass starts again at the top";
    ASSERT_EQ(slides_.size(), 3u);
    EXPECT_EQ(slides_[0].window, QRect(0, 0, sw, sh)) << "fitted to the screen";
    EXPECT_EQ(slides_[1].window, QRect((sw - 40) / 2, (sh - 20) / 2, 40, 20)) << "never enlarged, centred";
    for (const Slide& s : slides_) {
        EXPECT_TRUE(s.cursorHidden);
        EXPECT_TRUE(s.backdrop);
        EXPECT_FALSE(s.popupOffered);
    }
    // Shift alone ended it: everything is given back.
    EXPECT_EQ(gcSlideShow, 0);
    EXPECT_EQ(gcQuitKey, 0);
    EXPECT_EQ(gcPreviewFlag, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(frmBlack->isVisible());
    EXPECT_FALSE(frmImage->timer1->Enabled());
    EXPECT_NE(frmImage->PopupMenu(), nullptr);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(MemoryFlags[slot], 0) << slot;
}

TEST_F(SlideShow, EndsAtOnceWhenNothingChosenCanBeShown) {
    WriteBytes(Host("bad.bmp"), Bytes(60, 1));
    WriteBytes(Host("c.avi"), Bytes(60, 1));
    MakePicture("flat.bmp", 100000, 1, 8);  // fitted to a height of 0
    MessageBoxScript boxes;
    boxes.Expect(IDOK).Expect(IDOK);
    Watchdog watchdog;
    Start();
    // Nothing is chosen yet, so no picture should appear; PressShift is there because Run needs at
    // least one action, and it would end a show that did start.
    Run({PressShift});
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"You need to choose the files to have in the slideshow."}));
    Choose({"bad.bmp", "c.avi", "flat.bmp"});
    Run({PressShift});
    EXPECT_TRUE(slides_.empty());
    EXPECT_EQ(boxes.texts().back(), "None of the chosen files could be shown.");
    EXPECT_EQ(gcSlideShow, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(frmBlack->isVisible());
}

}  // namespace
