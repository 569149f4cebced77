/*
 * Turns effects written as text, such as a name followed by "=" and its amounts, into steps, and
 * runs them on the program's global picture. ParseEffect checks the name and amounts against the
 * effect table and fills an EffectStep. RunEffect and SizeAfter look the name up again and use the
 * entry without a null test, so their steps must hold names that ParseEffect accepted. Failures
 * come back as false with a message for the user, and the help and range texts are built from the
 * same table.
 */
#include "apply.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "imaging/effecttable.h"
#include "imaging/slots.h"
#include "shell/globals.h"

namespace {

// A number in the effect's range, the whole text of it.
bool ReadAmount(const std::string& text, const AmountRange& range, double& value) {
    // A missing amount arrives as empty text. strtol would turn it into 0 with end at the
    // terminator, which would pass in any range that holds 0.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol and strtod set errno on overflow but do not clear it, so an older error would refuse
    // a good number.
    errno = 0;
    value = range.decimals ? std::strtod(text.c_str(), &end) : static_cast<double>(std::strtol(text.c_str(), &end, 10));
    // Text left over is refused: "1.5" for a whole-number effect stops at the point. The range's
    // low and high are positions, which AmountAt turns into amounts. The value is written even
    // when the result is false.
    return *end == 0 && errno == 0 && value >= AmountAt(range, range.low) && value <= AmountAt(range, range.high);
}

// The effect's name with its example amounts, as the command line takes it.
std::string Example(const EffectDescriptor& effect) {
    return effect.amounts ? std::string(effect.name) + "=" + effect.example : effect.name;
}

std::string RangeText(const EffectDescriptor& effect) {
    auto number = [&](int position) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", effect.range.decimals, AmountAt(effect.range, position));
        return std::string(text);
    };
    // Effects separated by 'x' take a size, so the text names a minimum instead of the table's
    // range.
    if (effect.separator == 'x') return "a width and a height of at least 1, as in " + Example(effect);
    return std::string(effect.amounts == 2 ? "two amounts" : "an amount") + " from " + number(effect.range.low) +
           " to " + number(effect.range.high) + ", as in " + Example(effect);
}

}  // namespace

bool ParseEffect(const std::string& text, EffectStep& step, std::string& error) {
    const size_t equals = text.find('=');
    // Without "=", equals is npos and substr takes the whole text. The step is overwritten even if
    // parsing then fails.
    step = {text.substr(0, equals)};
    const EffectDescriptor* effect = FindEffect(step.name);
    if (!effect) return error = "unknown effect '" + step.name + "' (zelkconv --help lists them)", false;
    if (effect->amounts == 0) {
        if (equals != std::string::npos) return error = "effect '" + step.name + "' takes no amount", false;
        return true;
    }
    const std::string amounts = equals == std::string::npos ? "" : text.substr(equals + 1);
    // Splits at the first separator. With 'x', "3x4x5" gives "3" and "4x5", and the second is
    // refused because the number ends at the x.
    const size_t split = effect->amounts == 2 ? amounts.find(effect->separator) : std::string::npos;
    const bool ok = effect->amounts == 2
                        ? split != std::string::npos && ReadAmount(amounts.substr(0, split), effect->range, step.first) &&
                              ReadAmount(amounts.substr(split + 1), effect->range, step.second)
                        : ReadAmount(amounts, effect->range, step.first);
    if (!ok) return error = "effect '" + step.name + "' takes " + RangeText(*effect), false;
    return true;
}

bool RunEffect(const EffectStep& step, std::string& error) {
    const int rc = FindEffect(step.name)->run({&Image1, &Image1, step.first, step.second, FailedStep::kStop});
    switch (rc) {
    case IL_OK: return true;
    case kEffectNeedsEightBits:
        error = step.name + ": the picture has " + std::to_string(ImageDesc.iBitsPerPixel) +
                " bits/pixel; reduce8 needs at least 8";
        break;
    case kEffectAlreadyGrey: error = step.name + ": the picture is already black and white"; break;
    case kEffectReductionFailed: error = "Can't reduce the color on this image!"; break;
    case IL_NO_MEMORY: error = "There is not enough free memory to perform this operation right now."; break;
    case IL_BAD_BPP:
        error = step.name + " does not work on pictures of " + std::to_string(ImageDesc.iBitsPerPixel) +
                " bits/pixel with a colour palette; only 24-bit and grey pictures";
        break;
    // Codes without a text of their own are reported by number.
    default: error = step.name + " failed (error " + std::to_string(rc) + ")";
    }
    return false;
}

// Works out the size without running an effect: each reshape gets the size the previous one
// returned, and steps without one leave it unchanged.
PictureSize SizeAfter(const std::vector<EffectStep>& steps, PictureSize picture) {
    for (const EffectStep& step : steps)
        if (const auto reshape = FindEffect(step.name)->reshape) picture = reshape(picture, step.first, step.second);
    return picture;
}

std::string EffectHelp() {
    const std::string indent = "           ";
    std::string help, line = indent;
    for (const EffectDescriptor& e : Effects()) {
        const std::string example = Example(e);
        // Measured before the separator is added, so a line of 86 characters is kept and grows to
        // 88 with its ", ".
        if (line.size() + example.size() > 86) help += line + "\n", line = indent;
        line += example;
        // The last entry is recognised by its address, so e must stay a reference; a copy would
        // leave a comma at the end.
        line += &e == &Effects().back() ? "" : ", ";
    }
    // The loop adds a line when the next one starts, so the last is still waiting here.
    return help + line + "\n";
}
