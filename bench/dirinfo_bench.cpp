// Measures GetDirectoryInfo, which runs on every click in the file list, on a folder of
// 10,000 pictures, and the whole re-read of that folder by the file list against `ls -l`
// of the same folder in the same run (goal: at most 1.5 times as long).
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "browser/frmMain.h"
#include "platform/win/files.h"
#include "shell/globals.h"

namespace {

constexpr int kFiles = 10000;
const char* const kTypes[] = {"bmp", "jpg", "pcx", "tga", "tif", "avi"};

std::string g_folder;

double MillisecondsPerRun(int runs, void (*work)()) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) work();
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    char pattern[] = "/tmp/zelk-bench-XXXXXX";
    g_folder = mkdtemp(pattern);
    const std::string& folder = g_folder;
    for (int i = 0; i < kFiles; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/picture%05d.%s", i, kTypes[i % 6]);
        if (std::FILE* f = std::fopen((folder + name).c_str(), "wb")) {
            std::fwrite(name, 1, 1 + i % 50, f);
            std::fclose(f);
        }
    }
    setenv("ZELK_DRIVES", ("C=" + folder).c_str(), 1);
    win::ReloadDrives();
    if (chdir(folder.c_str()) != 0) return 1;

    frmMain = new TfrmMain;
    gszCurrentGraphicPath = frmMain->directory1->Directory();
    double info = MillisecondsPerRun(20, [] { GetDirectoryInfo(); });
    std::printf("GetDirectoryInfo, %d files: %.2f ms per call (%d files, %lld bytes)\n", kFiles, info, giDirFiles,
                static_cast<long long>(glDirSize));
    double reread = MillisecondsPerRun(5, [] { frmMain->filelist1->Update(); });
    double ls = MillisecondsPerRun(5, [] { std::system(("ls -l '" + g_folder + "' > /dev/null").c_str()); });
    std::printf("file list re-read with its change event, %d files: %.2f ms per call\n", kFiles, reread);
    std::printf("ls -l of the folder: %.2f ms per call; re-read / ls -l: %.2f (goal 1.5)\n", ls, reread / ls);

    delete frmMain;
    frmMain = nullptr;
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
