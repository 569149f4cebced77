// Opening a picture in the image window against decoding it alone, and the window's peak
// memory on a large picture.
//
//     viewer_bench open FILE [RUNS]     best seconds of the bare decode and of the opening
//                                       (load, backup, first paint), and their ratio
//     viewer_bench memory WIDTH HEIGHT  peak memory of opening a generated JPEG of that
//                                       size in the window, against the picture's slot
//     viewer_bench view FILE [RUNS]     best seconds of F (the whole picture fitted and
//                                       painted) and of one Ctrl+wheel zoom step
//
// The window system is the one QT_QPA_PLATFORM names (offscreen when unset).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "imaging/graphictypes.h"
#include "platform/forms/application.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/files.h"
#include "platform/win/qtwindowsystem.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "viewer/frmImage.h"
#include "viewer/viewgraphic.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double BareDecode(const std::string& path) {
    const auto start = Clock::now();
    std::string extension;
    GetFileExtension(path, extension);
    GetGraphicInfo(extension, path);
    const GraphicSize size = GetInfoSize(extension);
    imgdes image{};
    int rc = allocimage(&image, size.width, size.height, size.bits);
    if (rc == IL_OK) rc = loadjpg(path.c_str(), &image);
    const double seconds = Since(start);
    freeimage(&image);
    if (rc != IL_OK) {
        std::fprintf(stderr, "viewer_bench: cannot decode %s: %d\n", path.c_str(), rc);
        std::exit(1);
    }
    return seconds;
}

// ViewGraphic until the window has painted its picture once; the window is then closed.
double OpenInWindow(const std::string& path) {
    std::string name;
    StripPath(path, name);
    gszGraphicFile = path;
    const auto start = Clock::now();
    double seconds = 0;
    // Waits for the modal run: the window shown and its loop running.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != frmImage) return;
        poll.stop();
        frmImage->Repaint();
        seconds = Since(start);
        gcQuitKey = 1;
        frmImage->SetModalResult(1);
    });
    poll.start(0);
    ViewGraphic(path, name);
    return seconds;
}

// The picture opened in the window; then F and one zoom step, each timed to the end of
// a paint of the window.
void TimeViewSteps(const std::string& path, double& fit, double& zoom) {
    std::string name;
    StripPath(path, name);
    gszGraphicFile = path;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != frmImage) return;
        poll.stop();
        QKeyEvent f(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, "f");
        auto start = Clock::now();
        QApplication::sendEvent(frmImage, &f);
        frmImage->grab();
        fit = std::min(fit, Since(start));
        const QPointF centre(frmImage->width() / 2.0, frmImage->height() / 2.0);
        QWheelEvent step(centre, frmImage->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                         Qt::ControlModifier, Qt::NoScrollPhase, false);
        start = Clock::now();
        QApplication::sendEvent(frmImage, &step);
        frmImage->grab();
        zoom = std::min(zoom, Since(start));
        gcQuitKey = 1;
        frmImage->SetModalResult(1);
    });
    poll.start(0);
    ViewGraphic(path, name);
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes a width x height 24-bit JPEG in a child process, so that its picture does not
// count in this process's peak.
void MakeJpeg(const std::string& path, int width, int height) {
    const pid_t child = fork();
    if (child == 0) {
        imgdes img{};
        if (allocimage(&img, width, height, 24) != IL_OK) _exit(1);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = ImageRow(&img, y);
            for (int x = 0; x < width; ++x) {
                row[3 * x] = uint8_t(x ^ y), row[3 * x + 1] = uint8_t(x / 7 + y), row[3 * x + 2] = uint8_t(y / 5 - x);
            }
        }
        _exit(savejpg(path.c_str(), &img, 90) == IL_OK ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "viewer_bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::string WindowsPath(const std::string& host) {
    std::string path;
    if (!win::ToWindowsPath(std::filesystem::absolute(host).lexically_normal().string(), path)) {
        std::fprintf(stderr, "viewer_bench: %s lies on no drive\n", host.c_str());
        std::exit(2);
    }
    return path;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: viewer_bench open FILE [RUNS] | viewer_bench view FILE [RUNS] | "
                 "viewer_bench memory WIDTH HEIGHT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    std::string file = argv[2];
    int width = 0, height = 0;
    if (mode == "memory") {
        if (argc != 4) return Usage();
        width = std::atoi(argv[2]);
        height = std::atoi(argv[3]);
        file = std::filesystem::temp_directory_path() / ("viewer_bench_" + std::to_string(getpid()) + ".jpg");
        MakeJpeg(WindowsPath(file), width, height);
    } else if (mode != "open" && mode != "view") {
        return Usage();
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    win::UseQtWindowSystem();
    Application->Initialize();
    CreateForms();
    const std::string path = WindowsPath(file);

    if (mode == "open") {
        const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
        double bare = 1e9, window = 1e9;
        for (int run = 0; run < runs; ++run) {
            bare = std::min(bare, BareDecode(path));
            window = std::min(window, OpenInWindow(path));
        }
        std::printf("bare decode %.4f s, window open %.4f s, ratio %.2f\n", bare, window, window / bare);
    } else if (mode == "view") {
        const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
        double fit = 1e9, zoom = 1e9;
        for (int run = 0; run < runs; ++run) TimeViewSteps(path, fit, zoom);
        std::printf("fit %.4f s, zoom step %.4f s\n", fit, zoom);
    } else {
        const long before = PeakKilobytes();
        OpenInWindow(path);
        const double grownMb = (PeakKilobytes() - before) / 1024.0;
        const double slotMb = 1.0 * width * height * 3 / (1024.0 * 1024.0);
        std::printf("peak growth %.1f MB, the picture's slot %.1f MB, over the slot %.1f MB\n", grownMb, slotMb,
                    grownMb - slotMb);
        std::filesystem::remove(file);
    }
    Application->DestroyForms();
    return 0;
}
