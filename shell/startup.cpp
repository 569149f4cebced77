#include "startup.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "browser/frmMain.h"
#include "platform/forms/application.h"
#include "platform/win/files.h"
#include "printing/frmPrint.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "slideshow/frmBlack.h"
#include "video/frmAvi.h"
#include "viewer/frmAmount.h"
#include "viewer/frmImage.h"
#include "viewer/frmResize.h"

namespace {

const char* const kOptionsFile = "zelk30.opt";

// Writes the two option bytes as a new file beside the target and renames it over the
// target, so that a crash or a full disk never leaves a half-written options file.
// False when any step fails; the target is then as it was.
bool WriteOptions(const std::string& path, unsigned char deleteVerify, unsigned char automaticPreview) {
    std::string temporary = path + "." + std::to_string(getpid()) + ".new";
    std::FILE* file = win::OpenFile(temporary, "wb");
    if (!file) return false;
    const unsigned char bytes[2] = {deleteVerify, automaticPreview};
    bool written = std::fwrite(bytes, 1, 2, file) == 2;
    written = std::fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (written && win::RenameFile(temporary, path)) return true;
    win::DeleteFile(temporary);
    return false;
}

}  // namespace

void CreateForms() {
    Application->CreateForm(frmMain);
    Application->CreateForm(frmImage);
    Application->CreateForm(frmAmount);
    Application->CreateForm(frmResize);
    Application->CreateForm(frmPrint);
    Application->CreateForm(frmBlack);
    Application->CreateForm(frmAvi);
}

int WinMain() {
    try {
        Application->Initialize();
        Application->Title = "Zelk for Windows 3.01";
        CreateForms();
        Application->Run();
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
    Application->DestroyForms();
    return 0;
}

void ReadOptionsFile() {
    std::FILE* file = win::OpenFile(kOptionsFile, "rb");
    if (!file && WriteOptions(kOptionsFile, 1, 0)) file = win::OpenFile(kOptionsFile, "rb");
    if (!file) {
        // A start-up folder that can be neither read nor written: the options of a new file.
        gcDeleteVerify = 1;
        gcAutomaticPreview = 0;
        return;
    }
    // A byte missing at the end reads as the end-of-file value -1, which the flag holds as
    // 255: the option is on.
    gcDeleteVerify = static_cast<unsigned char>(std::fgetc(file));
    gcAutomaticPreview = static_cast<unsigned char>(std::fgetc(file));
    std::fclose(file);
}

void Quit() {
    std::string path;
    MakeFullPath(gszZelkPath, kOptionsFile, path);
    WriteOptions(path, gcDeleteVerify, gcAutomaticPreview);
}
