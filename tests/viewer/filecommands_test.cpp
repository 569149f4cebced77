// The image window's Save, Save As, Copy and Wallpaper.
#include <sys/stat.h>

#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/win/files.h"
#include "viewer_support.h"

namespace {

bool Exists(const std::string& host) {
    struct stat st {};
    return stat(host.c_str(), &st) == 0;
}

TEST_F(ViewerTest, SaveAsksBeforeReplacingThePicturesFile) {
    WritePicture("photo.bmp", 6, 4);
    Open("photo.bmp");
    frmImage->mnuEffectsNegative->Click();
    const std::string question = "'photo.bmp' exists.  Do you want to overwrite it?";
    {
        // The block ends this script before the next one begins, so each holds the texts of its
        // own Save only.
        MessageBoxScript boxes;
        boxes.Expect(IDNO);
        const auto before = ReadBytes(c_.File("photo.bmp"));
        frmImage->mnuFileSave->Click();
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{question});
        EXPECT_EQ(ReadBytes(c_.File("photo.bmp")), before);
        // A No leaves the change unsaved, so it stays counted.
        EXPECT_EQ(giEditFlag, 1);
    }
    MessageBoxScript boxes;
    boxes.Expect(IDYES);
    frmImage->mnuFileSave->Click();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{question});
    EXPECT_EQ(giEditFlag, 0);
    std::string message;
    // Read back from the disk. The file was written at 24 bits, so finding 8 also proves that the
    // Yes replaced it.
    LoadGraphic(Win("photo.bmp"), "photo.bmp", message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(ImageDesc.iBitsPerPixel, 8) << "a 24-bit picture is saved as an 8-bit BMP";
}

TEST_F(ViewerTest, SaveAsWritesTheDerivedNameAtTheEntrysQuality) {
    WritePicture("my.holiday.bmp", 6, 4);
    Open("my.holiday.bmp");
    frmImage->mnuEffectsMirror->Click();
    // The new name is cut at the first dot, not the last: "my.holiday.bmp" becomes "my" plus the
    // extension of the format.
    struct Case {
        TMenuItem* TfrmImage::*entry;
        const char* target;
    } cases[] = {{&TfrmImage::mnuSaveAsJPG60, "my.JPG"},
                 {&TfrmImage::mnuFileSaveAsTGA, "my.TGA"},
                 {&TfrmImage::mnuFileSaveAsTIF, "my.TIF"}};
    // No answers are scripted here, because none of the three targets exists yet and nothing needs
    // asking.
    for (const Case& c : cases) {
        (frmImage->*c.entry)->Click();
        EXPECT_TRUE(Exists(c_.File(c.target))) << c.target;
    }
    EXPECT_EQ(giEditFlag, 0);
    // A second Save As JPG asks before it replaces the first.
    MessageBoxScript boxes;
    boxes.Expect(IDNO);
    frmImage->mnuSaveAsJPG90->Click();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"'my.JPG' exists.  Do you want to overwrite it?"});
}

// A save that fails keeps the changes counted, so that closing still asks about them.
TEST_F(ViewerTest, AFailedSaveKeepsTheChangesCounted) {
    // Large enough to break the limit set below: 64 x 48 pixels are 3072 bytes at 8 bits, against
    // 100 allowed.
    WritePicture("photo.bmp", 64, 48);
    Open("photo.bmp");
    frmImage->mnuEffectsNegative->Click();
    const auto before = ReadBytes(c_.File("photo.bmp"));
    const std::string full = "Your hard drive is full.  Please clear off some space and try again.";
    struct Case {
        const char* what;
        TMenuItem* TfrmImage::*entry;
        std::vector<std::string> boxes;
    } cases[] = {
        {"Save", &TfrmImage::mnuFileSave, {"'photo.bmp' exists.  Do you want to overwrite it?", full}},
        {"Save As PCX", &TfrmImage::mnuFileSaveAsPCX, {full}},
        {"Save As JPG", &TfrmImage::mnuSaveAsJPG90, {full}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBoxScript boxes;
        // Each box but the last is a question and gets a Yes; the last is the report of the full
        // disk. Save thus needs Yes then OK, and the two Save As entries need OK alone.
        for (size_t i = 1; i < c.boxes.size(); ++i) boxes.Expect(IDYES);
        boxes.Expect(IDOK);
        {
            // The limit lasts for the click only and is gone before the next case runs.
            FileSizeLimit disk(100);
            (frmImage->*c.entry)->Click();
        }
        EXPECT_EQ(boxes.texts(), c.boxes);
        EXPECT_EQ(giEditFlag, 1);
    }
    // Although the overwriting was agreed to, the failed Save leaves the old file byte for byte.
    EXPECT_EQ(ReadBytes(c_.File("photo.bmp")), before);
}

TEST_F(ViewerTest, CopyPutsThePictureOnTheClipboardAndASecondCopyReplacesIt) {
    WritePicture("c.bmp", 5, 3);
    Open("c.bmp");
    frmImage->mnuEditCopy->Click();
    QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(5, 3));
    // The corner farthest from the origin, so that a flipped or shifted copy would show.
    // PatternColour(4, 2) is red 170, green 126, blue 22.
    const QRgb corner = copied.pixel(4, 2);
    const int32_t expected = PatternColour(4, 2);
    // Red is the low byte in the library's colours but not in a QRgb, so the channels are compared
    // one at a time.
    EXPECT_EQ(qRed(corner), expected & 0xFF);
    EXPECT_EQ(qBlue(corner), expected >> 16 & 0xFF);

    frmImage->mnuEffectsNegative->Click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().pixel(4, 2), corner) << "the clipboard holds its own copy";
    frmImage->mnuEditCopy->Click();
    // The mask flips the three colours and leaves the alpha byte alone.
    EXPECT_EQ(QGuiApplication::clipboard()->image().pixel(4, 2), corner ^ 0x00FFFFFF);
}

// A stand-in desktop tool on PATH that records its arguments, one per line.
class DesktopTool {
public:
    DesktopTool(const TempFolder& folder, const std::string& name) : log_(folder.File(name + ".log")) {
        const std::string script = folder.File(name);
        // The lines are appended, so several calls add up in one log. The loop and echo are built
        // into the shell, so the script works even when PATH holds nothing but its own folder. The
        // log's path stands in single quotes and must not contain one. The stream is a temporary,
        // closed at the end of this statement, before the script can be run.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" << log_ << "'; done\n";
        // A newly written file is not executable, and without that bit it could not be run as a
        // command.
        chmod(script.c_str(), 0755);
    }
    std::string Calls() const {
        // If the tool was never run there is no log, and the result is an empty string. The tests
        // use that to show that the desktop was left alone.
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string log_;
};

// Sets an environment variable for the length of a scope and puts the earlier state back at its
// end.
class Setting {
public:
    Setting(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv, which may overwrite the text that getenv points
        // to.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    // A variable that did not exist before is removed rather than left empty.
    ~Setting() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

// The desktop's setting names the file by a URI: the Windows folder's space and '#'
// percent-encoded.
TEST_F(ViewerTest, WallpaperWritesTheFileAndSetsItThroughTheDesktopsTool) {
    TempFolder tools;
    DesktopTool gsettings(tools, "gsettings");
    // PATH holds the tools folder alone, so a real tool on the machine running the test is not
    // found and its wallpaper stays as it is. The settings are destroyed before the folder they
    // point to.
    Setting path("PATH", tools.path()), desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME"),
        folder("ZELK_WINDOWS_DIR", c_.File("My Pictures #1"));
    WritePicture("w.bmp", 6, 4);
    Open("w.bmp");
    frmImage->mnuEffectsWallpaper->Click();
    BmpInfo info{};
    ASSERT_EQ(bmpinfo(Win("My Pictures #1\\zelk30.bmp").c_str(), &info), IL_OK);
    EXPECT_EQ(info.biBitCount, 8);
    // Unencoded, the '#' would start a URI's fragment and cut the path short.
    const std::string uri = "file://" + c_.File("My%20Pictures%20%231/zelk30.bmp");  // c_ has no such characters
    // Two calls of four arguments each, because GNOME keeps separate pictures for the light and
    // the dark style.
    EXPECT_EQ(gsettings.Calls(), "set\norg.gnome.desktop.background\npicture-uri\n" + uri +
                                     "\nset\norg.gnome.desktop.background\npicture-uri-dark\n" + uri + "\n");
    EXPECT_EQ(giEditFlag, 0);
}

// A wallpaper file that cannot be written is reported, and the desktop keeps its own.
TEST_F(ViewerTest, WallpaperThatCannotBeWrittenLeavesTheDesktopAlone) {
    TempFolder tools;
    DesktopTool gsettings(tools, "gsettings");
    Setting path("PATH", tools.path()), desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME"),
        folder("ZELK_WINDOWS_DIR", c_.File("WINDOWS"));
    WritePicture("w.bmp", 64, 48);
    Open("w.bmp");
    MessageBoxScript boxes;
    boxes.Expect(IDOK);
    {
        FileSizeLimit disk(100);
        frmImage->mnuEffectsWallpaper->Click();
    }
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{"Your hard drive is full.  Please clear off some space and try again."});
    // The write fails before any tool is started, so the recorder has no log.
    EXPECT_EQ(gsettings.Calls(), "");
}

TEST_F(ViewerTest, WallpaperWithoutAnyDesktopToolSaysSo) {
    TempFolder tools;
    // The tools folder is still empty, so no command can be found through PATH.
    Setting path("PATH", tools.path()), desktop("XDG_CURRENT_DESKTOP", "KDE"),
        folder("ZELK_WINDOWS_DIR", c_.File("WINDOWS"));
    WritePicture("w.bmp", 6, 4);
    Open("w.bmp");
    MessageBoxScript boxes;
    boxes.Expect(IDOK);
    frmImage->mnuEffectsWallpaper->Click();
    // An ASSERT, because the next line reads the first text and must not run without one.
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_NE(boxes.texts()[0].find("wallpaper could not be set"), std::string::npos);

    // Another desktop falls back to feh.
    DesktopTool feh(tools, "feh");
    // PATH already names the folder, so the new tool is found without changing a setting. It is
    // given the plain host path, not a URI.
    frmImage->mnuEffectsWallpaper->Click();
    EXPECT_EQ(feh.Calls(), "--bg-fill\n" + c_.File("WINDOWS/zelk30.bmp") + "\n");
}

}  // namespace
