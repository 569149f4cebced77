#include "options.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/win/files.h"
#include "shell/common.h"
#include "shell/globals.h"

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
