// `zelk FILE` for a picture: the image window shows it before the browser is made; the
// browser then comes behind it with the file chosen alone, and the viewing goes on as
// after a double click on the file.
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cstring>

#include "browser_fixture.h"
#include "imaging/loadgraphic.h"
#include "modal.h"
#include "platform/win/files.h"
#include "viewer/frmImage.h"

namespace {

class StartFile : public BrowserCommands {};

// Each start, with the picture decoded on a thread of its own while the program starts
// (true) and without (false): what the user sees is the same.
class StartFileDecodedAhead : public StartFile, public ::testing::WithParamInterface<bool> {
protected:
    int StartOn(const std::string& name) {
        if (GetParam()) DecodeStartPictureAhead(Host(""), name, ahead_);
        const int result = WinMain(name, ahead_);
        imgdes left {};
        LoadNotes notes;
        double seconds = 0;
        EXPECT_FALSE(ahead_.Take(Win(name), left, notes, seconds)) << "the picture decoded ahead is taken or dropped";
        return result;
    }
    // Image1 holds the file's picture, as its codec decodes it.
    void ExpectPictureOf(const std::string& name) {
        imgdes expected {};
        ASSERT_EQ(allocimage(&expected, ImageWidth(&Image1), ImageHeight(&Image1), ImageBits(&Image1)), IL_OK);
        EXPECT_EQ(loadbmp(Win(name).c_str(), &expected), IL_OK);
        const size_t bytes = size_t {expected.buffwidth} * ImageHeight(&expected);
        EXPECT_EQ(std::memcmp(expected.ibuff, Image1.ibuff, bytes), 0) << name;
        freeimage(&expected);
    }

private:
    PictureAhead ahead_;
};

// Notes, at the image window's first paint, whether the browser had been made.
class FirstImagePaint : public QObject {
public:
    FirstImagePaint() { qApp->installEventFilter(this); }
    ~FirstImagePaint() override { qApp->removeEventFilter(this); }
    bool seen = false;
    bool browserMade = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen && event->type() == QEvent::Paint && dynamic_cast<TfrmImage*>(watched)) {
            seen = true;
            browserMade = Application->MainForm() != nullptr;
        }
        return false;
    }
};

TEST_P(StartFileDecodedAhead, APictureShowsBeforeTheBrowserAndGoesOnAsADoubleClick) {
    for (const char* name : {"a.bmp", "c.bmp"}) MakePicture(name, 12, 8, 24);
    WriteBytes(Host("b.avi"), std::vector<unsigned char>(64, 0));  // passed over by Space
    FirstImagePaint firstPaint;
    MessageBoxScript boxes;
    boxes.Expect(IDNO);
    Watchdog watchdog;
    std::string caption;
    std::vector<std::string> chosen;
    auto chosenNames = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < frmMain->filelist1->Count(); ++i)
            if (frmMain->filelist1->Selected(i)) names.push_back(frmMain->filelist1->Items()[i]);
        return names;
    };
    // The browser behind the picture, which keeps the keyboard: a change, then Space, asks
    // first and opens the next picture; Escape returns to the browser, and Escape there ends.
    WhenTrue([] { return Application->MainForm() && Application->MainForm()->isVisible() && frmImage->isVisible(); },
             [&] {
                 caption = frmImage->Caption();
                 ExpectPictureOf("a.bmp");
                 chosen = chosenNames();
                 EXPECT_EQ(QApplication::activeModalWidget(), frmImage);
                 EXPECT_EQ(QApplication::activeWindow(), frmImage);
                 frmImage->mnuEffectsNegative->Click();
                 QTest::keyClick(frmImage, Qt::Key_Space);
                 WhenTrue([&] { return gszGraphicFile == Win("c.bmp") && frmImage->isVisible(); },
                          [&] {
                              QTest::keyClick(frmImage, Qt::Key_Escape);
                              WhenTrue([] { return !frmImage->isVisible(); },
                                       [&] {
                                           chosen = chosenNames();
                                           QTest::keyClick(frmMain->filelist1, Qt::Key_Escape);
                                       },
                                       "the return to the browser");
                          },
                          "the next picture's showing");
             },
             "the browser behind the picture");
    EXPECT_EQ(StartOn("a.bmp"), 0);
    EXPECT_TRUE(firstPaint.seen);
    EXPECT_FALSE(firstPaint.browserMade) << "the picture painted before the browser was made";
    EXPECT_EQ(caption.rfind("a.bmp(12 x 8 x 24) (Loaded in ", 0), 0u) << caption;
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{"You've made changes to " + Win("a.bmp") + ".  Do you want to save them?"});
    EXPECT_EQ(chosen, std::vector<std::string>{"c.bmp"}) << "the list ends on the picture shown last";
    EXPECT_TRUE(win::FileExists(Win("zelk30.opt"))) << "the browser read and wrote its options";
}

// A picture that cannot be loaded shows nothing ahead: the browser opens it as a double
// click does and says why.
TEST_P(StartFileDecodedAhead, APictureThatCannotBeLoadedIsReportedByTheBrowser) {
    WriteBytes(Host("bad.jpg"), std::vector<unsigned char>(100, 7));
    FirstImagePaint firstPaint;
    MessageBoxScript boxes;
    boxes.Expect(IDOK);
    Watchdog watchdog;
    WhenTrue([&] { return boxes.pending() == 0; },
             [] { QTest::keyClick(frmMain->filelist1, Qt::Key_Escape); }, "the message");
    EXPECT_EQ(StartOn("bad.jpg"), 0);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"'bad.jpg' is a bad JPG file."});
    EXPECT_FALSE(firstPaint.seen);
}

// What opens ahead of the browser is what its file list shows as a picture.
TEST_F(StartFile, ThePicturesThatOpenAheadAreThoseTheListShows) {
    for (const char* name : {"a.bmp", "B.JPG", "c.Tga", "d.tiff", ".hidden.jpg", "back\\slash.pcx", "film.avi",
                             "notes.txt"})
        WriteBytes(Host(name), std::vector<unsigned char>(10, 1));
    mkdir(Host("folder.jpg").c_str(), 0755);
    Start();
    const std::vector<std::string> listed = ListedNames();
    for (const char* name : {"a.bmp", "B.JPG", "c.Tga", "d.tiff", ".hidden.jpg", "back\\slash.pcx", "film.avi",
                             "notes.txt", "folder.jpg", "missing.jpg"}) {
        const bool shown = std::find(listed.begin(), listed.end(), name) != listed.end();
        EXPECT_EQ(ListedAsPicture(name), shown && std::string(name) != "film.avi") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(, StartFileDecodedAhead, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "DecodedAhead" : "DecodedInTheWindow";
                         });

}  // namespace
