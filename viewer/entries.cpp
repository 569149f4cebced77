/*
 * Parses in 64 bits before clamping, so "3000000000" gives 2147483647 instead of wrapping.
 */
#include "entries.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

int WholeNumber(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
