// The one-step effects, one level of undo, the colour reductions and the quarter turn.
#pragma once

// Effect codes of PerformEffect.
enum EffectCode {
    kFlip = 0,
    kMirror = 1,
    kNegative = 2,
    kRemoveNoise = 3,
    kSharpen = 4,
    kSharpenSlightly = 5,
    kWatercolors = 6,
    kOutline = 7,
    kHistogramEqualization = 8,
    kHistogramBrightening = 9,
};

// Backs the picture up into Image2, runs the effect from Image2 into Image1, repaints,
// counts a change and offers Undo.
void PerformEffect(int code);
// Copies Image2 back into Image1 and takes a change away. who: 0 the window's Undo entry,
// 1 the amount dialog's Undo button; the one used is disabled.
void UndoEffect(int who);
// Repaints the image window at once and processes waiting messages.
void RepaintImage();
