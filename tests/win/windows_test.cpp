// The Windows layer's message boxes, message processing and cursor go to the window
// system that the program sets; without one, nothing is shown and nothing is agreed to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "modal.h"
#include "platform/win/qtwindowsystem.h"
#include "platform/win/windows.h"

namespace {

// Puts the Qt window system back, which the test program runs on.
struct WindowSystemScope {
    // The restore sits in a destructor so that it also runs when a test returns early. Declare the
    // scope before the call that swaps the window system.
    ~WindowSystemScope() { win::UseQtWindowSystem(); }
};

TEST(WindowSystem, WithoutOneABoxGetsItsFirstButtonAndYesNoIsNo) {
    WindowSystemScope scope;
    win::SetWindowSystem({});
    // The icon flag is combined with the button flag and must not change the answer.
    EXPECT_EQ(MessageBox("Saved.", "Title", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(MessageBox("Replace it?", "Title", MB_YESNO), IDNO);
    win::ProcessMessages();
    win::SetScreenCursor(win::kHourGlassCursor);
    // The layer keeps the cursor itself, so the value can be read back with no window system to
    // show it.
    EXPECT_EQ(win::ScreenCursor(), win::kHourGlassCursor);
    win::SetScreenCursor(win::kDefaultCursor);
}

TEST(WindowSystem, CallsGoToTheProgramsWindowSystemAndATestResponderComesFirst) {
    WindowSystemScope scope;
    std::vector<std::string> shown;
    int pumped = 0;
    std::vector<win::Cursor> cursors;
    std::vector<bool> blocks;
    // The callbacks are given by position: message box, message processing, cursor, input block.
    // They hold references to this test's locals, so they must not be called once the test has
    // returned.
    win::SetWindowSystem({[&](const std::string& text, const std::string&, unsigned) {
                              shown.push_back(text);
                              return IDYES;
                          },
                          [&] { ++pumped; }, [&](win::Cursor c) { cursors.push_back(c); },
                          [&](bool block) { blocks.push_back(block); }});
    EXPECT_EQ(MessageBox("Replace it?", "Title", MB_YESNO), IDYES);
    win::ProcessMessages();
    win::SetScreenCursor(win::kHourGlassCursor);
    win::SetScreenCursor(win::kDefaultCursor);

    win::SetMessageBoxResponder([](const std::string&, const std::string&, unsigned) { return IDNO; });
    EXPECT_EQ(MessageBox("Delete it?", "Title", MB_YESNO), IDNO);
    // Taking the responder away lets the boxes of later tests reach the window system again.
    win::SetMessageBoxResponder(nullptr);

    // "Delete it?" is absent because the responder answered it before the window system was asked.
    EXPECT_EQ(shown, std::vector<std::string>{"Replace it?"});
    EXPECT_EQ(pumped, 1);
    EXPECT_EQ(cursors, (std::vector<win::Cursor>{win::kHourGlassCursor, win::kDefaultCursor}));

    {
        win::LongCommand command;
        EXPECT_TRUE(command.Began());
        // Destroyed before the outer command, so an end that wrongly lifted the block would add a
        // second false to the list.
        win::LongCommand nested;
        EXPECT_FALSE(nested.Began()) << "a command does not start inside another";
    }
    // Lives until the test returns, so its own end comes after the check and the expected list
    // stops at true.
    win::LongCommand next;
    EXPECT_TRUE(next.Began());
    EXPECT_EQ(blocks, (std::vector<bool>{true, false, true})) << "the nested one leaves the block alone";
}

// A window with a line edit and a button, shown, and the paint events its edit gets.
class InputWindow : public QObject {
public:
    // Adding the edit and the button to the layout makes the window their parent and owner. This
    // object keeps plain pointers, so the window must outlive its use; the tests declare the
    // window first.
    explicit InputWindow(QWidget* window) : window_(window), edit(new QLineEdit), button(new QPushButton("Go")) {
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(edit);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
        edit->installEventFilter(this);
        window->show();
        window->activateWindow();
        // Keys sent to the window need it active to reach the focused edit. EXPECT is used because
        // ASSERT returns, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Typing and clicking, once through the widgets and once through the window system.
    void TypeAndClick() {
        edit->setFocus();
        QTest::keyClicks(edit, "ab");
        QTest::keyClick(window_->windowHandle(), Qt::Key_C);
        QTest::mouseClick(button, Qt::LeftButton);
        // The window takes the click in its own coordinates, so the button's centre is mapped to
        // them first.
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, button->mapTo(window_, button->rect().center()));
    }
    QWidget* window_;
    QLineEdit* edit;
    QPushButton* button;
    int clicks = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on, so counting a paint does not stop it.
        return false;
    }
};

TEST(LongCommands, TheWindowsPaintButTakeNoUserInputUntilTheCommandEnds) {
    QWidget window;
    InputWindow input(&window);
    {
        win::LongCommand command;
        input.TypeAndClick();
        EXPECT_EQ(input.edit->text(), "");
        EXPECT_EQ(input.clicks, 0);
        // Counted before update(), which just schedules a paint; the wait below lets the event
        // loop deliver it.
        const int paints = input.paints;
        input.edit->update();
        EXPECT_TRUE(WaitUntil([&] { return input.paints > paints; })) << "the window keeps painting";
    }
    input.TypeAndClick();
    // One round gives "abc" and two clicks. "abcabc" or four clicks would mean that the blocked
    // input had been held back and delivered late.
    EXPECT_EQ(input.edit->text(), "abc");
    EXPECT_EQ(input.clicks, 2);
}

TEST(LongCommands, ABoxTheCommandShowsTakesInputAndTheDialogItRunsInDoesNot) {
    Watchdog watchdog;
    // The command runs inside a modal dialog, as printing does in its dialog.
    QDialog dialog;
    // Set before InputWindow shows the dialog. Showing it instead of running exec() makes it modal
    // while the test keeps control.
    dialog.setWindowModality(Qt::ApplicationModal);
    InputWindow input(&dialog);
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    win::LongCommand command;
    input.TypeAndClick();
    EXPECT_EQ(input.edit->text(), "");
    EXPECT_EQ(input.clicks, 0);

    // Arranged before the call, since MessageBox does not return until the box is answered.
    WhenModalShown([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(MessageBox("Replace it?", "Title", MB_YESNO), IDYES) << "Return chose the default button";
}

}  // namespace
