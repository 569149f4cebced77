#include "module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>
#include <vector>

namespace {

// A module's places beside the running program: in the build tree, lib/zelk beside the
// program or beside the folder of the tools and tests; once installed, the library folder
// beside bin/. Only these, found from the program's own file, are tried.
std::vector<std::string> ModulePlaces(const std::string& module) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.rfind('/'));
    const std::string file = "/zelk/" + module + ".so";
    return {folder + "/lib" + file, folder + "/../lib" + file, folder + "/../" ZELK_INSTALL_LIBDIR + file};
}

struct Loaded {
    void* handle = nullptr;
    std::string failure;
};

// The module, loaded once; its handle is nullptr, with the failure set, when it cannot be.
const Loaded& Module(const std::string& module) {
    static std::mutex mutex;
    static std::map<std::string, Loaded> modules;
    std::lock_guard<std::mutex> lock(mutex);
    const auto known = modules.find(module);
    if (known != modules.end()) return known->second;
    Loaded& loaded = modules[module];
    for (const std::string& place : ModulePlaces(module)) {
        if (access(place.c_str(), R_OK) != 0) continue;
        loaded.handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!loaded.handle) loaded.failure = dlerror();
        return loaded;
    }
    loaded.failure = "the module " + module + ".so is not installed";
    return loaded;
}

}  // namespace

void* ModuleEntry(const std::string& module, const char* name, std::string& why) {
    const Loaded& loaded = Module(module);
    why = loaded.failure;
    if (!loaded.handle) return nullptr;
    void* entry = dlsym(loaded.handle, name);
    if (!entry) why = "the module " + module + ".so has no entry point " + name;
    return entry;
}
