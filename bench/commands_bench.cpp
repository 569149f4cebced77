// The browser's commands against their goals, each measured beside its reference in one
// run and printed as a ratio:
//   preview of a 12 MP JPEG (choice to pixels in the panel) / its bare full-size decode
//   listing and counting a folder of 10,000 files / `ls -l` of that folder
//   batch conversion of a corpus through the popup's command / `zelkconv convert --jobs 1`
//   (with a display) the slide show's next 1920 x 1080 picture, from the timer's tick to
//   its pixels / the fastest of feh and nsxiv showing the same files
//
//     commands_bench [ZELKCONV]      (QT_QPA_PLATFORM=offscreen unless DISPLAY is set)
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "browser/batchconvert.h"
#include "browser/frmMain.h"
#include "browser/preview.h"
#include "platform/forms/application.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/files.h"
#include "platform/win/qtwindowsystem.h"
#include "platform/win/windows.h"
#include "shell/globals.h"
#include "slideshow/slideshow.h"
#include "viewer/frmImage.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The fastest of `runs` runs of work, in seconds; setup runs untimed before each.
double Best(int runs, const std::function<void()>& work, const std::function<void()>& setup = {}) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        if (setup) setup();
        auto start = Clock::now();
        work();
        best = std::min(best, Seconds(start));
    }
    return best;
}

double Shell(const std::string& command) {
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return Seconds(start);
}

// A photo-like picture: smooth gradients with fine detail, so JPEG has work to do.
void WritePhoto(const std::string& winPath, int width, int height, int seed) {
    imgdes img {};
    if (allocimage(&img, width, height, 24) != IL_OK) std::exit(1);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = ImageRow(&img, y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(x * 255 / width + ((x * y + seed) & 15));
            row[3 * x + 1] = uint8_t(y * 255 / height + ((x ^ y) & 7));
            row[3 * x + 2] = uint8_t((x + y + seed * 40) / 8);
        }
    }
    savejpg(winPath.c_str(), &img, 90);
    freeimage(&img);
}

void Row(const char* goal, double ours, double reference, const char* referenceName, double limit) {
    std::printf("%-44s %9.1f ms  %-22s %9.1f ms  ratio %.2f  (goal <= %.1f) %s\n", goal, ours * 1e3, referenceName,
                reference * 1e3, ours / reference, limit, ours / reference <= limit ? "met" : "NOT MET");
}

void Choose(const std::function<bool(const std::string&)>& wanted) {
    TFileListBox* list = frmMain->filelist1;
    list->clearSelection();
    for (int i = 0; i < list->Count(); ++i)
        if (wanted(list->Items()[i])) list->setCurrentRow(i, QItemSelectionModel::Select);
}

void GoTo(const std::string& winFolder) {
    frmMain->directory1->SetDirectory(winFolder);
    gszCurrentGraphicPath = frmMain->filelist1->Directory();
}

void BenchPreview(const std::string& host) {
    mkdir((host + "/preview").c_str(), 0755);
    WritePhoto("C:\\preview\\photo.jpg", 4000, 3000, 1);
    const char* path = "C:\\preview\\photo.jpg";
    double decode = Best(5, [&] {
        JpgInfo info;
        imgdes img {};
        jpeginfo(path, &info);
        allocimage(&img, info.width, info.height, info.bitsPerPixel);
        loadjpg(path, &img);
        freeimage(&img);
    });
    double scaled = Best(5, [&] {
        imgdes img {};
        allocimage(&img, 500, 375, 24);
        loadjpgscaled(path, &img, 8);
        freeimage(&img);
    });
    int64_t bytes = 0;
    win::FileLength(path, bytes);
    std::printf("  (%lld bytes; decode at 1/8 alone: %.1f ms)\n", static_cast<long long>(bytes), scaled * 1e3);
    GoTo("C:\\preview");
    Choose([](const std::string&) { return true; });
    double preview = Best(5, [] { ShowPreview(); });
    Row("preview of a 12 MP JPEG", preview, decode, "bare full-size decode", 0.5);
}

void BenchListing(const std::string& host) {
    const std::string folder = host + "/many";
    mkdir(folder.c_str(), 0755);
    const char* types[] = {"bmp", "jpg", "pcx", "tga", "tif", "avi"};
    for (int i = 0; i < 10000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/picture%05d.%s", i, types[i % 6]);
        std::ofstream(folder + name) << std::string(1 + i % 50, 'x');
    }
    GoTo("C:\\many");
    double listing = Best(5, [] { frmMain->filelist1->Update(); });
    double ls = Best(5, [&] { Shell("ls -l '" + folder + "' > /dev/null"); });
    std::printf("  (%d files, %lld bytes counted)\n", giDirFiles, static_cast<long long>(glDirSize));
    Row("folder of 10,000 files listed and counted", listing, ls, "ls -l", 2.0);
}

void BenchBatch(const std::string& host, const std::string& zelkconv) {
    const std::string folder = host + "/corpus";
    mkdir(folder.c_str(), 0755);
    for (int i = 0; i < 8; ++i) WritePhoto("C:\\corpus\\photo" + std::to_string(i) + ".jpg", 1600, 1200, i);
    auto removeTargets = [&] {
        for (int i = 0; i < 8; ++i) unlink((folder + "/photo" + std::to_string(i) + ".BMP").c_str());
    };
    GoTo("C:\\corpus");
    double window = Best(3, [] {
        frmMain->filelist1->Update();
        Choose([](const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".jpg"; });
        BatchConvert("BMP");
    }, removeTargets);
    double tool = Best(3, [&] { Shell(zelkconv + " convert --to BMP --yes --jobs 1 '" + folder + "'/photo?.jpg 2>/dev/null"); },
                       removeTargets);
    Row("batch conversion of 8 photos to BMP", window, tool, "zelkconv --jobs 1", 1.1);
}

// Time from each tick of the show's timer to the end of the next picture's painting.
double SlideShowNextPicture(int slides) {
    std::vector<double> gaps;
    Clock::time_point tick;
    bool ticked = false;
    int painted = 0;
    auto timer = frmImage->timer1->OnTimer;
    frmImage->timer1->OnTimer = [&](TObject* s) {
        tick = Clock::now();
        ticked = true;
        timer(s);
    };
    auto paint = frmImage->OnPaint;
    frmImage->OnPaint = [&](TObject* s) {
        paint(s);
        if (!ticked) return;
        ticked = false;
        gaps.push_back(Seconds(tick));
        if (++painted == slides) QTimer::singleShot(0, [] { gcSlideShow = 0; frmImage->SetModalResult(1); });
    };
    frmImage->timer1->SetInterval(1);
    Choose([](const std::string&) { return true; });
    frmMain->mnuSlideShowClick(nullptr);
    frmImage->timer1->OnTimer = timer;
    frmImage->OnPaint = paint;
    std::sort(gaps.begin(), gaps.end());
    return gaps.empty() ? 0 : gaps[gaps.size() / 2];
}

// feh shows the files once with a short delay and ends (a single file it shows for ever);
// its time per picture is the growth of its whole run per picture, less the delay.
double FehNextPicture(const std::string& folder, int slides) {
    const double delay = 0.02;
    auto run = [&](int count) {
        std::string files;
        for (int i = 0; i < count; ++i) files += " '" + folder + "/slide" + std::to_string(i % 10) + ".jpg'";
        return Shell("timeout 60 feh -F -Z --on-last-slide quit -D " + std::to_string(delay) + files + " 2>/dev/null");
    };
    double two = std::min(run(2), run(2));
    double many = std::min(run(slides), run(slides));
    return (many - two) / (slides - 2) - delay;
}

// nsxiv runs its image-info script at every picture of its slide show: the pictures it
// reaches in a fixed time, less the delay, give its time per picture.
double NsxivNextPicture(const std::string& host, const std::string& folder) {
    const std::string config = host + "/nsxiv";
    std::filesystem::create_directories(config + "/nsxiv/exec");
    const std::string script = config + "/nsxiv/exec/image-info";
    std::ofstream(script) << "#!/bin/sh\necho x >> '" << host << "/nsxiv.count'\n";
    chmod(script.c_str(), 0755);
    unlink((host + "/nsxiv.count").c_str());
    const double delay = 0.1, seconds = 4.0;  // nsxiv counts its delay in tenths of a second
    Shell("XDG_CONFIG_HOME='" + config + "' timeout " + std::to_string(seconds) + " nsxiv -f -S " +
          std::to_string(delay) + " '" + folder + "'/slide*.jpg 2>/dev/null; true");
    std::ifstream counted(host + "/nsxiv.count");
    int pictures = 0;
    for (std::string line; std::getline(counted, line);) ++pictures;
    return pictures > 1 ? seconds / pictures - delay : 0;
}

void BenchSlideShow(const std::string& host) {
    const std::string folder = host + "/slides";
    mkdir(folder.c_str(), 0755);
    for (int i = 0; i < 10; ++i) WritePhoto("C:\\slides\\slide" + std::to_string(i) + ".jpg", 1920, 1080, i);
    GoTo("C:\\slides");
    const int slides = 30;
    double ours = SlideShowNextPicture(slides);
    double feh = FehNextPicture(folder, slides);
    double nsxiv = NsxivNextPicture(host, folder);
    std::printf("  (screen %d x %d; feh %.1f ms, nsxiv %.1f ms per picture)\n", Screen->Width(), Screen->Height(),
                feh * 1e3, nsxiv * 1e3);
    double fastest = std::min(feh > 0 ? feh : 1e9, nsxiv > 0 ? nsxiv : 1e9);
    Row("slide show: next 1920 x 1080 picture", ours, fastest, feh < nsxiv || nsxiv <= 0 ? "feh" : "nsxiv", 1.2);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool display = std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM");
    if (!display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string zelkconv =
        std::filesystem::absolute(argc > 1 ? std::filesystem::path(argv[1])
                                           : std::filesystem::path(argv[0]).parent_path() / "../tools/zelkconv")
            .lexically_normal()
            .string();
    char pattern[] = "/tmp/zelk-commands-bench-XXXXXX";
    const std::string host = mkdtemp(pattern);
    setenv("ZELK_DRIVES", ("C=" + host).c_str(), 1);
    if (chdir(host.c_str()) != 0) return 1;

    QApplication application(argc, argv);
    win::UseQtWindowSystem();
    win::ReloadDrives();
    Application->Initialize();
    CreateForms();
    frmMain->Show();
    BenchPreview(host);
    BenchListing(host);
    BenchBatch(host, zelkconv);
    if (display) BenchSlideShow(host);
    else std::printf("slide show: needs a display (run under Xvfb at 1920 x 1080)\n");
    Application->DestroyForms();
    std::filesystem::remove_all(host);
    return 0;
}
