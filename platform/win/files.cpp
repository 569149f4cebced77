#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace win {
namespace {

std::vector<Drive> g_drives;
bool g_drivesRead = false;
// The first use may come from several threads at once (pictures written beside the
// user-interface thread): one of them reads the table, the others wait for it.
std::mutex g_drivesReading;

std::string TrimSlash(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

void AddMountsUnder(const std::string& folder, std::vector<Drive>& table) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name.find('\\') != std::string::npos) continue;
        struct stat st {};
        std::string full = folder + "/" + name;
        if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(full);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        char next = static_cast<char>('C' + table.size());
        if (next > 'Z') return;
        table.push_back({next, n});
    }
}

std::vector<Drive> ReadDriveTable() {
    std::vector<Drive> table;
    if (const char* setting = std::getenv("ZELK_DRIVES"); setting && *setting) {
        std::string s = setting;
        size_t start = 0;
        while (start <= s.size()) {
            size_t end = s.find(';', start);
            if (end == std::string::npos) end = s.size();
            std::string entry = s.substr(start, end - start);
            size_t eq = entry.find('=');
            if (eq == 1 && std::isalpha(static_cast<unsigned char>(entry[0])) && entry.size() > 2) {
                char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0])));
                if (!std::any_of(table.begin(), table.end(),
                                 [&](const Drive& d) { return d.letter == letter; }))
                    table.push_back({letter, TrimSlash(entry.substr(2))});
            }
            start = end + 1;
        }
        std::sort(table.begin(), table.end(),
                  [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
        return table;
    }
    table.push_back({'C', "/"});
    if (const char* user = std::getenv("USER"); user && *user)
        AddMountsUnder(std::string("/media/") + user, table);
    AddMountsUnder("/mnt", table);
    return table;
}

uint32_t HostTicks() {
    timespec ts {};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t (*g_tickSource)() = HostTicks;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The name in the host folder that equals `name` but for the case of the letters A to Z;
// of several, the first in byte order. Empty when there is none.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* e = readdir(dir)) {
        std::string entry = e->d_name;
        if (SameIgnoringCase(entry, name) && (found.empty() || entry < found)) found = entry;
    }
    closedir(dir);
    return found;
}

// Windows finds a file whatever the case of its name. A host path that does not exist as
// given takes, for each of its names that does not exist, the existing name that differs
// only in case, up to the first name that has none; the rest stays as given (a new file
// is created under the name given).
std::string ResolveCase(const std::string& path) {
    struct stat st {};
    if (path.empty() || lstat(path.c_str(), &st) == 0) return path;
    std::string resolved;
    bool existing = true;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = std::min(path.find('/', start), path.size());
        std::string name = path.substr(start, end - start);
        if (existing && !name.empty() && name != "." && name != "..") {
            std::string exact = resolved + name;
            if (lstat(exact.c_str(), &st) != 0) {
                std::string match = FindNameIgnoringCase(resolved, name);
                existing = !match.empty();
                if (existing) name = match;
            }
        }
        resolved += name;
        if (end < path.size()) resolved += '/';
        start = end + 1;
    }
    return resolved;
}

bool HasDrive(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

}  // namespace

const std::vector<Drive>& Drives() {
    std::lock_guard lock(g_drivesReading);
    if (!g_drivesRead) {
        g_drives = ReadDriveTable();
        g_drivesRead = true;
    }
    return g_drives;
}

void ReloadDrives() {
    std::lock_guard lock(g_drivesReading);
    g_drivesRead = false;
}

const Drive* FindDrive(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const Drive& d : Drives())
        if (d.letter == letter) return &d;
    return nullptr;
}

namespace {

// A Windows path in its parts on the host: the drive ("C:", or empty for a path relative
// to the current folder), the drive's host folder (empty for "/") and the rest of the
// path with host separators. False when the drive is not in the table.
bool SplitWindowsPath(const std::string& winPath, std::string& drive, std::string& hostRoot, std::string& rest) {
    drive.clear();
    hostRoot.clear();
    rest = winPath;
    if (HasDrive(winPath)) {
        const Drive* d = FindDrive(winPath[0]);
        if (!d) return false;
        drive = winPath.substr(0, 2);
        rest = winPath.substr(2);
        hostRoot = d->hostRoot == "/" ? "" : d->hostRoot;
        if (rest.empty() || rest[0] != '\\') rest = "\\" + rest;  // "C:a.bmp" is taken from the root
    }
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return true;
}

}  // namespace

bool ToHostPath(const std::string& winPath, std::string& hostPath) {
    std::string drive, hostRoot, rest;
    if (!SplitWindowsPath(winPath, drive, hostRoot, rest)) return false;
    hostPath = ResolveCase(hostRoot + rest);
    return true;
}

bool NameOnDisk(const std::string& winPath, std::string& spelled) {
    std::string drive, hostRoot, rest;
    if (!SplitWindowsPath(winPath, drive, hostRoot, rest)) return false;
    // The case of names is all that resolving changes, so the drive's folder keeps its length.
    rest = ResolveCase(hostRoot + rest).substr(hostRoot.size());
    std::replace(rest.begin(), rest.end(), '/', '\\');
    spelled = drive + rest;
    return true;
}

bool ToWindowsPath(const std::string& hostPath, std::string& winPath) {
    if (hostPath.empty() || hostPath[0] != '/' || hostPath.find('\\') != std::string::npos) return false;
    const Drive* best = nullptr;
    for (const Drive& d : Drives()) {
        const std::string& r = d.hostRoot;
        bool holds = r == "/" || hostPath == r ||
                     (hostPath.compare(0, r.size(), r) == 0 && hostPath[r.size()] == '/');
        if (holds && (!best || r.size() > best->hostRoot.size())) best = &d;
    }
    if (!best) return false;
    std::string rest = best->hostRoot == "/" ? hostPath : hostPath.substr(best->hostRoot.size());
    rest = TrimSlash(rest);
    if (rest == "/") rest.clear();
    std::replace(rest.begin(), rest.end(), '/', '\\');
    winPath = std::string(1, best->letter) + ":" + (rest.empty() ? "\\" : rest);
    return true;
}

bool GetCurrentFolder(std::string& winPath) {
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return false;
    std::string host = cwd;
    std::free(cwd);
    return ToWindowsPath(host, winPath);
}

bool SetCurrentFolder(const std::string& winPath) {
    std::string host;
    return ToHostPath(winPath, host) && chdir(host.c_str()) == 0;
}

std::FILE* OpenFile(const std::string& winPath, const char* mode) {
    std::string host;
    if (!ToHostPath(winPath, host) || host.empty()) return nullptr;
    struct stat st {};
    if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    return std::fopen(host.c_str(), mode);
}

bool FileLength(const std::string& winPath, int64_t& length) {
    std::string host;
    struct stat st {};
    if (!ToHostPath(winPath, host) || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    length = st.st_size;
    return true;
}

int64_t TotalFileLength(const std::string& winFolder, const std::vector<std::string>& names) {
    std::string host;
    if (!ToHostPath(winFolder, host)) return 0;
    const int folder = open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    int64_t total = 0;
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(folder, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
    }
    close(folder);
    return total;
}

bool FileExists(const std::string& winPath) {
    int64_t length = 0;
    return FileLength(winPath, length);
}

bool GetFileStamp(const std::string& winPath, FileStamp& stamp) {
    std::string host;
    struct stat st {};
    if (!ToHostPath(winPath, host) || stat(host.c_str(), &st) != 0) return false;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool DeleteFile(const std::string& winPath) {
    std::string host;
    if (!ToHostPath(winPath, host)) return false;
    // A file without write permission is a read-only file, which Windows does not delete.
    struct stat st {};
    if (lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return false;
    return unlink(host.c_str()) == 0;
}

bool RenameFile(const std::string& fromWinPath, const std::string& toWinPath) {
    std::string from, to;
    return ToHostPath(fromWinPath, from) && ToHostPath(toWinPath, to) &&
           std::rename(from.c_str(), to.c_str()) == 0;
}

bool ListFolder(const std::string& winFolder, std::vector<std::string>& files,
                std::vector<std::string>& folders) {
    files.clear();
    folders.clear();
    std::string host;
    if (!ToHostPath(winFolder, host)) return false;
    if (host.empty()) host = ".";
    DIR* dir = opendir(host.c_str());
    if (!dir) return false;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name.find('\\') != std::string::npos) continue;
        bool isDir = e->d_type == DT_DIR;
        bool isFile = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            std::string full = host == "/" ? "/" + name : host + "/" + name;
            if (stat(full.c_str(), &st) != 0) continue;
            isDir = S_ISDIR(st.st_mode);
            isFile = S_ISREG(st.st_mode);
        }
        if (isDir) folders.push_back(name);
        else if (isFile) files.push_back(name);
    }
    closedir(dir);
    return true;
}

void SetTickSource(uint32_t (*source)()) { g_tickSource = source ? source : HostTicks; }

}  // namespace win

uint32_t GetTickCount() { return win::g_tickSource(); }
