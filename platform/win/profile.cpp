/*
 * Locates the Windows folder on the host and looks up entries in its win.ini. Nothing is cached:
 * each lookup works out the folder from the environment and reads the file again. Only
 * GetWindowsDirectory creates the folder; a lookup without a file falls through to the fallback,
 * or for the default printer to the print module.
 */
#include "profile.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/win/files.h"
#include "platform/win/module.h"
#include "platform/win/printjob.h"

namespace {

// A variable that is set but empty counts as unset. ZELK_WINDOWS_DIR is taken whole, while
// XDG_DATA_HOME=/data gives /data/zelk/windows.
std::string WindowsFolderOnHost() {
    if (const char* setting = std::getenv("ZELK_WINDOWS_DIR"); setting && *setting) return setting;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/zelk/windows";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/zelk/windows";
}

// mkdir -p.
bool MakeFolders(const std::string& path) {
    // The search starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b" once no slash
    // is left.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // EEXIST is also reported for a plain file of that name, so the result must be checked to be a
    // folder.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    // For blank text `first` is npos, and substr would throw.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The entry from win.ini; false when the file, the section or the key is missing.
bool ReadWinIni(const std::string& section, const std::string& key, std::string& value) {
    std::ifstream ini(WindowsFolderOnHost() + "/win.ini");
    std::string line;
    bool inSection = false;
    while (std::getline(ini, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[') {
            // "[windows]" has 9 characters, so substr(1, 7) gives "windows". A header without its
            // closing bracket still ends the section before it.
            inSection = line.back() == ']' && SameName(Trim(line.substr(1, line.size() - 2)), section);
            continue;
        }
        // Splits at the first '=', so the value may contain more. The first match wins, and an
        // empty value counts as found.
        size_t eq = line.find('=');
        if (inSection && eq != std::string::npos && SameName(Trim(line.substr(0, eq)), key)) {
            value = Trim(line.substr(eq + 1));
            return true;
        }
    }
    return false;
}

// The CUPS default destination as "queue,CUPS,CUPS:", asked of the print module; empty
// when there is none (or no print module).
std::string CupsDefaultPrinter() {
    std::string why, queue;
    const auto entry = reinterpret_cast<DefaultQueueEntry>(ModuleEntry(kPrintModule, kDefaultQueueEntry, why));
    if (entry) entry(queue);
    // A queue "office" gives "office,CUPS,CUPS:"; that port is no FILE: port, so CreateDC prints
    // on the queue.
    return queue.empty() ? std::string() : queue + ",CUPS,CUPS:";
}

}  // namespace

bool GetWindowsDirectory(std::string& winPath) {
    const std::string host = WindowsFolderOnHost();
    return MakeFolders(host) && win::ToWindowsPath(host, winPath);
}

int GetProfileString(const std::string& section, const std::string& key, const std::string& fallback,
                     std::string& value) {
    if (!ReadWinIni(section, key, value)) {
        value = fallback;
        // An existing CUPS default takes precedence over the caller's fallback here.
        if (SameName(section, "windows") && SameName(key, "device")) {
            std::string cups = CupsDefaultPrinter();
            if (!cups.empty()) value = cups;
        }
    }
    return static_cast<int>(value.size());
}
