// The Windows layer's message boxes, message processing and cursor go to the window
// system that the program sets; without one, nothing is shown and nothing is agreed to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/qtwindowsystem.h"
#include "platform/win/windows.h"

namespace {

// Puts the Qt window system back, which the test program runs on.
struct WindowSystemScope {
    ~WindowSystemScope() { win::UseQtWindowSystem(); }
};

TEST(WindowSystem, WithoutOneABoxGetsItsFirstButtonAndYesNoIsNo) {
    WindowSystemScope scope;
    win::SetWindowSystem({});
    EXPECT_EQ(MessageBox("Saved.", "Title", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(MessageBox("Replace it?", "Title", MB_YESNO), IDNO);
    win::ProcessMessages();
    win::SetScreenCursor(win::kHourGlassCursor);
    EXPECT_EQ(win::ScreenCursor(), win::kHourGlassCursor);
    win::SetScreenCursor(win::kDefaultCursor);
}

TEST(WindowSystem, CallsGoToTheProgramsWindowSystemAndATestResponderComesFirst) {
    WindowSystemScope scope;
    std::vector<std::string> shown;
    int pumped = 0;
    std::vector<win::Cursor> cursors;
    win::SetWindowSystem({[&](const std::string& text, const std::string&, unsigned) {
                              shown.push_back(text);
                              return IDYES;
                          },
                          [&] { ++pumped; }, [&](win::Cursor c) { cursors.push_back(c); }});
    EXPECT_EQ(MessageBox("Replace it?", "Title", MB_YESNO), IDYES);
    win::ProcessMessages();
    win::SetScreenCursor(win::kHourGlassCursor);
    win::SetScreenCursor(win::kDefaultCursor);

    win::SetMessageBoxResponder([](const std::string&, const std::string&, unsigned) { return IDNO; });
    EXPECT_EQ(MessageBox("Delete it?", "Title", MB_YESNO), IDNO);
    win::SetMessageBoxResponder(nullptr);

    EXPECT_EQ(shown, std::vector<std::string>{"Replace it?"});
    EXPECT_EQ(pumped, 1);
    EXPECT_EQ(cursors, (std::vector<win::Cursor>{win::kHourGlassCursor, win::kDefaultCursor}));
}

}  // namespace
