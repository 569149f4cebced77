// Printing a 12 MP picture at 8 x 6 inches, three copies, through the program's print path
// (grey copy, printer context, one printimage per copy): for each technique into a FILE:
// PDF, and into the default CUPS queue when it is a cups-pdf queue (which rewrites the PDF through
// Ghostscript, in the queue's paper), with time and PDF size; Scatter at 8 x 11 inches, one
// copy and ten, into a FILE: PDF; beside ImageMagick converting the same picture for `lp`,
// three copies, into that queue.
// (Debian's ImageMagick policy forbids writing PDF, so ImageMagick writes a PNG of 500
// pixels per inch and CUPS's own image filter makes the 8 x 6 inch PDF of it.)
//
//     print_bench [folder]      (default: a temporary folder, removed afterwards)
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/imagelib/display/print.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/printer.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kCopies = 3;

// Smooth colour fields with film grain, so compression meets what a photo gives it.
void MakePhoto(imgdes* img) {
    std::mt19937 random(7);
    std::normal_distribution<double> grain(0, 6);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = ImageRow(img, y);
        for (int x = 0; x < kWidth; ++x) {
            const double a = std::sin(x / 310.0) * std::cos(y / 270.0), b = std::sin((x + y) / 520.0);
            const double c[3] = {120 + 90 * b, 125 + 80 * a, 130 + 70 * a * b};
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] = static_cast<uint8_t>(std::clamp(c[k] + grain(random), 0.0, 255.0));
        }
    }
}

void WritePpm(const imgdes* img, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    std::string rgb(size_t(kWidth) * 3, '\0');
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* row = ImageRow(img, y);
        for (int x = 0; x < kWidth; ++x)
            rgb[3 * x] = char(row[3 * x + 2]), rgb[3 * x + 1] = char(row[3 * x + 1]), rgb[3 * x + 2] = char(row[3 * x]);
        out.write(rgb.data(), std::streamsize(rgb.size()));
    }
}

long long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

double Seconds(const std::string& command) {
    QElapsedTimer timer;
    timer.start();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return -1;
    return timer.nsecsElapsed() / 1e9;
}

// The text a shell command prints, without its last line end.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
        pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The number of the newest job of the queue ("QUEUE-17" gives 17).
std::string NewestJob(const std::string& queue) {
    return Output("lpstat -W all -o " + queue + " | awk '{print $1}' | sed 's/.*-//' | sort -n | tail -1");
}

// Waits until the job is done and cups-pdf has written its PDF; the path, or empty after
// two minutes.
std::string AwaitCupsPdf(const std::string& queue, const std::string& job) {
    const std::string folder = std::string(getpwuid(getuid())->pw_dir) + "/PDF";
    for (int i = 0; i < 1200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (Output("lpstat -o " + queue).find(queue + "-" + job + " ") != std::string::npos) continue;
        const std::string pdf = Output("ls '" + folder + "'/*-job_" + job + ".pdf 2>/dev/null");
        if (!pdf.empty()) return pdf;
    }
    return {};
}

bool DefaultQueueIsCupsPdf() {
    return Output("lpstat -v \"$(lpstat -d 2>/dev/null | sed 's/.*: //')\" 2>/dev/null").find("cups-pdf:") !=
           std::string::npos;
}

void Row(const std::string& what, double seconds, long long bytes) {
    std::printf("%-52s %8.2f %12lld\n", what.c_str(), seconds, bytes);
}

// What the program does on OK: the grey copy, then one page per copy, one job.
double PrintThroughProgram(const imgdes* picture, int technique, const std::string& device, const std::string& port,
                           int copies = kCopies, int heightInches = 6) {
    QElapsedTimer timer;
    timer.start();
    imgdes grey{};
    allocimage(&grey, kWidth, kHeight, 8);
    colortogray(picture, &grey);
    HDC printer = CreateDC("pdf", device, port, nullptr);
    const RECT rect{0, 0, 8000, heightInches * 1000};
    for (int copy = 0; copy < copies; ++copy) printimage(nullptr, printer, technique, &grey, &rect, 1, nullptr);
    const bool printed = DeleteDC(printer);
    freeimage(&grey);
    return printed ? timer.nsecsElapsed() / 1e9 : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    const std::string folder = argc > 1 ? argv[1] : temporary.path().toStdString();

    imgdes photo{};
    if (allocimage(&photo, kWidth, kHeight, 24) != IL_OK) return 1;
    MakePhoto(&photo);
    std::printf("%d x %d 24-bit (12 MP) at 8 x 6 inches, %d copies, printed from its grey copy (%.0f MB)\n\n",
                kWidth, kHeight, kCopies, kWidth * kHeight / 1e6);
    std::printf("%-52s %8s %12s\n", "", "seconds", "PDF bytes");
    const char* names[] = {"Color", "Halftone", "Scatter"};
    for (int technique : {PRT_COLOR, PRT_HALFTONE, PRT_SCATTER}) {
        const std::string pdf = folder + "/zelk-" + names[technique] + ".pdf";
        const double seconds = PrintThroughProgram(&photo, technique, "Zelk PDF", "FILE:" + pdf);
        Row("zelk " + std::string(names[technique]) + ", FILE: PDF at 1200 dpi", seconds, FileSize(pdf));
    }
    // Copies share one screen: ten cost about what one costs.
    for (int copies : {1, 10}) {
        const std::string pdf = folder + "/zelk-copies.pdf";
        const double seconds = PrintThroughProgram(&photo, PRT_SCATTER, "Zelk PDF", "FILE:" + pdf, copies, 11);
        Row("zelk Scatter at 8 x 11 inches, " + std::to_string(copies) + (copies > 1 ? " copies" : " copy"), seconds,
            FileSize(pdf));
    }

    const std::string ppm = folder + "/photo.ppm", png = folder + "/photo.png", greyPng = folder + "/grey.png";
    WritePpm(&photo, ppm);
    const std::string convert = "/usr/bin/convert '" + ppm + "' -units PixelsPerInch -density 500 ";
    const double colourSeconds = Seconds(convert + "'" + png + "'");
    Row("ImageMagick convert to PNG, 500 ppi", colourSeconds, FileSize(png));
    const double greySeconds = Seconds(convert + "-colorspace Gray '" + greyPng + "'");
    Row("ImageMagick convert to PNG, grey, 500 ppi", greySeconds, FileSize(greyPng));

    if (!DefaultQueueIsCupsPdf()) {
        std::printf("\n(the default CUPS printer is no cups-pdf queue: the queue rows are left out)\n");
        return 0;
    }
    const std::string queue = Output("lpstat -d | sed 's/.*: //'");
    std::printf("\nInto the cups-pdf queue %s, until its PDF is written:\n", queue.c_str());
    for (int technique : {PRT_COLOR, PRT_SCATTER}) {
        QElapsedTimer timer;
        timer.start();
        if (PrintThroughProgram(&photo, technique, queue, "CUPS:") < 0) {
            std::printf("zelk %s: %s\n", names[technique], win::LastPrinterError().c_str());
            continue;
        }
        const std::string pdf = AwaitCupsPdf(queue, NewestJob(queue));
        Row("zelk " + std::string(names[technique]), timer.nsecsElapsed() / 1e9, FileSize(pdf));
    }
    for (const auto& [what, file] : {std::pair{"ImageMagick PNG + lp -n 3 -o ppi=500", png},
                                     std::pair{"ImageMagick grey PNG + lp -n 3 -o ppi=500", greyPng}}) {
        QElapsedTimer timer;
        timer.start();
        Seconds(convert + (file == greyPng ? "-colorspace Gray '" : "'") + file + "'");
        const std::string request = Output("lp -d " + queue + " -n 3 -o ppi=500 -t ZelkBench '" + file + "'");
        // "request id is QUEUE-17 (1 file(s))"
        const size_t dash = request.find(queue + "-") + queue.size() + 1;
        const std::string pdf = AwaitCupsPdf(queue, request.substr(dash, request.find(' ', dash) - dash));
        Row(what, timer.nsecsElapsed() / 1e9, FileSize(pdf));
    }
    freeimage(&photo);
    return 0;
}
