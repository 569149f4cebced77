// The one-step effects, one level of undo, the colour reductions and the quarter turn.
#pragma once
#include "imaging/effecttable.h"

// Backs the picture up into Image2, runs the one-step effect from Image2 into Image1,
// repaints, counts a change and offers Undo.
void PerformEffect(EffectId effect);
// Copies Image2 back into Image1 and takes a change away. who: 0 the window's Undo entry,
// 1 the amount dialog's Undo button; the one used is disabled.
void UndoEffect(int who);
// Repaints the image window at once and processes waiting messages.
void RepaintImage();
