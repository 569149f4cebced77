// The effects of the image window and of zelkconv apply, each described once, the way an
// image library describes its operations: the name on the command line, the entry of the
// image window's popup menu, the amounts with their range, and the function that runs it.
#pragma once
#include <string>
#include <vector>

#include "platform/imagelib/imagelib.h"

// The table's rows in its order: the ten one-step effects (whose numbers are the image
// window's effect codes), the nine with amounts (in the order of the amount dialog's
// codes), then the four that change the picture's size or depth.
enum EffectId : int {
    kFlip,
    kMirror,
    kNegative,
    kRemoveNoise,
    kSharpen,
    kSharpenSlightly,
    kWatercolors,
    kOutline,
    kHistogramEqualization,
    kHistogramBrightening,
    kGammaCorrection,
    kBlur,
    kBrightness,
    kContrast,
    kKodalith,
    kPixellize,
    kFilterBlue,
    kFilterGreen,
    kFilterRed,
    kResize,
    kRotate90,
    kReduce8Bit,
    kGrayscale,
    kEffectCount
};

// What a failed library call of an effect made of several calls does to the calls after
// it: the image window goes on without testing the answers, the tool stops.
enum class FailedStep { kGoOn, kStop };

// One run of an effect: it reads source and writes target, of the same size and depth
// (target may be source).
struct EffectCall {
    const imgdes* source;
    imgdes* target;
    double first = 0, second = 0;  // the amounts
    FailedStep failedStep = FailedStep::kStop;
};

// The range of an effect's amounts, as the amount dialog's bar offers it; the bar starts
// at its low end.
struct AmountRange {
    int low = 0, high = 0;
    int decimals = 0;                   // 2: a position of the bar stands for hundredths
    const char* startLabel = nullptr;   // the dialog's first text, where not the low end's own
};

// The results of the reductions beside the library's codes.
constexpr int kEffectNeedsEightBits = 1, kEffectAlreadyGrey = 2, kEffectReductionFailed = 3;

struct EffectDescriptor {
    const char* name;           // on zelkconv's command line
    const char* caption;        // the image window's popup menu entry
    const char* dialogCaption;  // the amount dialog's title; none without amounts
    int amounts;                // 0, 1 or 2
    AmountRange range;          // of every amount
    char separator;             // between two amounts on the command line
    const char* example;        // amounts for the usage text
    // The effect; the four that change the size or depth replace the picture in Image1
    // and ImageDesc themselves (source and target are Image1), while the image window
    // runs its own commands for them.
    int (*run)(const EffectCall& call);
    // The picture's size and depth after the effect, from those before; none: kept.
    PictureSize (*reshape)(PictureSize picture, double first, double second) = nullptr;
};

// Every row, in the order of EffectId.
const std::vector<EffectDescriptor>& Effects();
const EffectDescriptor& Effect(EffectId id);
// The row of a command-line name; none for an unknown name.
const EffectDescriptor* FindEffect(const std::string& name);
// The amount a position of the bar stands for.
double AmountAt(const AmountRange& range, int position);
