/*
 * Describes the effects in one table, so that a command-line name or an EffectId leads to the
 * function that runs the effect, its amounts and the size it yields. Most rows wrap one library
 * call that reads source and writes target. The last four ignore the call's source and target and
 * put a new picture into Image1, keeping ImageDesc in step with it. For them, reshape works out
 * the resulting size without running anything.
 */
#include "effecttable.h"

#include <cmath>
#include <functional>

#include "imaging/saveimage.h"
#include "imaging/slots.h"
#include "shell/globals.h"

namespace {

// The library calls of an effect made of several, in order, under the call's rule for a
// failed one; the result is the first failure's code.
class Steps {
public:
    explicit Steps(FailedStep rule) : rule_(rule) {}
    void Run(const std::function<int()>& step) {
        // Under kGoOn every step runs even after a failure: if the second and fourth of five fail,
        // all five run and Result gives the second's code.
        if (result_ != IL_OK && rule_ == FailedStep::kStop) return;
        const int rc = step();
        if (result_ == IL_OK) result_ = rc;
    }
    int Result() const { return result_; }

private:
    FailedStep rule_;
    int result_ = IL_OK;
};

// Brightened at gamma 0.7, the noise removed three times, then sharpened.
int Watercolors(const EffectCall& c) {
    Steps steps(c.failedStep);
    // Only this step reads the source; the later ones rework the target, so the source stays
    // intact unless both are the same picture.
    steps.Run([&] { return gammabrighten(0.7, c.source, c.target); });
    for (int pass = 0; pass < 3; ++pass) steps.Run([&] { return removenoise(c.target, c.target); });
    steps.Run([&] { return sharpen(c.target, c.target); });
    return steps.Result();
}

// The colour filters work in place on the target, as the amount dialog runs them.
template <int channel>
int FilterColor(const EffectCall& c) {
    // c.source is not read here, so the target must already hold the picture.
    return filtercolor(channel, static_cast<int>(c.first), c.target, c.target);
}

// An effect of the library without amounts, or with one whole amount.
template <int (*effect)(const imgdes*, imgdes*)>
int Plain(const EffectCall& c) {
    return effect(c.source, c.target);
}
template <int (*effect)(int, const imgdes*, imgdes*)>
int WithAmount(const EffectCall& c) {
    // The fraction is cut off, not rounded: 40.9 runs as 40.
    return effect(static_cast<int>(c.first), c.source, c.target);
}

int Gamma(const EffectCall& c) { return gammabrighten(c.first, c.source, c.target); }
int Contrast(const EffectCall& c) {
    return expandcontrast(static_cast<int>(c.first), static_cast<int>(c.second), c.source, c.target);
}

// Image1 replaced by a new picture of the given size and depth that fill makes from it.
int Replace(int width, int height, int bits, const std::function<int(const imgdes*, imgdes*)>& fill) {
    imgdes next{};
    if (int rc = allocimage(&next, width, height, bits); rc != IL_OK) return rc;
    if (int rc = fill(&Image1, &next); rc != IL_OK) {
        freeimage(&next);
        return rc;
    }
    // fill reads Image1, so the old picture is released only once fill has succeeded; a failure
    // before this point leaves Image1 and ImageDesc as they were.
    FreeImageMemory({kImage1, kEndOfSlots});
    Image1 = next;
    MarkSlotHeld(kImage1);
    ImageDesc.iWidth = width;
    ImageDesc.iHeight = height;
    ImageDesc.iBitsPerPixel = bits;
    return IL_OK;
}

// Image1 replaced by the 8-bit copy that a reduction leaves in ImageEight.
int TakeReduction(int (*reduce)()) {
    // The reductions answer non-zero for success, so a zero is turned into a code of the effect's
    // own.
    if (!reduce()) return kEffectReductionFailed;
    imgdes reduced = ImageEight;
    // Emptied before the release below, which names kImageEight: otherwise the picture just taken
    // over would be freed while Image1 goes on to use it.
    ImageEight = imgdes{};
    FreeImageMemory({kImageEight, kImage1, kEndOfSlots});
    Image1 = reduced;
    MarkSlotHeld(kImage1);
    ImageDesc.iBitsPerPixel = 8;
    return IL_OK;
}

int Resize(const EffectCall& c) {
    return Replace(static_cast<int>(c.first), static_cast<int>(c.second), ImageDesc.iBitsPerPixel, resize);
}
int Rotate90(const EffectCall&) {
    // Height and width trade places: a 640x480 picture needs a 480x640 target.
    return Replace(ImageDesc.iHeight, ImageDesc.iWidth, ImageDesc.iBitsPerPixel,
                   [](const imgdes* s, imgdes* d) { return rotate90(0, s, d); });
}
int Reduce8Bit(const EffectCall&) {
    // Only depths below 8 are turned away; an 8-bit picture still goes through the reduction.
    return ImageDesc.iBitsPerPixel < 8 ? kEffectNeedsEightBits : TakeReduction(Reduce_24to8);
}
int Grayscale(const EffectCall&) {
    return ImageDesc.iBitsPerPixel <= 1 ? kEffectAlreadyGrey : TakeReduction(ReduceToGray);
}

PictureSize Resized(PictureSize p, double width, double height) {
    return {static_cast<int32_t>(width), static_cast<int32_t>(height), p.bits};
}
PictureSize Turned(PictureSize p, double, double) { return {p.height, p.width, p.bits}; }
PictureSize EightBits(PictureSize p, double, double) { return {p.width, p.height, 8}; }

constexpr AmountRange kNone{};
constexpr AmountRange kLevel{1, 255};  // an amount of 1 to 255
constexpr AmountRange kMask{0, 255};   // a colour filter's 0 to 255

}  // namespace

const std::vector<EffectDescriptor>& Effects() {
    // Effect uses the id as an index, so a row added or moved here needs the same change in
    // EffectId. The table is built once, which keeps references and pointers to its rows valid.
    static const std::vector<EffectDescriptor> effects = {
        {"flip", "Flip", nullptr, 0, kNone, 0, "", Plain<flipimage>},
        {"mirror", "Mirror", nullptr, 0, kNone, 0, "", Plain<mirrorimage>},
        {"negative", "Negative", nullptr, 0, kNone, 0, "", Plain<negative>},
        {"removenoise", "Remove Noise", nullptr, 0, kNone, 0, "", Plain<removenoise>},
        {"sharpen", "Sharpen", nullptr, 0, kNone, 0, "", Plain<sharpen>},
        {"sharpengentle", "Sharpen Slightly", nullptr, 0, kNone, 0, "", Plain<sharpengentle>},
        {"watercolors", "Watercolors", nullptr, 0, kNone, 0, "", Watercolors},
        {"outline", "Outline", nullptr, 0, kNone, 0, "", Plain<outline>},
        {"histoequalize", "Histogram Equalization", nullptr, 0, kNone, 0, "", Plain<histoequalize>},
        {"histobrighten", "Histogram Brightening", nullptr, 0, kNone, 0, "", Plain<histobrighten>},
        {"gamma", "Gamma Correction", "Gamma Correction", 1, {1, 99, 2, ".01"}, 0, "0.35", Gamma},
        {"blur", "Blur", "Blurring", 1, kLevel, 0, "10", WithAmount<blurthresh>},
        {"brightness", "Brightness", "Brightness", 1, kLevel, 0, "40", WithAmount<changebright>},
        {"contrast", "Contrast", "Contrast", 2, kLevel, ',', "40,200", Contrast},
        {"kodalith", "Kodalith", "Kodalith", 1, kLevel, 0, "128", WithAmount<kodalith>},
        {"pixellize", "Pixellize", "Pixellize", 1, {2, 63}, 0, "8", WithAmount<pixellize>},
        {"filterblue", "Blue", "Blue Maximum", 1, kMask, 0, "128", FilterColor<IL_BLUE>},
        {"filtergreen", "Green", "Green Maximum", 1, kMask, 0, "128", FilterColor<IL_GREEN>},
        {"filterred", "Red", "Red Maximum", 1, kMask, 0, "128", FilterColor<IL_RED>},
        {"resize", "Resize", nullptr, 2, {1, 1000000000}, 'x', "640x480", Resize, Resized},
        {"rotate90", "Rotate 90", nullptr, 0, kNone, 0, "", Rotate90, Turned},
        {"reduce8", "8 Bit Color", nullptr, 0, kNone, 0, "", Reduce8Bit, EightBits},
        {"gray", "Grayscale", nullptr, 0, kNone, 0, "", Grayscale, EightBits},
    };
    return effects;
}

// at() throws std::out_of_range for kEffectCount or any other number without a row.
const EffectDescriptor& Effect(EffectId id) { return Effects().at(static_cast<size_t>(id)); }

const EffectDescriptor* FindEffect(const std::string& name) {
    // The match is exact, case included: "flip" is found, "Flip" is not.
    for (const EffectDescriptor& e : Effects())
        if (name == e.name) return &e;
    return nullptr;
}

// With decimals 2, position 35 gives 35 / 100 = 0.35; with decimals 0 the position is the amount
// itself.
double AmountAt(const AmountRange& range, int position) { return position / std::pow(10.0, range.decimals); }
