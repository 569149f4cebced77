// Decodes one picture file into memory the way the image window loads it (information,
// allocation at the file's size and depth, decoding) and prints the seconds it took.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "imaging/graphictypes.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/files.h"
#include "shell/common.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_bench FILE\n");
        return 2;
    }
    std::string path;
    if (!win::ToWindowsPath(std::filesystem::absolute(argv[1]).lexically_normal().string(), path)) return 2;
    std::string extension;
    GetFileExtension(path, extension);

    auto start = std::chrono::steady_clock::now();
    int rc = GetGraphicInfo(extension, path);
    GraphicSize size = GetInfoSize(extension);
    imgdes image {};
    if (rc == IL_OK) rc = allocimage(&image, size.width, size.height, size.bits);
    if (rc == IL_OK) rc = CodecOfType(GetExtCode(extension)).load(path.c_str(), &image);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    freeimage(&image);
    if (rc != IL_OK) {
        std::fprintf(stderr, "decode_bench: %s: error %d\n", argv[1], rc);
        return 1;
    }
    std::printf("%.4f\n", seconds);
    return 0;
}
