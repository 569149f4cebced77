#include "apply.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "imaging/saveimage.h"
#include "imaging/slots.h"
#include "shell/globals.h"

namespace {

using Run = std::function<int(const EffectStep&)>;
// The picture's size and depth after a step, from those before it.
using Reshape = PictureSize (*)(const EffectStep&, PictureSize);

struct EffectKind {
    const char* name;
    int amounts;      // 0, 1 or 2
    char separator;   // between two amounts
    double low, high; // the range of every amount, as the amount dialog offers it
    bool decimal;     // the amount is a decimal number, else whole
    const char* example;
    Run run;
    Reshape reshape = nullptr;  // none: the step keeps the size and depth
};

PictureSize Resized(const EffectStep& s, PictureSize p) {
    return {static_cast<int32_t>(s.first), static_cast<int32_t>(s.second), p.bits};
}
PictureSize Turned(const EffectStep&, PictureSize p) { return {p.height, p.width, p.bits}; }
PictureSize EightBits(const EffectStep&, PictureSize p) { return {p.width, p.height, 8}; }

// An effect of the library from Image1 into itself.
Run InPlace(int (*effect)(const imgdes*, imgdes*)) {
    return [effect](const EffectStep&) { return effect(&Image1, &Image1); };
}
Run InPlace(int (*effect)(int, const imgdes*, imgdes*)) {
    return [effect](const EffectStep& s) { return effect(static_cast<int>(s.first), &Image1, &Image1); };
}
Run Filter(int channel) {
    return [channel](const EffectStep& s) { return filtercolor(channel, static_cast<int>(s.first), &Image1, &Image1); };
}

// Image1 replaced by a new picture of the given size and depth that fill makes from it.
int Replace(int width, int height, int bits, const std::function<int(const imgdes*, imgdes*)>& fill) {
    imgdes next{};
    if (int rc = allocimage(&next, width, height, bits); rc != IL_OK) return rc;
    if (int rc = fill(&Image1, &next); rc != IL_OK) {
        freeimage(&next);
        return rc;
    }
    FreeImageMemory({kImage1, kEndOfSlots});
    Image1 = next;
    MarkSlotHeld(kImage1);
    ImageDesc.iWidth = width;
    ImageDesc.iHeight = height;
    ImageDesc.iBitsPerPixel = bits;
    return IL_OK;
}

// Refusals of the image window's reductions, in the tool's words.
constexpr int kNeedsEightBits = 1, kAlreadyGrey = 2, kReductionFailed = 3;

// Image1 replaced by the 8-bit copy that a reduction leaves in ImageEight.
int TakeReduction(int (*reduce)()) {
    if (!reduce()) return kReductionFailed;
    imgdes reduced = ImageEight;
    ImageEight = imgdes{};
    FreeImageMemory({kImageEight, kImage1, kEndOfSlots});
    Image1 = reduced;
    MarkSlotHeld(kImage1);
    ImageDesc.iBitsPerPixel = 8;
    return IL_OK;
}

int Watercolors(const EffectStep&) {
    int rc = gammabrighten(0.7, &Image1, &Image1);
    for (int i = 0; i < 3 && rc == IL_OK; ++i) rc = removenoise(&Image1, &Image1);
    return rc == IL_OK ? sharpen(&Image1, &Image1) : rc;
}

const std::vector<EffectKind>& Kinds() {
    static const std::vector<EffectKind> kinds = {
        {"flip", 0, 0, 0, 0, false, "flip", InPlace(flipimage)},
        {"mirror", 0, 0, 0, 0, false, "mirror", InPlace(mirrorimage)},
        {"negative", 0, 0, 0, 0, false, "negative", InPlace(negative)},
        {"removenoise", 0, 0, 0, 0, false, "removenoise", InPlace(removenoise)},
        {"sharpen", 0, 0, 0, 0, false, "sharpen", InPlace(sharpen)},
        {"sharpengentle", 0, 0, 0, 0, false, "sharpengentle", InPlace(sharpengentle)},
        {"watercolors", 0, 0, 0, 0, false, "watercolors", Watercolors},
        {"outline", 0, 0, 0, 0, false, "outline", InPlace(outline)},
        {"histoequalize", 0, 0, 0, 0, false, "histoequalize", InPlace(histoequalize)},
        {"histobrighten", 0, 0, 0, 0, false, "histobrighten", InPlace(histobrighten)},
        {"gamma", 1, 0, 0.01, 0.99, true, "gamma=0.35",
         [](const EffectStep& s) { return gammabrighten(s.first, &Image1, &Image1); }},
        {"blur", 1, 0, 1, 255, false, "blur=10", InPlace(blurthresh)},
        {"brightness", 1, 0, 1, 255, false, "brightness=40", InPlace(changebright)},
        {"contrast", 2, ',', 1, 255, false, "contrast=40,200",
         [](const EffectStep& s) {
             return expandcontrast(static_cast<int>(s.first), static_cast<int>(s.second), &Image1, &Image1);
         }},
        {"kodalith", 1, 0, 1, 255, false, "kodalith=128", InPlace(kodalith)},
        {"pixellize", 1, 0, 2, 63, false, "pixellize=8", InPlace(pixellize)},
        {"filterblue", 1, 0, 0, 255, false, "filterblue=128", Filter(IL_BLUE)},
        {"filtergreen", 1, 0, 0, 255, false, "filtergreen=128", Filter(IL_GREEN)},
        {"filterred", 1, 0, 0, 255, false, "filterred=128", Filter(IL_RED)},
        {"resize", 2, 'x', 1, 1e9, false, "resize=640x480",
         [](const EffectStep& s) {
             return Replace(static_cast<int>(s.first), static_cast<int>(s.second), ImageDesc.iBitsPerPixel, resize);
         },
         Resized},
        {"rotate90", 0, 0, 0, 0, false, "rotate90",
         [](const EffectStep&) {
             return Replace(ImageDesc.iHeight, ImageDesc.iWidth, ImageDesc.iBitsPerPixel,
                            [](const imgdes* s, imgdes* d) { return rotate90(0, s, d); });
         },
         Turned},
        {"reduce8", 0, 0, 0, 0, false, "reduce8",
         [](const EffectStep&) { return ImageDesc.iBitsPerPixel < 8 ? kNeedsEightBits : TakeReduction(Reduce_24to8); },
         EightBits},
        {"gray", 0, 0, 0, 0, false, "gray",
         [](const EffectStep&) { return ImageDesc.iBitsPerPixel <= 1 ? kAlreadyGrey : TakeReduction(ReduceToGray); },
         EightBits},
    };
    return kinds;
}

const EffectKind* FindKind(const std::string& name) {
    for (const EffectKind& k : Kinds())
        if (name == k.name) return &k;
    return nullptr;
}

// A number in the kind's range, the whole text of it.
bool ReadAmount(const std::string& text, const EffectKind& kind, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = kind.decimal ? std::strtod(text.c_str(), &end) : static_cast<double>(std::strtol(text.c_str(), &end, 10));
    return *end == 0 && errno == 0 && value >= kind.low && value <= kind.high;
}

std::string RangeText(const EffectKind& kind) {
    auto number = [&](double v) {
        char text[32];
        std::snprintf(text, sizeof text, kind.decimal ? "%.2f" : "%.0f", v);
        return std::string(text);
    };
    if (kind.separator == 'x') return "a width and a height of at least 1, as in " + std::string(kind.example);
    return std::string(kind.amounts == 2 ? "two amounts" : "an amount") + " from " + number(kind.low) + " to " +
           number(kind.high) + ", as in " + kind.example;
}

}  // namespace

bool ParseEffect(const std::string& text, EffectStep& step, std::string& error) {
    const size_t equals = text.find('=');
    step = {text.substr(0, equals)};
    const EffectKind* kind = FindKind(step.name);
    if (!kind) return error = "unknown effect '" + step.name + "' (zelkconv --help lists them)", false;
    if (kind->amounts == 0) {
        if (equals != std::string::npos) return error = "effect '" + step.name + "' takes no amount", false;
        return true;
    }
    const std::string amounts = equals == std::string::npos ? "" : text.substr(equals + 1);
    const size_t split = kind->amounts == 2 ? amounts.find(kind->separator) : std::string::npos;
    const bool ok = kind->amounts == 2
                        ? split != std::string::npos && ReadAmount(amounts.substr(0, split), *kind, step.first) &&
                              ReadAmount(amounts.substr(split + 1), *kind, step.second)
                        : ReadAmount(amounts, *kind, step.first);
    if (!ok) return error = "effect '" + step.name + "' takes " + RangeText(*kind), false;
    return true;
}

bool RunEffect(const EffectStep& step, std::string& error) {
    const int rc = FindKind(step.name)->run(step);
    switch (rc) {
    case IL_OK: return true;
    case kNeedsEightBits:
        error = step.name + ": the picture has " + std::to_string(ImageDesc.iBitsPerPixel) +
                " bits/pixel; reduce8 needs at least 8";
        break;
    case kAlreadyGrey: error = step.name + ": the picture is already black and white"; break;
    case kReductionFailed: error = "Can't reduce the color on this image!"; break;
    case IL_NO_MEMORY: error = "There is not enough free memory to perform this operation right now."; break;
    case IL_BAD_BPP:
        error = step.name + " does not work on pictures of " + std::to_string(ImageDesc.iBitsPerPixel) +
                " bits/pixel with a colour palette; only 24-bit and grey pictures";
        break;
    default: error = step.name + " failed (error " + std::to_string(rc) + ")";
    }
    return false;
}

PictureSize SizeAfter(const std::vector<EffectStep>& steps, PictureSize picture) {
    for (const EffectStep& step : steps)
        if (const Reshape reshape = FindKind(step.name)->reshape) picture = reshape(step, picture);
    return picture;
}

std::string EffectHelp() {
    const std::string indent = "           ";
    std::string help, line = indent;
    for (const EffectKind& k : Kinds()) {
        if (line.size() + std::strlen(k.example) > 86) help += line + "\n", line = indent;
        line += k.example;
        line += &k == &Kinds().back() ? "" : ", ";
    }
    return help + line + "\n";
}
