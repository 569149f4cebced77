// Command-line options in the usual style: --name=value, --name value, -n value, -nvalue,
// flags without a value, and -- to end the options.
#pragma once
#include <map>
#include <string>
#include <vector>

struct OptionRule {
    const char* name;   // long name without the dashes
    char letter;        // short form, or 0
    bool takesValue;
};

struct ParsedOptions {
    std::map<std::string, std::vector<std::string>> given;  // by long name, every value in order
    std::vector<std::string> operands;
    bool has(const std::string& name) const { return given.count(name) != 0; }
    // The last value given for an option, or fallback.
    std::string last(const std::string& name, const std::string& fallback = "") const;
};

// Parses args; false with a one-line error when an option is unknown or misses its value.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<OptionRule>& rules, ParsedOptions& out,
                  std::string& error);
