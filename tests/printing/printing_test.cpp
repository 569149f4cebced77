// The print dialog's checks, and pictures printed through it into PDF files and a CUPS
// queue, read back with poppler's tools.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/forms/application.h"
#include "platform/imagelib/display/print.h"
#include "platform/imagelib/imagelib.h"
#include "imaging/slots.h"
#include "platform/win/files.h"
#include "platform/win/profile.h"
#include "printing/frmPrint.h"
#include "shell/globals.h"
#include "cups.h"
#include "modal.h"
#include "support.h"

namespace {

// A picture read back from a PDF page: grey levels, or R, G, B.
struct Raster {
    int width = 0, height = 0, channels = 1;
    std::vector<uint8_t> data;
    uint8_t At(int x, int y, int c = 0) const { return data[(size_t(y) * width + x) * channels + c]; }
};

// A PGM or PPM file, or a PBM file as levels 0 and 255.
Raster ReadPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 1;
    Raster r;
    in >> magic >> r.width >> r.height;
    if (magic != "P4") in >> maxval;
    in.get();
    r.channels = magic == "P6" ? 3 : 1;
    r.data.resize(size_t(r.width) * r.height * r.channels);
    if (magic != "P4") {
        in.read(reinterpret_cast<char*>(r.data.data()), std::streamsize(r.data.size()));
        return r;
    }
    std::vector<char> row((r.width + 7) / 8);
    for (int y = 0; y < r.height; ++y) {
        in.read(row.data(), std::streamsize(row.size()));
        for (int x = 0; x < r.width; ++x) r.data[size_t(y) * r.width + x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
    return r;
}

// The bounding box of the pixels darker than `below`.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;  // inclusive
};
Box DarkBox(const Raster& r, int below) {
    Box b{r.width, r.height, -1, -1};
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.At(x, y) < below) {
                b.left = std::min(b.left, x), b.top = std::min(b.top, y);
                b.right = std::max(b.right, x), b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// Makes Image1 as the image window holds it, with its description: 24-bit pixels of
// colour(x, y) as 0xRRGGBB, or 4-bit pixels of palette index colour(x, y).
void MakePicture(int width, int height, int bits, const std::function<int(int x, int y)>& colour) {
    FreeImageMemory({0, -1});
    ASSERT_EQ(allocimage(&Image1, width, height, bits), IL_OK);
    MemoryFlags[0] = 1;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = ImageRow(&Image1, y);
        for (int x = 0; x < width; ++x) {
            const int c = colour(x, y);
            if (bits == 24) {
                row[3 * x] = c & 0xFF, row[3 * x + 1] = (c >> 8) & 0xFF, row[3 * x + 2] = (c >> 16) & 0xFF;
            } else {
                row[x / 2] |= static_cast<uint8_t>((x & 1) ? c : c << 4);
            }
        }
    }
    ImageDesc = {"picture.bmp", bits, width, height};
}

class Printing : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSharedState();
        setenv("ZELK_WINDOWS_DIR", windows_.path().c_str(), 1);
        frmPrint = new TfrmPrint();
        pdf_ = out_.File("page.pdf");
        SetDevice("Zelk PDF,pdf,FILE:" + pdf_);
    }
    void TearDown() override {
        delete frmPrint;
        frmPrint = nullptr;
        unsetenv("ZELK_WINDOWS_DIR");
        ResetSharedState();
    }

    void SetDevice(const std::string& entry) {
        std::ofstream(windows_.File("win.ini")) << "[fonts]\ndevice=elsewhere\n[Windows]\nDevice = " << entry << "\n";
    }

    // Types the entries and presses OK; the message boxes shown.
    std::vector<std::string> PressOK(const std::string& width, const std::string& copies = "1",
                                     const std::string& border = "1", bool proportional = true,
                                     const std::string& height = "") {
        frmPrint->txtWidth->SetText(width);
        frmPrint->txtHeight->SetText(height);
        frmPrint->txtCopies->SetText(copies);
        frmPrint->txtBorderWidth->SetText(border);
        frmPrint->checkProportional->SetChecked(proportional);
        frmPrint->SetModalResult(mrNone);
        MessageBoxScript boxes;
        for (int i = 0; i < 3; ++i) boxes.Expect(IDOK);
        frmPrint->cmdOK->click();
        return boxes.texts();
    }

    std::string PdfInfo(const std::string& key) {
        std::string text;
        RunCommand("pdfinfo '" + pdf_ + "'", &text);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(key + ":", 0) == 0) return line.substr(line.find_first_not_of(' ', key.size() + 1));
        return "";
    }

    // Page 1 rendered at `dpi`.
    Raster Render(int dpi, bool grey) {
        const std::string args = "-r " + std::to_string(dpi) + (grey ? " -gray" : "") + " -f 1 -l 1 -singlefile";
        EXPECT_EQ(RunCommand("pdftoppm " + args + " '" + pdf_ + "' '" + out_.File("page") + "'"), 0);
        return ReadPnm(out_.File(grey ? "page.pgm" : "page.ppm"));
    }

    // The picture embedded in page 1, as the PDF holds it.
    Raster EmbeddedPicture() {
        EXPECT_EQ(RunCommand("pdfimages -f 1 -l 1 '" + pdf_ + "' '" + out_.File("embedded") + "'"), 0);
        for (const char* ext : {"pbm", "pgm", "ppm"})
            if (access(out_.File(std::string("embedded-000.") + ext).c_str(), F_OK) == 0)
                return ReadPnm(out_.File(std::string("embedded-000.") + ext));
        ADD_FAILURE() << "no picture in the page";
        return {};
    }

    TempFolder windows_, out_;
    std::string pdf_;
};

#define REQUIRE_POPPLER()                    \
    REQUIRE_TOOL(pdftoppm, "pdftoppm");      \
    REQUIRE_TOOL(pdfinfo, "pdfinfo")

// The checks in their order, each stopping at its message with the dialog open and
// nothing printed.
TEST_F(Printing, ChecksInOrderWithTheirMessages) {
    MakePicture(640, 480, 24, [](int, int) { return 0x808080; });
    const std::string width = "Please choose a width between 1 and 8 inches, inclusive.";
    const std::string height = "Please choose a height between 1 and 11, inclusive.";
    const std::string copies = "The number of copies is invalid!";
    struct Case {
        std::string width, copies, border;
        bool proportional;
        std::string height, message;
    } cases[] = {
        {"", "1", "1", true, "", width},                    // the dialog as it opens
        {"", "1", "-1", true, "", "Invalid border width!"},  // the border comes first
        {"9", "1", "0", true, "", width},
        {"1", "1", "1", true, "", height},                  // 480 * 1 / 640 truncates to 0
        {"5", "1", "1", false, "12", height},
        {"5", "1", "1", false, "", height},
        {"3x", "0", "", false, "2", copies},                // "3x" is 3, an empty border 0
        {"8", "-1", "1", true, "", copies},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width + "/" + c.copies + "/" + c.border + "/" + c.height);
        EXPECT_EQ(PressOK(c.width, c.copies, c.border, c.proportional, c.height), std::vector<std::string>{c.message});
        EXPECT_EQ(frmPrint->ModalResult(), mrNone);
        EXPECT_FALSE(win::FileExists("C:" + pdf_));
    }
    EXPECT_EQ(frmPrint->txtWidth->Text(), "8");  // the entries stay as typed
}

TEST_F(Printing, DialogAsLaidOut) {
    EXPECT_EQ(frmPrint->Caption(), "Zelk 3.0 Printing");
    EXPECT_EQ(frmPrint->ClientWidth(), 318);
    EXPECT_EQ(frmPrint->ClientHeight(), 170);
    for (TEdit* edit : {frmPrint->txtWidth, frmPrint->txtHeight, frmPrint->txtCopies, frmPrint->txtBorderWidth})
        EXPECT_EQ(edit->maxLength(), 2);
    EXPECT_EQ(frmPrint->txtCopies->Text(), "1");
    EXPECT_EQ(frmPrint->txtBorderWidth->Text(), "1");
    EXPECT_TRUE(frmPrint->checkProportional->Checked());
    EXPECT_TRUE(frmPrint->optionScatter->Checked());
    EXPECT_EQ(frmPrint->Label1->buddy(), frmPrint->txtWidth);  // screen readers name the edit
    EXPECT_EQ(QAccessible::queryAccessibleInterface(frmPrint)->role(), QAccessible::Dialog);
}

// From the keyboard: Tab reaches the chosen technique, the arrow keys choose another.
TEST_F(Printing, TechniqueChosenWithTheKeyboard) {
    frmPrint->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmPrint));
    frmPrint->checkProportional->setFocus();
    QTest::keyClick(frmPrint->checkProportional, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), frmPrint->optionScatter);
    QTest::keyClick(frmPrint->optionScatter, Qt::Key_Up);
    EXPECT_TRUE(frmPrint->optionHalftone->Checked());
    EXPECT_EQ(QApplication::focusWidget(), frmPrint->optionHalftone);
    QTest::keyClick(frmPrint->optionHalftone, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), frmPrint->cmdOK);
    frmPrint->Hide();
}

// The picture at the paper's corner, at width x height inches, inside its border, once
// per copy on pages of one file; a proportional height is exact, not whole inches.
TEST_F(Printing, PrintedBoxAtThePapersCorner) {
    REQUIRE_POPPLER();
    struct Case {
        int width, height;
        std::string inches, copies;
        double printedHeight;
    } cases[] = {{640, 480, "8", "1", 6}, {480, 640, "8", "3", 10.667}, {640, 480, "3", "1", 2.25},
                 {640, 480, "2", "2", 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        MakePicture(c.width, c.height, 24, [](int, int) { return 0xC0C0C0; });
        frmPrint->optionColor->SetChecked(true);
        EXPECT_TRUE(PressOK(c.inches, c.copies, "48").empty());
        EXPECT_EQ(frmPrint->ModalResult(), mrOk);
        EXPECT_EQ(PdfInfo("Pages"), c.copies);
        EXPECT_EQ(MemoryFlags[3], 0);  // the grey copy is released

        // At 50 dpi: 8 inches are 400 pixels; the 48-pixel border at 1200 dpi is 2.
        const Raster page = Render(50, true);
        const Box box = DarkBox(page, 250);
        EXPECT_EQ(box.left, 0);
        EXPECT_EQ(box.top, 0);
        EXPECT_NEAR(box.right + 1, std::stoi(c.inches) * 50, 1);
        EXPECT_NEAR(box.bottom + 1, c.printedHeight * 50, 1);
        EXPECT_LT(page.At(0, 40), 40);           // border: black
        EXPECT_LT(page.At(1, 40), 40);
        EXPECT_NEAR(page.At(4, 40), 0xC0, 3);    // picture: its grey
        EXPECT_GT(page.At(box.right + 5, 40), 250);

        // Each page holds the picture once, at its own size, one grey channel.
        std::string images;
        RunCommand("pdfimages -list '" + pdf_ + "'", &images);
        const std::string row = std::to_string(c.width) + "   " + std::to_string(c.height) + "  gray";
        size_t count = 0;
        for (size_t at = images.find(row); at != std::string::npos; at = images.find(row, at + 1)) ++count;
        EXPECT_EQ(count, size_t(std::stoi(c.copies))) << images;
    }
}

// A grey ramp through the three techniques, read back as the page embeds it: the screens
// at the printer's resolution. (poppler blends 1-bit pictures as it renders them, so the
// page is not rendered here.)
TEST_F(Printing, TechniquesToldApartOnAGreyRamp) {
    REQUIRE_POPPLER();
    MakePicture(256, 64, 24, [](int x, int) { return x * 0x010101; });
    struct Stats {
        double meanError = 0;  // mean |level - ramp| over 32-pixel-wide bands
        double dotSize = 0;    // mean size of the black 4-connected dots in the middle band
    };
    auto measure = [&](const Raster& r) {
        Stats s;
        const int bands = 8, bandWidth = r.width / bands;
        for (int b = 0; b < bands; ++b) {
            double sum = 0;
            for (int y = 0; y < r.height; ++y)
                for (int x = b * bandWidth; x < (b + 1) * bandWidth; ++x) {
                    sum += r.At(x, y);
                }
            const double ramp = (b * 32 + 15.5);
            s.meanError += std::abs(sum / (bandWidth * r.height) - ramp) / bands;
        }
        // Black dots in a mid-grey band (x 1/2 .. 5/8 of the ramp).
        std::vector<int> seen(size_t(r.width) * r.height, 0);
        int dots = 0, pixels = 0;
        for (int y = 0; y < r.height; ++y)
            for (int x = r.width / 2; x < r.width * 5 / 8; ++x) {
                if (r.At(x, y) >= 128 || seen[size_t(y) * r.width + x]) continue;
                ++dots;
                std::vector<std::pair<int, int>> stack{{x, y}};
                seen[size_t(y) * r.width + x] = 1;
                while (!stack.empty()) {
                    auto [px, py] = stack.back();
                    stack.pop_back();
                    ++pixels;
                    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                        int nx = px + dx, ny = py + dy;
                        if (nx < r.width / 2 || nx >= r.width * 5 / 8 || ny < 0 || ny >= r.height) continue;
                        if (r.At(nx, ny) >= 128 || seen[size_t(ny) * r.width + nx]) continue;
                        seen[size_t(ny) * r.width + nx] = 1;
                        stack.push_back({nx, ny});
                    }
                }
            }
        s.dotSize = dots ? double(pixels) / dots : 0;
        return s;
    };
    std::map<std::string, Stats> stats;
    for (auto [name, option] : {std::pair{"Color", frmPrint->optionColor}, {"Halftone", frmPrint->optionHalftone},
                                {"Scatter", frmPrint->optionScatter}}) {
        SCOPED_TRACE(name);
        option->SetChecked(true);
        // 2 x 1 inches at 1200 dpi, without a border: 2400 x 1200 printer pixels.
        frmPrint->checkProportional->SetChecked(false);
        EXPECT_TRUE(PressOK("2", "1", "0", false, "1").empty());
        const Raster embedded = EmbeddedPicture();
        if (option == frmPrint->optionColor) {
            ASSERT_EQ(embedded.width, 256);  // the grey copy itself, its levels kept
            for (int x = 0; x < 256; ++x) EXPECT_EQ(embedded.At(x, 10), x);
        } else {
            ASSERT_EQ(embedded.width, 2400);
            ASSERT_EQ(embedded.height, 1200);
            stats[name] = measure(embedded);
        }
    }
    for (const char* screen : {"Halftone", "Scatter"}) {
        SCOPED_TRACE(screen);
        EXPECT_LT(stats[screen].meanError, 6);    // the ramp's levels, on average
    }
    EXPECT_GT(stats["Halftone"].dotSize, 20);     // one dot of ~half a cell per 8 x 8 cell
    EXPECT_LT(stats["Scatter"].dotSize, 4);       // dispersed single pixels and pairs
}

// A 4-bit picture prints from itself, in its colours; a 24-bit one from its grey copy.
TEST_F(Printing, FourBitPrintsFromItselfDeeperFromGrey) {
    REQUIRE_POPPLER();
    frmPrint->optionColor->SetChecked(true);
    for (int bits : {4, 24}) {
        SCOPED_TRACE(bits);
        // Red on the left, blue on the right.
        MakePicture(64, 64, bits, [bits](int x, int) { return bits == 4 ? x / 32 : x < 32 ? 0xFF0000 : 0x0000FF; });
        if (bits == 4) {
            Image1.palette[0] = {0, 0, 255, 0};
            Image1.palette[1] = {255, 0, 0, 0};
        }
        EXPECT_TRUE(PressOK("2", "1", "0").empty());
        const Raster page = Render(20, false);
        const int red[3] = {page.At(10, 20, 0), page.At(10, 20, 1), page.At(10, 20, 2)};
        const int blue[3] = {page.At(30, 20, 0), page.At(30, 20, 1), page.At(30, 20, 2)};
        if (bits == 4) {
            EXPECT_GT(red[0], 200);
            EXPECT_LT(red[1] + red[2], 50);
            EXPECT_GT(blue[2], 200);
            EXPECT_LT(blue[0] + blue[1], 50);
        } else {
            EXPECT_TRUE(red[0] == red[1] && red[1] == red[2]);
            EXPECT_NEAR(red[0], 76, 3);  // the luma of pure red
            EXPECT_NEAR(blue[0], 29, 3);
        }
    }
}

// Without a printer, or when the job cannot be written, a message names the reason;
// the dialog closes as after a print and nothing is written.
TEST_F(Printing, MissingOrFailingPrinterSaysWhy) {
    MakePicture(64, 48, 24, [](int, int) { return 0; });
    struct Case {
        std::string entry, message;
    } cases[] = {
        {"", "Nothing was printed. No default printer is set up."},
        {"Zelk PDF,pdf", "Nothing was printed. No default printer is set up."},
        {"Zelk PDF,pdf,FILE:" + out_.File("missing/page.pdf"),
         "Nothing was printed. The file \"" + out_.File("missing/page.pdf") + "\" cannot be written."},
        {"No Such Queue,CUPS,CUPS:", "Nothing was printed. The printer \"No Such Queue\" is not set up."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        SetDevice(c.entry);
        EXPECT_EQ(PressOK("2", "2"), std::vector<std::string>{c.message});
        EXPECT_EQ(frmPrint->ModalResult(), mrOk);
        EXPECT_EQ(MemoryFlags[3], 0);
    }
    EXPECT_FALSE(win::FileExists("C:" + pdf_));
}

// printimage refuses what it cannot print before it starts a page: a job of such calls
// prints nothing.
TEST_F(Printing, PrintImageRefusesBadRequestsWithoutAPage) {
    MakePicture(8, 8, 24, [](int, int) { return 0; });
    imgdes empty{};
    const RECT good{0, 0, 1000, 1000};
    const RECT flat{0, 0, 1000, 0}, negative{-10, 0, 1000, 1000}, huge{0, 0, 2'000'000'000, 1000};
    struct Case {
        const imgdes* img;
        const RECT* rect;
        int technique, border, result;
    } cases[] = {
        {&empty, &good, PRT_COLOR, 0, IL_BAD_DATA}, {&Image1, nullptr, PRT_COLOR, 0, IL_BAD_DATA},
        {&Image1, &flat, PRT_COLOR, 0, IL_BAD_DATA}, {&Image1, &negative, PRT_COLOR, 0, IL_BAD_DATA},
        {&Image1, &huge, PRT_SCATTER, 0, IL_BAD_DATA}, {&Image1, &good, 3, 0, IL_BAD_DATA},
        {&Image1, &good, PRT_HALFTONE, -1, IL_BAD_DATA},
    };
    HDC printer = CreateDC("pdf", "Zelk PDF", "FILE:" + pdf_, nullptr);
    ASSERT_NE(printer, nullptr);
    for (const Case& c : cases) EXPECT_EQ(printimage(nullptr, printer, c.technique, c.img, c.rect, c.border, nullptr), c.result);
    EXPECT_TRUE(DeleteDC(printer));
    EXPECT_FALSE(win::FileExists("C:" + pdf_));
    EXPECT_EQ(printimage(nullptr, nullptr, PRT_COLOR, &Image1, &good, 0, nullptr), IL_PRINT_FAILED);
}

// The object of the picture each page of the PDF draws, page by page.
std::vector<std::string> PagePictureObjects(const std::string& pdf) {
    std::string list;
    RunCommand("pdfimages -list '" + pdf + "' | tail -n +3", &list);
    std::istringstream lines(list);
    std::vector<std::string> objects;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream columns(line);
        std::string column;
        for (int i = 0; i <= 10; ++i) columns >> column;  // page num type width height color comp bpc enc interp object
        objects.push_back(column);
    }
    return objects;
}

// Copies of one picture share one picture in the PDF, for every technique, and the file
// grows by little more than a page for each copy.
TEST_F(Printing, CopiesShareOnePicture) {
    REQUIRE_POPPLER();
    MakePicture(160, 120, 24, [](int x, int y) { return (x * 7 + y * 3) % 256 * 0x010101; });
    for (TRadioButton* technique : {frmPrint->optionColor, frmPrint->optionHalftone, frmPrint->optionScatter}) {
        SCOPED_TRACE(technique->Caption());
        technique->SetChecked(true);
        ASSERT_TRUE(PressOK("4", "1").empty());
        const size_t one = ReadBytes(pdf_).size();
        ASSERT_TRUE(PressOK("4", "12").empty());
        EXPECT_EQ(PdfInfo("Pages"), "12");
        const std::vector<std::string> objects = PagePictureObjects(pdf_);
        ASSERT_EQ(objects.size(), 12u);
        for (const std::string& object : objects) EXPECT_EQ(object, objects[0]);
        EXPECT_LT(ReadBytes(pdf_).size(), one + 12 * 1024);
    }
}

// A job prints what each call is given: the same slot with other pixels, or a screen at
// another size, is made anew; Color embeds the picture once at any size.
TEST_F(Printing, EachPageShowsThePictureAsItIsThen) {
    REQUIRE_POPPLER();
    MakePicture(8, 8, 24, [](int, int) { return 0x000000; });
    HDC printer = CreateDC("pdf", "Zelk PDF", "FILE:" + pdf_, nullptr);
    ASSERT_NE(printer, nullptr);
    const RECT small{0, 0, 1000, 1000}, large{0, 0, 2000, 2000};
    struct Page {
        bool white;
        int technique;
        const RECT* rect;
        bool sharesThePreviousPicture;
    } pages[] = {
        {false, PRT_HALFTONE, &small, false}, {true, PRT_HALFTONE, &small, false},
        {true, PRT_HALFTONE, &large, false},  {true, PRT_COLOR, &small, false},
        {true, PRT_COLOR, &large, true},
    };
    for (const Page& page : pages) {
        if (page.white) std::memset(ImageRow(&Image1, 0), 0xFF, size_t(Image1.buffwidth) * 8);
        ASSERT_EQ(printimage(nullptr, printer, page.technique, &Image1, page.rect, 0, nullptr), IL_OK);
    }
    ASSERT_TRUE(DeleteDC(printer));
    const std::vector<std::string> objects = PagePictureObjects(pdf_);
    ASSERT_EQ(objects.size(), std::size(pages));
    for (size_t i = 0; i < std::size(pages); ++i) {
        SCOPED_TRACE(i + 1);
        if (i > 0) {
            EXPECT_EQ(objects[i] == objects[i - 1], pages[i].sharesThePreviousPicture);
        }
        const std::string number = std::to_string(i + 1);
        RunCommand("pdftoppm -r 20 -gray -f " + number + " -l " + number + " -singlefile '" + pdf_ + "' '" +
                   out_.File("page") + "'");
        const int level = ReadPnm(out_.File("page.pgm")).At(10, 10);
        if (pages[i].white) EXPECT_GT(level, 215);
        else EXPECT_LT(level, 40);
    }
}

// A disk that fills while the PDF is written, made here with the process's file size
// limit (the writer meets it as it meets a full disk): files stop growing at `bytes`
// while the object lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previous_(signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    bool set() const { return set_; }

private:
    void (*previous_)(int);
    struct rlimit saved_ {};
    bool set_ = false;
};

// A full disk gives no success with a cut-off file, but the message, and no file; the
// same job prints when there is room.
TEST_F(Printing, AFullDiskPrintsNothingAndSaysSo) {
    REQUIRE_POPPLER();
    MakePicture(640, 480, 24, [](int x, int y) { return (x ^ y) % 256 * 0x010101; });
    std::ofstream(pdf_) << "an older job";
    std::vector<std::string> boxes;
    {
        FileSizeLimit full(64 * 1024);
        ASSERT_TRUE(full.set());
        boxes = PressOK("3", "2");
    }
    EXPECT_EQ(boxes, std::vector<std::string>{"Nothing was printed. The print job could not be written in full to \"" +
                                              pdf_ + "\"; the disk may be full."});
    EXPECT_EQ(frmPrint->ModalResult(), mrOk);
    EXPECT_FALSE(win::FileExists("C:" + pdf_));

    EXPECT_TRUE(PressOK("3", "2").empty());
    EXPECT_EQ(PdfInfo("Pages"), "2");
    EXPECT_GT(ReadBytes(pdf_).size(), 64u * 1024);
}

// A spool file cut short by a full disk is not handed to the queue, and is removed.
TEST_F(Printing, AFullDiskSpoolsNothingToTheQueue) {
    REQUIRE_PRIVATE_CUPS(cups);
    ASSERT_TRUE(cups.AddPdfQueue("ZelkPDF")) << cups.why();
    SetDevice("ZelkPDF,CUPS,CUPS:");
    MakePicture(640, 480, 24, [](int x, int y) { return (x ^ y) % 256 * 0x010101; });
    const TempFolder spool;
    const std::string oldTemp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", spool.path().c_str(), 1);
    std::vector<std::string> boxes;
    {
        FileSizeLimit full(64 * 1024);
        ASSERT_TRUE(full.set());
        boxes = PressOK("3", "1");
    }
    if (oldTemp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTemp.c_str(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    const std::string said = "Nothing was printed. The print job could not be written in full to \"" + spool.path() + "/";
    EXPECT_EQ(boxes[0].rfind(said, 0), 0u) << boxes[0];
    EXPECT_TRUE(std::filesystem::is_empty(spool.path()));
    std::string jobs;
    RunCommand("lpstat -W all -o ZelkPDF", &jobs);
    EXPECT_EQ(jobs, "");
}

// The one PDF that cups-pdf wrote into `folder`, or an empty text.
std::string CupsPdfOutput(const std::string& folder) {
    std::string found;
    RunCommand("find '" + folder + "' -maxdepth 1 -name '*.pdf'", &found);
    while (!found.empty() && found.back() == '\n') found.pop_back();
    return found.find('\n') == std::string::npos ? found : "";
}

// The default printer from CUPS, when win.ini names none: the picture goes through the
// program's own print path into a cups-pdf queue of a scheduler of the test's own, one
// job with a page per copy; a queue that refuses jobs is named with CUPS's reason.
TEST_F(Printing, CupsQueue) {
    REQUIRE_POPPLER();
    REQUIRE_PRIVATE_CUPS(cups);
    ASSERT_TRUE(cups.AddPdfQueue("ZelkPDF") && cups.AddPdfQueue("ZelkRefuse")) << cups.why();
    ASSERT_EQ(RunCommand("lpadmin -d ZelkPDF && cupsreject ZelkRefuse"), 0);
    std::remove(windows_.File("win.ini").c_str());
    std::string entry;
    GetProfileString("windows", "device", "", entry);
    EXPECT_EQ(entry, "ZelkPDF,CUPS,CUPS:");

    MakePicture(640, 480, 24, [](int x, int) { return x < 320 ? 0x000000 : 0xFFFFFF; });
    frmPrint->optionHalftone->SetChecked(true);
    EXPECT_TRUE(PressOK("4", "2").empty());
    // The job is done once cups-pdf has ended, which is after its file is complete.
    ASSERT_TRUE(WaitUntil([&] { return cups.QueueIdle("ZelkPDF"); }, 60000)) << cups.Log();
    pdf_ = CupsPdfOutput(cups.OutputFolder());
    ASSERT_FALSE(pdf_.empty()) << "cups-pdf wrote no file\n" << cups.Log();
    EXPECT_EQ(PdfInfo("Pages"), "2");
    const Raster page = Render(25, true);
    EXPECT_LT(page.At(25, 20), 40);    // the black half, at the paper's corner
    EXPECT_GT(page.At(75, 20), 215);   // the white half
    EXPECT_GT(page.At(25, 100), 215);  // below the 3-inch-high picture

    SetDevice("ZelkRefuse,CUPS,CUPS:");
    const std::vector<std::string> boxes = PressOK("4", "1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Nothing was printed. The printer \"ZelkRefuse\" refused the job: ", 0), 0u) << boxes[0];
}

// A queue's page has its origin at the corner of the queue's imageable area, so that a
// printer with margins loses none of the border; the job is named after the picture, and
// a paused queue that holds it says so.
TEST_F(Printing, QueuePrintsInsideItsMarginsAndNamesTheJob) {
    REQUIRE_POPPLER();
    REQUIRE_PRIVATE_CUPS(cups);
    // cups-pdf's A4 page with margins of 1/2 inch at the sides and 3/4 inch at the top
    // and bottom (in points).
    const std::string ppd = out_.File("margins.ppd");
    ASSERT_EQ(RunCommand("sed 's|^\\*ImageableArea A4/A4: .*|*ImageableArea A4/A4: \"36 54 559 788\"|' '" +
                         PrivateCups::PdfPpd() + "' > '" + ppd + "'"),
              0);
    ASSERT_TRUE(cups.AddPdfQueue("ZelkMargins", ppd)) << cups.why();
    ASSERT_EQ(RunCommand("cupsdisable ZelkMargins"), 0);
    SetDevice("ZelkMargins,CUPS,CUPS:");

    MakePicture(640, 480, 24, [](int, int) { return 0xFFFFFF; });
    ImageDesc.szFileName = "beach.jpg";
    EXPECT_EQ(PressOK("4", "1", "24"),
              std::vector<std::string>{"The printer \"ZelkMargins\" is paused; the job waits in its queue."});
    EXPECT_EQ(frmPrint->ModalResult(), mrOk);
    std::string jobs;
    RunCommand("lpq -P ZelkMargins", &jobs);
    EXPECT_NE(jobs.find("beach.jpg"), std::string::npos) << jobs;

    ASSERT_EQ(RunCommand("cupsenable ZelkMargins"), 0);
    ASSERT_TRUE(WaitUntil([&] { return cups.QueueIdle("ZelkMargins"); }, 60000)) << cups.Log();
    pdf_ = CupsPdfOutput(cups.OutputFolder());
    ASSERT_FALSE(pdf_.empty()) << "cups-pdf wrote no file\n" << cups.Log();
    // At 100 dpi: the 24-pixel border (1/50 inch) from 50, 75 to 4 x 3 inches further.
    const Box box = DarkBox(Render(100, true), 128);
    EXPECT_NEAR(box.left, 50, 1);
    EXPECT_NEAR(box.top, 75, 1);
    EXPECT_NEAR(box.right + 1, 50 + 400, 1);
    EXPECT_NEAR(box.bottom + 1, 75 + 300, 1);
}

}  // namespace
