// The preview panel: its size rule, drawing a picture once, and the states around it.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <QTest>
#include <string>
#include <vector>

#include "browser/frmMain.h"
#include "browser/preview.h"
#include "browser_fixture.h"
#include "imaging/loadgraphic.h"
#include "modal.h"
#include "support.h"
#include "viewer/frmImage.h"

namespace {

TEST(SizePreview, KeepsTheProportionsWithin200By150) {
    struct Case {
        int32_t width, height, previewWidth, previewHeight;
    };
    const Case cases[] = {
        {640, 480, 200, 150}, {1024, 768, 200, 150}, {800, 400, 200, 100}, {100, 100, 150, 150},
        {480, 640, 112, 150}, {300, 1000, 45, 150},  {1000, 4, 200, 0},
        {1, 2000000000, 0, 150},  // no overflow for a header's absurd height
    };
    for (const Case& c : cases) {
        int32_t pw = -1, ph = -1;
        SizePreview(c.width, c.height, pw, ph, 0);
        EXPECT_EQ(pw, c.previewWidth) << c.width << " x " << c.height;
        EXPECT_EQ(ph, c.previewHeight) << c.width << " x " << c.height;
    }
}

class Preview : public BrowserCommands {
protected:
    TPanel* Panel() const { return frmMain->panelPreview; }
    QSize PanelSize() const { return QSize(Panel()->ClientWidth(), Panel()->ClientHeight()); }
    // The panel's colour at a point, as the window shows it (0x00BBGGRR).
    int32_t PanelColour(int x, int y) const {
        QRgb rgb = Panel()->grab().toImage().pixel(x, y);
        return qRed(rgb) | qGreen(rgb) << 8 | qBlue(rgb) << 16;
    }
    int32_t Background() const {
        QRgb rgb = Panel()->palette().color(QPalette::Button).rgb();
        return qRed(rgb) | qGreen(rgb) << 8 | qBlue(rgb) << 16;
    }
    // A colour within the rounding of a JPEG.
    static bool Near(int32_t a, int32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs((a >> shift & 255) - (b >> shift & 255)) > 3) return false;
        return true;
    }
    void ExpectNoSlotHeld() {
        for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(MemoryFlags[slot], 0) << slot;
    }
    void PreviewOf(const std::string& name) {
        frmMain->filelist1->clearSelection();
        Choose({name});
        ShowPreview();
    }
};

constexpr int32_t kRed = 0x0000FF, kBlue = 0xFF0000;

TEST_F(Preview, DrawsEachFormatAtItsSizeOnceAndHoldsNoMemory) {
    struct Case {
        const char* name;
        int width, height, bits;
        QSize panel;
    };
    const Case cases[] = {
        {"tall.bmp", 48, 64, 24, {112, 150}},
        {"eight.bmp", 40, 40, 8, {150, 150}},   // through an 8-bit preview
        {"eight.tga", 64, 48, 8, {200, 150}},   // through a 24-bit preview
        {"photo.jpg", 640, 480, 24, {200, 150}},
        {"wide.pcx", 80, 40, 24, {200, 100}},
        {"scan.tif", 30, 100, 24, {45, 150}},
    };
    for (const Case& c : cases) MakePicture(c.name, c.width, c.height, c.bits, kRed);
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gcPreviewFlag = 0;
        PreviewOf(c.name);
        EXPECT_EQ(gcPreviewFlag, 1);
        EXPECT_EQ(PanelSize(), c.panel);
        ExpectNoSlotHeld();
        // The picture covers the panel, bevels included, and its colour is the file's.
        EXPECT_PRED2(Near, PanelColour(0, 0), kRed);
        EXPECT_PRED2(Near, PanelColour(c.panel.width() - 1, c.panel.height() - 1), kRed);
    }
}

TEST_F(Preview, KeepsItsPixelsUntilBlankedAndClearGivesBackTheFirstSize) {
    MakePicture("tall.bmp", 48, 64, 24, kRed);
    MakePicture("blue.bmp", 64, 48, 24, kBlue);
    Start();
    PreviewOf("tall.bmp");
    Panel()->update();  // a repaint the window system asks for keeps what was drawn
    QApplication::processEvents();
    EXPECT_EQ(PanelColour(50, 50), kRed);

    QTest::mouseClick(frmMain->cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(PanelColour(50, 50), Background()) << "Refresh blanks the panel";
    EXPECT_EQ(gcPreviewFlag, 1) << "and leaves the flag";
    EXPECT_EQ(PanelSize(), QSize(112, 150));

    PreviewOf("tall.bmp");
    QTest::mouseClick(frmMain->cmdClear, Qt::LeftButton);
    EXPECT_EQ(PanelSize(), QSize(200, 150));
    EXPECT_EQ(PanelColour(50, 50), Background());
    EXPECT_EQ(gcPreviewFlag, 1);

    // A click in the list blanks the preview with Automatic Preview off and draws the
    // clicked file with it on.
    PreviewOf("tall.bmp");
    TFileListBox* list = frmMain->filelist1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(gcPreviewFlag, 0);
    EXPECT_EQ(PanelColour(50, 50), Background());
    gcAutomaticPreview = 1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(gcPreviewFlag, 1);
    EXPECT_EQ(PanelColour(50, 50), kBlue);
    EXPECT_EQ(gszGraphicFile, "C:\\WORK\\blue.bmp");
}

TEST_F(Preview, FailuresNameTheFullPathAndFilmsAreLeftAlone) {
    // A JPEG whose picture data ends just after its start, then the end marker and bytes
    // of padding (enough for the picture's blocks): the header reads, the picture does not.
    MakePicture("cut.jpg", 300, 300, 24);
    std::vector<unsigned char> bytes = ReadBytes(Host("cut.jpg"));
    size_t scan = 0;
    while (scan + 1 < bytes.size() && !(bytes[scan] == 0xFF && bytes[scan + 1] == 0xDA)) ++scan;
    bytes.resize(scan + 16);
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    bytes.resize(bytes.size() + 4096, 0);
    WriteBytes(Host("cut.jpg"), bytes);
    WriteBytes(Host("noise.jpg"), std::vector<unsigned char>(300, 7));
    WriteBytes(Host("film.avi"), std::vector<unsigned char>(300, 7));
    MessageBoxScript boxes;
    boxes.Expect(IDOK).Expect(IDOK);
    Start();

    PreviewOf("cut.jpg");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(PanelSize(), QSize(150, 150)) << "the panel keeps the preview's size";
    std::string expected;
    LoadGraphic(Win("cut.jpg"), Win("cut.jpg"), expected);
    EXPECT_EQ(boxes.texts().back(), expected) << "the words of loading, with the full path";
    EXPECT_EQ(gcPreviewFlag, 0);
    ExpectNoSlotHeld();

    // A header that cannot be read sizes nothing and goes straight to the load's message.
    Panel()->SetClientWidth(120);
    PreviewOf("noise.jpg");
    EXPECT_EQ(boxes.texts().back(), "'C:\\WORK\\noise.jpg' is a bad JPG file.");
    EXPECT_EQ(PanelSize(), QSize(120, 150));
    ExpectNoSlotHeld();

    gcPreviewFlag = 1;
    PreviewOf("film.avi");
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(gcPreviewFlag, 1);
}

TEST_F(Preview, ADoubleClickOnThePanelOpensThePreviewedPicture) {
    MakePicture("tall.bmp", 48, 64, 24, kRed);
    MakePicture("other.bmp", 64, 48, 24, kBlue);
    Watchdog watchdog;
    Start();
    QTest::mouseDClick(Panel(), Qt::LeftButton);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no preview: nothing opens";

    PreviewOf("tall.bmp");
    frmMain->filelist1->clearSelection();
    Choose({"other.bmp"});
    std::string caption;
    WhenModalShown([&](QWidget* modal) {
        EXPECT_EQ(modal, frmImage);
        caption = frmImage->Caption();
        EXPECT_EQ(ImageDesc.szFileName, "tall.bmp");
        frmImage->SetModalResult(mrOk);
    });
    QTest::mouseDClick(Panel(), Qt::LeftButton);
    EXPECT_EQ(caption, "tall.bmp(48 x 64 x 24)");
    EXPECT_EQ(gcPreviewFlag, 0);
    EXPECT_EQ(PanelColour(20, 20), Background());
    ExpectNoSlotHeld();
}

}  // namespace
