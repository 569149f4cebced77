#include "options.h"

namespace {

const OptionRule* FindLong(const std::vector<OptionRule>& rules, const std::string& name) {
    for (const OptionRule& s : rules)
        if (name == s.name) return &s;
    return nullptr;
}

const OptionRule* FindShort(const std::vector<OptionRule>& rules, char letter) {
    for (const OptionRule& s : rules)
        if (s.letter && s.letter == letter) return &s;
    return nullptr;
}

}  // namespace

std::string ParsedOptions::last(const std::string& name, const std::string& fallback) const {
    auto it = given.find(name);
    return it == given.end() || it->second.empty() ? fallback : it->second.back();
}

bool ParseOptions(const std::vector<std::string>& args, const std::vector<OptionRule>& rules, ParsedOptions& out,
                  std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            out.operands.insert(out.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            out.operands.push_back(arg);
            continue;
        }
        const bool isLong = arg[1] == '-';
        const size_t equals = isLong ? arg.find('=') : std::string::npos;
        const std::string shown = isLong ? arg.substr(0, equals) : arg.substr(0, 2);
        const OptionRule* rule = isLong ? FindLong(rules, arg.substr(2, equals == std::string::npos ? equals : equals - 2))
                                        : FindShort(rules, arg[1]);
        if (!rule) return error = "unknown option " + shown, false;
        std::vector<std::string>& values = out.given[rule->name];
        // A value follows '=' (long), the letter itself (short), or comes as the next argument.
        std::string attached = isLong ? (equals == std::string::npos ? "" : arg.substr(equals + 1)) : arg.substr(2);
        const bool hasAttached = isLong ? equals != std::string::npos : arg.size() > 2;
        if (!rule->takesValue) {
            if (hasAttached) return error = "option " + shown + " takes no value", false;
            values.emplace_back();
        } else if (hasAttached) {
            values.push_back(attached);
        } else if (i + 1 < args.size()) {
            values.push_back(args[++i]);
        } else {
            return error = "option " + shown + " needs a value", false;
        }
    }
    return true;
}
