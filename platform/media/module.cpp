#include "module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <vector>

namespace {

// The module's places beside the running program: in the build tree, lib/zelk beside the
// program or beside the folder of the tools and tests; once installed, the library folder
// beside bin/. Only these, found from the program's own file, are tried.
std::vector<std::string> ModulePlaces() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.rfind('/'));
    const std::string module = "/zelk/zelk_ffmpeg.so";
    return {folder + "/lib" + module, folder + "/../lib" + module, folder + "/../" ZELK_INSTALL_LIBDIR + module};
}

// The module, loaded once; nullptr, with `why` set, when it cannot be.
void* Module(std::string& why) {
    static std::once_flag once;
    static void* module = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        for (const std::string& place : ModulePlaces()) {
            if (access(place.c_str(), R_OK) != 0) continue;
            module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) failure = dlerror();
            return;
        }
        failure = "the movie decoder module zelk_ffmpeg.so is not installed";
    });
    why = failure;
    return module;
}

}  // namespace

void* MovieModuleEntry(const char* name, std::string& why) {
    void* module = Module(why);
    if (!module) return nullptr;
    void* entry = dlsym(module, name);
    if (!entry) why = std::string("the movie decoder module has no entry point ") + name;
    return entry;
}
