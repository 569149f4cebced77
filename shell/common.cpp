/*
 * Holds small helpers used across the program: boxes under the product title, cursor changes, a
 * stop watch and text functions. Both cursor functions process waiting messages, so calling them,
 * or InfoMessage or ErrorMessage, can run other event handlers before they return. The stop watch
 * keeps a single pair of ticks, so two timings cannot overlap.
 */
#include "common.h"

#include <cstdio>

#include "platform/win/files.h"
#include "platform/win/windows.h"
#include "shell/globals.h"

const char* const kProductTitle = "Zelk For Windows 3.01";

void InfoMessage(const std::string& text) {
    NormalCursor();
    MessageBox(text, kProductTitle, MB_OK | MB_ICONINFORMATION);
}

// The cursor is put back first, so that the hourglass does not stay up while the box waits for its
// answer.
void ErrorMessage(const std::string& text) {
    NormalCursor();
    MessageBox(text, kProductTitle, MB_OK | MB_ICONEXCLAMATION);
}

int AskYesNo(const std::string& text) { return MessageBox(text, kProductTitle, MB_YESNO); }

void WaitCursor() {
    win::SetScreenCursor(win::kHourGlassCursor);
    DoEvents();
}

void NormalCursor() {
    win::SetScreenCursor(win::kDefaultCursor);
    DoEvents();
}

void DoEvents() { win::ProcessMessages(); }

void GetWindowEdges() {
    giBorderWidth = GetSystemMetrics(SM_CXEDGE);
    giBorderHeight = GetSystemMetrics(SM_CYEDGE);
    giTitleHeight = GetSystemMetrics(SM_CYCAPTION);
}

namespace {
uint32_t g_startTick = 0;
uint32_t g_stopTick = 0;
}  // namespace

double StopWatch(int mode) {
    if (mode == 0) {
        g_startTick = GetTickCount();
        return -1.0;
    }
    g_stopTick = GetTickCount();
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 is 0x200, or
    // 0.512 seconds. A span of 2^31 ms, about 24.8 days, or more comes out negative.
    int32_t elapsed = static_cast<int32_t>(g_stopTick - g_startTick);
    return elapsed * 0.001;
}

void SprintfDollar(std::string& out, int64_t value) {
    // Groups of three digits from the top; each group keeps its own sign, the leading
    // group has no leading zeros and every later group has three digits.
    int64_t groups[7];
    int count = 0;
    int64_t rest = value;
    // The body runs once even for 0, which gives "0". Groups are stored lowest first: 1005 becomes
    // 5 and 1, printed from the top as "1,005". Seven groups hold any 64-bit value.
    do {
        groups[count++] = rest % 1000;
        rest /= 1000;
    } while (rest != 0 && count < 7);
    out.clear();
    char piece[32];
    for (int i = count - 1; i >= 0; --i) {
        bool leading = i == count - 1;
        std::snprintf(piece, sizeof piece, leading ? "%lld" : "%03lld", static_cast<long long>(groups[i]));
        out += piece;
        if (i > 0) out += ',';
    }
}

void MakeString(std::string& out, std::initializer_list<std::string_view> texts) {
    auto it = texts.begin();
    // An empty list or empty first text leaves `out` as it was, not cleared. Later texts must not
    // be views into `out`, which the assignment overwrites.
    if (it == texts.end() || it->empty()) return;
    out.assign(*it);
    for (++it; it != texts.end() && !it->empty(); ++it) out += *it;
}

void AddStrings(std::string& text, std::initializer_list<std::string_view> texts) {
    for (std::string_view t : texts) {
        if (t.empty()) break;
        text += t;
    }
}

// Gives the difference of the first unequal characters, with 0 past the end: "ab" against "abc" is
// 0 - 99 = -99. Characters count as signed, so bytes from 0x80 up sort before ASCII.
int StrCompare(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    auto at = [](const std::string& s, size_t k) { return k < s.size() ? static_cast<signed char>(s[k]) : 0; };
    return at(a, i) - at(b, i);
}

void StringToUpper(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void GetFileExtension(const std::string& path, std::string& extension) {
    size_t point = path.rfind('.');
    extension = point == std::string::npos ? std::string() : path.substr(point + 1);
    StringToUpper(extension);
}

void StripPath(const std::string& path, std::string& name) {
    size_t slash = path.rfind('\\');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

void MakeFullPath(const std::string& folder, const std::string& name, std::string& out) {
    // A folder of up to three characters is taken for a drive root such as "C:\", which already
    // ends in a backslash, and gets no second one.
    out = folder.size() > 3 ? folder + "\\" + name : folder + name;
}

void SwapInt(int& a, int& b) {
    int t = a;
    a = b;
    b = t;
}

std::string ListForMessage(const std::vector<std::string>& entries, const std::string& separator) {
    std::string text;
    size_t shown = 0;
    for (; shown < entries.size(); ++shown) {
        const std::string& entry = entries[shown];
        size_t length = text.size() + (shown > 0 ? separator.size() : 0) + entry.size();
        // The first entry is shown whatever its length. With three entries of 400 characters and a
        // separator of 2, the second makes 802 and the third would make 1204, so two are shown and
        // " and 1 more" follows, which the limit does not count.
        if (shown > 0 && length > kMessageListLimit) break;
        if (shown > 0) text += separator;
        text += entry;
    }
    if (shown < entries.size()) text += " and " + std::to_string(entries.size() - shown) + " more";
    return text;
}
