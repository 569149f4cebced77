// Times the image window's effects in memory, as zelkconv apply runs them: loads a picture
// once, then for each effect given ("negative", "gamma=0.35", ...) prints its name and the
// best of three runs in seconds, each on a fresh copy of the loaded picture.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "imaging/loadgraphic.h"
#include "imaging/slots.h"
#include "platform/win/files.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "apply.h"

namespace {

// Image1 made a copy of the loaded picture again, at its size and depth.
bool Restore(const imgdes& loaded, const ImageDescription& desc) {
    if (ImageWidth(&Image1) != ImageWidth(&loaded) || ImageHeight(&Image1) != ImageHeight(&loaded) ||
        ImageBits(&Image1) != ImageBits(&loaded)) {
        FreeImageMemory({kImage1, kEndOfSlots});
        if (allocimage(&Image1, ImageWidth(&loaded), ImageHeight(&loaded), ImageBits(&loaded)) != IL_OK) return false;
        MarkSlotHeld(kImage1);
    }
    ImageDesc = desc;
    return copyimage(&loaded, &Image1) == IL_OK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: effects_bench FILE EFFECT...\n");
        return 2;
    }
    std::string path, name, message;
    if (!win::ToWindowsPath(std::filesystem::absolute(argv[1]).lexically_normal().string(), path)) return 2;
    StripPath(path, name);
    LoadGraphic(path, name, message);
    if (!message.empty()) {
        std::fprintf(stderr, "effects_bench: %s\n", message.c_str());
        return 1;
    }
    // Image2 keeps the loaded picture.
    copyimage(&Image1, &Image2);
    const ImageDescription loaded = ImageDesc;
    for (int i = 2; i < argc; ++i) {
        EffectStep step;
        std::string error;
        if (!ParseEffect(argv[i], step, error)) {
            std::fprintf(stderr, "effects_bench: %s\n", error.c_str());
            return 2;
        }
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            if (!Restore(Image2, loaded)) return 1;
            auto start = std::chrono::steady_clock::now();
            if (!RunEffect(step, error)) {
                std::fprintf(stderr, "effects_bench: %s\n", error.c_str());
                return 1;
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("%s %.4f\n", argv[i], best);
    }
    FreeImageMemory({kImage1, kImage2, kImageEight, kEndOfSlots});
    return 0;
}
