#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <unordered_map>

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

std::string LowerLetters(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// What a folder's identity and change times were when they were last taken: an entry
// added, removed or renamed changes them.
struct FolderStamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed {}, modified {};

    bool operator==(const FolderStamp& o) const {
        return device == o.device && inode == o.inode && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

bool StampOf(const std::string& folder, FolderStamp& stamp) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return false;
    stamp = {st.st_dev, st.st_ino, st.st_ctim, st.st_mtim};
    return true;
}

// A file system that other machines change too, so that this one's kernel does not hear
// of every change: network, cluster and user-space file systems.
bool SharedWithOtherMachines(const std::string& folder) {
    struct statfs fs {};
    if (statfs(folder.c_str(), &fs) != 0) return true;
    static constexpr unsigned long kShared[] = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFE534D42,  // SMB2
        0xFF534D42,  // CIFS
        0x65735546,  // FUSE
        0x01021997,  // 9P
        0x5346414F,  // AFS
        0x6B414653,  // kAFS
        0x00C36400,  // Ceph
        0x73757245,  // Coda
        0x01161970,  // GFS2
        0x7461636F,  // OCFS2
        0x0BD00BD0,  // Lustre
        0x47504653,  // GPFS
    };
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFu;
    return std::find(std::begin(kShared), std::end(kShared), type) != std::end(kShared);
}

size_t HashOfLowered(const char* name) { return std::hash<std::string>{}(LowerLetters(name)); }

// The name in the host folder that equals `name` but for the case of the letters A to Z;
// of several, the first in byte order. Every new file needs this answer, often several
// times, and reading a large folder for each file of a batch written into it costs time
// in the square of its size. So the folder last read keeps the hashes of its names with
// their letters lowered, and a name whose hash is not among them is answered without
// reading the folder. On a file system of this machine alone the kernel's notices of
// names added and removed (by any process) keep the hashes up to date; elsewhere they
// hold while the folder's stamp is unchanged. Lost notices or a hash found read the
// folder again. Errors only ever make a name look present, which costs a reading.
class CaseFolder {
public:
    ~CaseFolder() { StopNotices(); }

    std::string Find(const std::string& folder, const std::string& name) {
        const std::string lowered = LowerLetters(name);
        std::lock_guard lock(using_);
        if (notices_ >= 0 && owner_ != getpid()) StopNotices();  // a forked process shares the parent's queue
        TakeNotices(true);
        if (folder == folder_ && StillKnown() && !Holds(std::hash<std::string>{}(lowered))) return {};
        return Read(folder, lowered);
    }

private:
    bool StillKnown() const {
        FolderStamp stamp;
        return shared_ ? StampOf(folder_, stamp) && stamp == stamp_ : watching_;
    }

    // Reads the folder, keeping the hashes of its names, and returns the first match of
    // `lowered`. The folder is watched, or its stamp taken, before it is read, so that no
    // change is missed.
    std::string Read(const std::string& folder, const std::string& lowered) {
        folder_.clear();
        hashes_.clear();
        changes_.clear();
        Unwatch();
        shared_ = SharedWithOtherMachines(folder);
        const bool kept = shared_ ? StampOf(folder, stamp_) : Watch(folder);
        std::string found = FirstMatch(folder, lowered);
        // A name removed while the folder was read may or may not have been listed: only
        // the names added then are counted.
        TakeNotices(false);
        if (kept) folder_ = folder;
        return found;
    }

    std::string FirstMatch(const std::string& folder, const std::string& lowered) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) return {};
        std::string found;
        while (dirent* e = readdir(dir)) {
            std::string entry = LowerLetters(e->d_name);
            hashes_.push_back(std::hash<std::string>{}(entry));
            if (entry == lowered && (found.empty() || std::string(e->d_name) < found)) found = e->d_name;
        }
        closedir(dir);
        std::sort(hashes_.begin(), hashes_.end());
        return found;
    }

    bool Watch(const std::string& folder) {
        if (notices_ < 0) {
            notices_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            owner_ = getpid();
        }
        if (notices_ < 0) return false;
        watch_ = inotify_add_watch(notices_, folder.c_str(),
                                   IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF);
        watching_ = watch_ >= 0;
        return watching_;
    }

    // Ends the watch of the folder read before; its notices still waiting are passed over.
    void Unwatch() {
        if (watch_ >= 0) inotify_rm_watch(notices_, watch_);
        watch_ = -1;
        watching_ = false;
    }

    void StopNotices() {
        if (notices_ >= 0) close(notices_);
        notices_ = -1;
        watch_ = -1;
        watching_ = false;
        folder_.clear();
    }

    // Applies the notices that came since the last call, names removed only when
    // `removals`. A notice that the watch ended or that notices were lost stops the
    // watching.
    void TakeNotices(bool removals) {
        if (notices_ < 0) return;
        alignas(inotify_event) char buffer[16384];
        for (ssize_t got; (got = read(notices_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) watching_ = false;
                if (e->wd != watch_) continue;
                if (e->mask & IN_IGNORED) watch_ = -1;  // the kernel ended the watch
                if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) watching_ = false;
                else if (e->len && (e->mask & (IN_CREATE | IN_MOVED_TO))) Count(HashOfLowered(e->name), 1);
                else if (e->len && removals) Count(HashOfLowered(e->name), -1);
            }
        }
    }

    void Count(size_t hash, ptrdiff_t change) {
        const auto it = changes_.try_emplace(hash, 0).first;
        if ((it->second += change) == 0) changes_.erase(it);  // a passing name, as a temporary file's
    }

    bool Holds(size_t hash) const {
        const auto [first, last] = std::equal_range(hashes_.begin(), hashes_.end(), hash);
        const auto change = changes_.find(hash);
        return (last - first) + (change == changes_.end() ? 0 : change->second) > 0;
    }

    std::mutex using_;  // pictures are written on several threads
    std::string folder_;
    bool shared_ = false;  // the folder's file system is changed by other machines too
    FolderStamp stamp_;
    std::vector<size_t> hashes_;                     // sorted, as the folder was read
    std::unordered_map<size_t, ptrdiff_t> changes_;  // names added (+) and removed (-) since
    int notices_ = -1, watch_ = -1;  // the queue of notices, and the folder's watch in it
    pid_t owner_ = 0;
    bool watching_ = false;
};

std::string FindNameIgnoringCase(const std::string& folder, const std::string& name) {
    static CaseFolder lastRead;
    return lastRead.Find(folder.empty() ? "." : folder, name);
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
