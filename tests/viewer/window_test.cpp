// The image window: opening, caption and menus, sizing, scrolling, closing, and how screen
// readers announce the windows.
#include <QAccessible>
#include <QTest>
#include <QWheelEvent>

#include "browser/frmMain.h"
#include "modal.h"
#include "platform/win/files.h"
#include "printing/frmPrint.h"
#include "slideshow/frmBlack.h"
#include "video/frmAvi.h"
#include "viewer/frmAmount.h"
#include "viewer/frmResize.h"
#include "viewer_support.h"

namespace {

uint32_t g_tick = 0;
uint32_t g_tickStep = 0;
uint32_t SteppingTicks() { return g_tick += g_tickStep; }

// Runs ViewGraphic as the browser does; `inside` runs once the window shows and must
// close it.
void ViewWhileShown(const std::string& path, const std::string& name, std::function<void()> inside) {
    Watchdog watchdog;
    gszGraphicFile = path;
    WhenModalShown([&](QWidget*) { inside(); });
    ViewGraphic(path, name);
}

// An opening copies nothing into the backup slot; the first effect takes the backup, and
// Undo brings back the picture as loaded.
TEST_F(ViewerTest, TheBackupIsTakenByTheFirstCommandThatNeedsIt) {
    WritePicture("photo.bmp", 40, 30);
    ViewWhileShown(Win("photo.bmp"), "photo.bmp", [] {
        const std::vector<uint8_t> loaded(ImageRow(&Image1, 0), ImageRow(&Image1, 0) + 40 * 3);
        ASSERT_EQ(MemoryFlags[1], 1);
        EXPECT_EQ(std::count(ImageRow(&Image2, 0), ImageRow(&Image2, 0) + 40 * 3, 0), 40 * 3) << "untouched";
        frmImage->mnuEffectsNegative->Click();
        EXPECT_EQ(std::vector<uint8_t>(ImageRow(&Image2, 0), ImageRow(&Image2, 0) + 40 * 3), loaded);
        frmImage->mnuEditUndo->Click();
        EXPECT_EQ(std::vector<uint8_t>(ImageRow(&Image1, 0), ImageRow(&Image1, 0) + 40 * 3), loaded);
        QTest::keyClick(frmImage, Qt::Key_Escape);
    });
}

TEST_F(ViewerTest, CaptionCarriesSizeDepthAndLoadTime) {
    WritePicture("beach.jpg", 64, 48);
    struct Case {
        uint32_t ms;
        const char* caption;
    } cases[] = {{4, "beach.jpg(64 x 48 x 24) (Loaded in 0.00 sec.)"},
                 {1500, "beach.jpg(64 x 48 x 24) (Loaded in 1.50 sec.)"}};
    for (const Case& c : cases) {
        g_tickStep = c.ms;
        win::SetTickSource(SteppingTicks);
        std::string caption;
        ViewWhileShown(Win("beach.jpg"), "beach.jpg", [&] {
            caption = frmImage->Caption();
            QTest::keyClick(frmImage, Qt::Key_Escape);
        });
        win::SetTickSource(nullptr);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(MemoryFlags[0] + MemoryFlags[1], 0) << "both slots are released after closing";
        EXPECT_EQ(gcQuitKey, 0);
    }
}

TEST_F(ViewerTest, OpeningOffersEveryOtherFormatAndFiltersForJpgAndTga) {
    struct Case {
        const char* name;
        TMenuItem* TfrmImage::*disabled;
        bool filters;
    } cases[] = {{"a.bmp", &TfrmImage::mnuFileSaveAsBMP, false},
                 {"b.jpg", &TfrmImage::mnuFileSaveAsJPG, true},
                 {"c.tga", &TfrmImage::mnuFileSaveAsTGA, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePicture(c.name, 8, 8);
        frmImage->mnuEditUndo->SetEnabled(true);
        Open(c.name);
        for (TMenuItem* entry : {frmImage->mnuFileSaveAsBMP, frmImage->mnuFileSaveAsJPG, frmImage->mnuFileSaveAsPCX,
                                 frmImage->mnuFileSaveAsTGA, frmImage->mnuFileSaveAsTIF})
            EXPECT_EQ(entry->Enabled(), entry != frmImage->*c.disabled);
        EXPECT_EQ(frmImage->mnuEffectsFilterColors->Enabled(), c.filters);
        EXPECT_FALSE(frmImage->mnuEditUndo->Enabled());
    }
}

TEST_F(ViewerTest, AFileThatFailsToLoadIsReportedAndTheWindowStaysHidden) {
    MessageBoxScript boxes;
    boxes.Expect(IDOK);
    frmImage->SetCaption("earlier");
    ViewGraphic(Win("missing.bmp"), "missing.bmp");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Can't open 'missing.bmp'."});
    EXPECT_FALSE(frmImage->Visible());
    EXPECT_EQ(frmImage->Caption(), "earlier");
}

// Greatest offsets are what the outer window exceeds the screen by; an exact fit does not
// scroll. The window itself never exceeds the screen.
TEST_F(ViewerTest, SizeImageFormScrollsExactlyWhereTheWindowExceedsTheScreen) {
    const int screenWidth = Screen->Width(), screenHeight = Screen->Height();
    struct Case {
        int width, height, scrolling, greatestX, greatestY;
    } cases[] = {
        {screenWidth - 4, screenHeight - 22, 0, 0, 0},
        {screenWidth - 3, screenHeight - 22, 1, 1, 0},
        {screenWidth - 4, screenHeight - 21, 1, 0, 1},
        {screenWidth + 224, 500, 1, 228, 0},  // 1024 x 500 on an 800-pixel-wide screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        gScrolling[0] = gScrolling[1] = 7;
        ImageDesc.iWidth = c.width;
        ImageDesc.iHeight = c.height;
        SizeImageForm();
        EXPECT_EQ(giScrolling, c.scrolling);
        EXPECT_EQ(gScrolling[0], 0);
        EXPECT_EQ(gScrolling[1], 0);
        EXPECT_EQ(gScrolling[2], c.greatestX);
        EXPECT_EQ(gScrolling[3], c.greatestY);
        EXPECT_EQ(frmImage->PictureClientWidth(), c.width);
        EXPECT_EQ(frmImage->PictureClientHeight(), c.height);
        EXPECT_LE(frmImage->Width(), screenWidth);
        EXPECT_LE(frmImage->Height(), screenHeight);
        EXPECT_EQ(frmImage->Left(), 0);
        EXPECT_EQ(frmImage->Top(), 0);
        EXPECT_EQ(frmImage->BorderStyle(), bsSingle);
    }
    // During a slide show the window loses its border and keeps its size.
    gcSlideShow = 1;
    frmImage->SetBounds(0, 0, 300, 200);
    SizeImageForm();
    EXPECT_EQ(frmImage->BorderStyle(), bsNone);
    EXPECT_EQ(frmImage->Width(), 300);
    EXPECT_EQ(frmImage->Height(), 200);
}

TEST_F(ViewerTest, KeysAndWheelScrollTenPixelsAPressClamped) {
    WritePicture("wide.bmp", Screen->Width() + 21, Screen->Height() + 3);  // X = 25, Y = 25
    Open("wide.bmp");
    ASSERT_EQ(gScrolling[2], 25);
    ASSERT_EQ(gScrolling[3], 25);
    auto press = [](Qt::Key key) {
        QTest::keyClick(frmImage, key);
        return std::make_pair(giLeft, giTop);
    };
    using P = std::pair<int, int>;
    EXPECT_EQ(press(Qt::Key_Left), P(0, 0));
    EXPECT_EQ(press(Qt::Key_Right), P(10, 0));
    EXPECT_EQ(press(Qt::Key_Right), P(20, 0));
    EXPECT_EQ(press(Qt::Key_Right), P(25, 0));
    EXPECT_EQ(press(Qt::Key_Right), P(25, 0));
    EXPECT_EQ(press(Qt::Key_Down), P(25, 10));
    EXPECT_EQ(press(Qt::Key_Home), P(0, 0));
    EXPECT_EQ(press(Qt::Key_A), P(0, 0));

    // A notch is three presses; Shift turns the wheel sideways.
    auto wheel = [](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(frmImage, &event);
        return std::make_pair(giLeft, giTop);
    };
    EXPECT_EQ(wheel(-120, Qt::NoModifier), P(0, 25));
    EXPECT_EQ(wheel(120, Qt::NoModifier), P(0, 0));
    EXPECT_EQ(wheel(-120, Qt::ShiftModifier), P(25, 0));
}

// The picture's colour at a client point of the window as painted (0x00BBGGRR).
int32_t PaintedColour(QPoint at) {
    const QRgb painted = frmImage->grab().toImage().pixel(at);
    return qBlue(painted) << 16 | qGreen(painted) << 8 | qRed(painted);
}

// F fits the picture into the window and goes back to one to one where it was; Ctrl+wheel
// zooms around the pointer between the fit and 8 x; a scroll key returns to one to one.
TEST_F(ViewerTest, FitAndZoomChangeTheViewOnly) {
    WritePicture("big.bmp", 2000, 1500);
    Open("big.bmp");
    frmImage->resize(frmImage->size());  // the window at the size opening gave it
    QTest::keyClick(frmImage, Qt::Key_End);
    const int endX = giLeft, endY = giTop;
    ASSERT_GT(endX, 0);

    QTest::keyClick(frmImage, Qt::Key_F);
    ASSERT_TRUE(frmImage->Zoomed());
    const double fit = std::min(frmImage->ClientWidth() / 2000.0, frmImage->ClientHeight() / 1500.0);
    EXPECT_DOUBLE_EQ(frmImage->ZoomScale(), fit);
    const QPoint centre(frmImage->ClientWidth() / 2, frmImage->ClientHeight() / 2);
    EXPECT_NE(PaintedColour(centre), 0) << "the picture is painted, scaled";
    const int barX = int((frmImage->ClientWidth() - 2000 * fit) / 2) - 2, barY = int((frmImage->ClientHeight() - 1500 * fit) / 2) - 2;
    EXPECT_EQ(PaintedColour(QPoint(std::max(barX, 0), std::max(barY, 0))), 0) << "centred on black";
    QTest::keyClick(frmImage, Qt::Key_F);
    EXPECT_FALSE(frmImage->Zoomed());
    EXPECT_EQ(std::make_pair(giLeft, giTop), std::make_pair(endX, endY));
    EXPECT_EQ(PaintedColour(QPoint(3, 4)), PatternColour(endX + 3, endY + 4));

    auto zoom = [](int notches, QPoint at) {
        QWheelEvent event(at, frmImage->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(frmImage, &event);
        return frmImage->ZoomScale();
    };
    const QPoint pointer(40, 30);
    EXPECT_DOUBLE_EQ(zoom(2, pointer), 2.0);
    EXPECT_EQ(PaintedColour(pointer), PatternColour(endX + 40, endY + 30)) << "the point under the pointer stays";
    EXPECT_DOUBLE_EQ(zoom(10, pointer), 8.0);
    EXPECT_DOUBLE_EQ(zoom(-20, pointer), fit);
    EXPECT_EQ(std::make_pair(giLeft, giTop), std::make_pair(endX, endY)) << "zooming leaves the offsets";
    QTest::keyClick(frmImage, Qt::Key_Left);
    EXPECT_FALSE(frmImage->Zoomed());
    EXPECT_EQ(giLeft, endX - 10);
    EXPECT_EQ(ImageWidth(&Image1), 2000) << "the picture itself is untouched";
}

// Page keys scroll by the window's height, or width with Ctrl; End goes to the far
// corner; dragging with the left button pans; all clamped.
TEST_F(ViewerTest, PageKeysEndAndDraggingScrollClamped) {
    WritePicture("huge.bmp", 3000, 2500);
    Open("huge.bmp");
    const int page = frmImage->ClientHeight(), across = frmImage->ClientWidth();
    const int greatestX = gScrolling[2], greatestY = gScrolling[3];
    auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(frmImage, key, modifiers);
        return std::make_pair(giLeft, giTop);
    };
    using P = std::pair<int, int>;
    EXPECT_EQ(press(Qt::Key_PageDown), P(0, page));
    EXPECT_EQ(press(Qt::Key_PageDown, Qt::ControlModifier), P(across, page));
    EXPECT_EQ(press(Qt::Key_PageUp), P(across, 0));
    EXPECT_EQ(press(Qt::Key_End), P(greatestX, greatestY));
    EXPECT_EQ(press(Qt::Key_PageDown), P(greatestX, greatestY));
    EXPECT_EQ(press(Qt::Key_Home), P(0, 0));

    auto drag = [](QPoint from, QPoint to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, frmImage->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frmImage, &press);
        QMouseEvent move(QEvent::MouseMove, to, frmImage->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(frmImage, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, frmImage->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(frmImage, &release);
        return std::make_pair(giLeft, giTop);
    };
    EXPECT_EQ(drag(QPoint(100, 100), QPoint(60, 70)), P(40, 30));
    EXPECT_EQ(drag(QPoint(60, 70), QPoint(200, 200)), P(0, 0));
}

TEST_F(ViewerTest, APictureThatFitsDoesNotScroll) {
    WritePicture("small.bmp", 40, 30);
    Open("small.bmp");
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Home}) QTest::keyClick(frmImage, key);
    EXPECT_EQ(giLeft, 0);
    EXPECT_EQ(giTop, 0);
}

// Where the question about unsaved changes is asked, and what Yes does.
TEST_F(ViewerTest, ClosingAsksAboutChangesOnceWhereverItCloses) {
    WritePicture("photo.bmp", 16, 12);
    const std::string question = "You've made changes to C:\\photo.bmp.  Do you want to save them?";
    struct Case {
        const char* how;
        bool change;
        std::function<void()> close;
    } cases[] = {
        {"Escape", true, [] { QTest::keyClick(frmImage, Qt::Key_Escape); }},
        {"close box", true, [] { frmImage->Close(); }},
        {"double click", true, [] { QTest::mouseDClick(frmImage, Qt::LeftButton); }},
        {"double click, no change", false, [] { QTest::mouseDClick(frmImage, Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        MessageBoxScript boxes;
        if (c.change) boxes.Expect(IDYES);
        win::DeleteFile(Win("photo.bmp"));
        WritePicture("photo.bmp", 16, 12);
        ViewWhileShown(Win("photo.bmp"), "photo.bmp", [&] {
            if (c.change) frmImage->mnuEffectsNegative->Click();
            c.close();
        });
        EXPECT_FALSE(frmImage->Visible());
        EXPECT_EQ(boxes.texts(), c.change ? std::vector<std::string>{question} : std::vector<std::string>{});
        if (!c.change) continue;
        // Yes saved the negative under the picture's own name (an 8-bit BMP, as saving does).
        BmpInfo info{};
        ASSERT_EQ(bmpinfo(Win("photo.bmp").c_str(), &info), IL_OK);
        EXPECT_EQ(info.biBitCount, 8);
    }
}

// Yes to the question, and a save that fails: the window stays open with the changes, and
// the next close asks again.
TEST_F(ViewerTest, AFailedSaveOnClosingKeepsTheWindowOpen) {
    const std::string question = "You've made changes to C:\\photo.bmp.  Do you want to save them?";
    const std::string full = "Your hard drive is full.  Please clear off some space and try again.";
    struct Case {
        const char* how;
        std::function<void()> close;
    } cases[] = {
        {"Escape", [] { QTest::keyClick(frmImage, Qt::Key_Escape); }},
        {"close box", [] { frmImage->Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        WritePicture("photo.bmp", 64, 48);
        const auto before = ReadBytes(c_.File("photo.bmp"));
        MessageBoxScript boxes;
        boxes.Expect(IDYES).Expect(IDOK).Expect(IDNO);
        std::optional<FileSizeLimit> disk;
        ViewWhileShown(Win("photo.bmp"), "photo.bmp", [&] {
            frmImage->mnuEffectsNegative->Click();
            disk.emplace(100);
            c.close();
            // Once the close has asked, failed to save, and been refused:
            WhenTrue([&] { return boxes.boxes().size() == 2; }, [&] {
                disk.reset();
                EXPECT_TRUE(frmImage->isVisible());
                EXPECT_EQ(frmImage->ModalResult(), mrNone);
                EXPECT_EQ(giEditFlag, 1);
                c.close();  // No, this time: the changes go and the window closes
            }, "the failed save");
        });
        EXPECT_FALSE(frmImage->Visible());
        EXPECT_EQ(boxes.texts(), (std::vector<std::string>{question, full, question}));
        EXPECT_EQ(ReadBytes(c_.File("photo.bmp")), before);
    }
}

TEST_F(ViewerTest, AnyKeyEndsASlideShowWithoutAQuestion) {
    WritePicture("slide.bmp", 16, 12);
    Open("slide.bmp");
    giEditFlag = 1;
    frmImage->HasNeighbour = [](int) { return true; };
    // The view and step keys of an ordinary opening end a show like any other key.
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_F, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        gcSlideShow = 1;
        frmImage->timer1->SetEnabled(true);
        Watchdog watchdog;
        WhenModalShown([key](QWidget*) { QTest::keyClick(frmImage, key); });
        frmImage->ShowModal();  // an unexpected question would fail through the responder
        EXPECT_EQ(gcSlideShow, 0);
        EXPECT_EQ(gcQuitKey, 1);
        EXPECT_FALSE(frmImage->Zoomed());
        EXPECT_EQ(frmImage->StepRequested, 0);
        gcQuitKey = 0;
    }
    frmImage->HasNeighbour = nullptr;
}

TEST_F(ViewerTest, WindowsAreAnnouncedAsFramesAndDialogsWithTheirCaptions) {
    struct Case {
        TForm* form;
        QAccessible::Role role;
    } cases[] = {{frmMain, QAccessible::Window},
                 {frmImage, QAccessible::Window},
                 {frmAmount, QAccessible::Dialog},
                 {frmResize, QAccessible::Dialog},
                 {frmPrint, QAccessible::Dialog}};
    frmImage->SetCaption("beach.jpg(640 x 480 x 24)");
    for (const Case& c : cases) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.form);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), c.role) << c.form->Caption();
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), c.form->Caption());
    }
}

// What a screen reader finds in a window: one "role: name" line per control, indented by
// depth; the shown controls without a name are also listed apart. Containers (the client
// area, a pane) need no name of their own, and screen readers pass over hidden controls.
struct AccessibleDump {
    std::string text;
    std::vector<std::string> unnamed;
};

void DumpAccessible(QAccessibleInterface* node, int depth, AccessibleDump& dump) {
    const QAccessible::Role role = node->role();
    const std::string roleName = QAccessible::staticMetaObject.enumerator(
        QAccessible::staticMetaObject.indexOfEnumerator("Role")).valueToKey(role);
    const std::string name = node->text(QAccessible::Name).toStdString();
    const std::string line = std::string(2 * depth, ' ') + roleName + ": " + name;
    dump.text += line + "\n";
    const bool container = role == QAccessible::Client || role == QAccessible::Pane;
    // Hidden by its window, not merely inside a window that is not shown now.
    auto* widget = qobject_cast<QWidget*>(node->object());
    const bool hidden = widget && widget->isHidden() && !widget->isWindow();
    if (name.empty() && !container && !hidden) dump.unnamed.push_back(line);
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i)) DumpAccessible(child, depth + 1, dump);
}

AccessibleDump DumpWindow(QWidget* window) {
    AccessibleDump dump;
    DumpAccessible(QAccessible::queryAccessibleInterface(window), 0, dump);
    return dump;
}

TEST_F(ViewerTest, AnAccessibilityDumpOfEveryWindowNamesEveryControl) {
    WritePicture("beach.jpg", 64, 48);
    frmMain->filelist1->Update();
    frmMain->SetCaption(kProductTitle);  // as its OnShow does
    std::vector<std::pair<std::string, AccessibleDump>> dumps;
    auto dump = [&dumps](TForm* form) { dumps.emplace_back(form->Caption(), DumpWindow(form)); };
    for (TForm* form : std::initializer_list<TForm*>{frmMain, frmResize, frmPrint, frmBlack, frmAvi}) dump(form);
    ViewWhileShown(Win("beach.jpg"), "beach.jpg", [&] {
        dump(frmImage);
        for (TMenuItem* entry : {frmImage->mnuEffectsBrightness, frmImage->mnuEffectsContrast}) {
            WhenModalShown([&](QWidget*) {
                dump(frmAmount);
                QTest::keyClick(frmAmount, Qt::Key_Escape);
            });
            entry->Click();
        }
        QTest::keyClick(frmImage, Qt::Key_Escape);
    });
    for (const auto& [window, d] : dumps) {
        SCOPED_TRACE(window + ":\n" + d.text);
        EXPECT_TRUE(d.unnamed.empty()) << "first unnamed control: " << d.unnamed.front();
    }
    // The names that say what a control is rather than what it shows.
    const std::pair<size_t, const char*> expected[] = {
        {0, "List: Folders"},   {0, "List: Files"},           {0, "Graphic: Preview"},
        {5, "Graphic: beach.jpg"}, {6, "Slider: Brightness amount"}, {7, "Slider: Contrast low"},
        {7, "Slider: Contrast high"}, {4, "StaticText: 0"}};
    ASSERT_EQ(dumps.size(), 8u);
    for (const auto& [window, line] : expected)
        EXPECT_NE(dumps[window].second.text.find(line), std::string::npos) << line << " in\n" << dumps[window].second.text;

    // The file list says that its files can be chosen several at a time; its items stay
    // its children, and a screen reader selects them through its table or their toggle.
    QAccessibleInterface* files = QAccessible::queryAccessibleInterface(frmMain->filelist1);
    EXPECT_TRUE(files->state().multiSelectable);
    EXPECT_NE(dumps[0].second.text.find("List: Files\n      ListItem: beach.jpg\n"), std::string::npos)
        << dumps[0].second.text;
    QAccessibleInterface* folders = QAccessible::queryAccessibleInterface(frmMain->directory1);
    EXPECT_FALSE(folders->state().multiSelectable) << "the folder list takes one folder";
    ASSERT_NE(files->tableInterface(), nullptr);
    ASSERT_EQ(files->tableInterface()->rowCount(), 1);
    QAccessibleInterface* beach = files->tableInterface()->cellAt(0, 0);
    ASSERT_NE(beach, nullptr);
    EXPECT_EQ(files->indexOfChild(beach), 0);
    EXPECT_EQ(beach->parent(), files);
    EXPECT_TRUE(files->tableInterface()->selectRow(0));
    EXPECT_TRUE(frmMain->filelist1->Selected(0));
    EXPECT_TRUE(beach->state().selected);
    EXPECT_EQ(files->tableInterface()->selectedCells(), QList<QAccessibleInterface*>{beach});
    beach->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(frmMain->filelist1->Selected(0));
    // A new reading of the folder gives new items.
    WritePicture("cove.jpg", 8, 8);
    frmMain->filelist1->Update();
    ASSERT_EQ(files->childCount(), 2);
    EXPECT_EQ(files->child(1)->text(QAccessible::Name).toStdString(), "cove.jpg");
}

}  // namespace
