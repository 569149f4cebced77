// Icons the program draws itself rather than reading from image files or the desktop's
// icon theme, which would cost a start-up time to look up.
#pragma once
#include <QIcon>
#include <functional>

class QPainter;

// An icon drawn by `draw` on a grid of 16 x 16 units, at 16 pixels and at 32 (for a
// screen at twice the scale), on a transparent ground.
QIcon DrawnIcon(const std::function<void(QPainter&)>& draw);
