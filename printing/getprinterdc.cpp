/*
 * Splits the profile's default-printer entry at its first two commas and opens a context only when
 * all three parts are filled in.
 */
#include "getprinterdc.h"

#include "platform/win/profile.h"

namespace {

// Strips blanks only, not tabs; a text of blanks becomes empty, so the caller counts that part as
// missing.
std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

HDC GetPrinterDC(std::string& reason) {
    std::string entry;
    GetProfileString("windows", "device", "", entry);
    // Device, driver, then the port: the rest of the entry, so a file name may hold commas.
    const size_t first = entry.find(',');
    const size_t second = first == std::string::npos ? first : entry.find(',', first + 1);
    const std::string device = Trim(entry.substr(0, first));
    // With a single comma `second` is npos and the oversized count is cut at the end of the text:
    // "A,B" gives driver "B" and no port, and is refused.
    const std::string driver = first == std::string::npos ? "" : Trim(entry.substr(first + 1, second - first - 1));
    const std::string port = second == std::string::npos ? "" : Trim(entry.substr(second + 1));
    if (device.empty() || driver.empty() || port.empty()) {
        reason = "No default printer is set up.";
        return nullptr;
    }
    HDC dc = CreateDC(driver, device, port, nullptr);
    if (!dc) reason = win::LastPrinterError();
    return dc;
}
