/*
 * Sets up a slider whose arrow and page steps both move one value, and passes valueChanged to
 * OnChange.
 */
#include "trackbar.h"

TTrackBar::TTrackBar(QWidget* parent) : TRangeControlOf<QSlider>(parent) {
    setOrientation(Qt::Horizontal);
    setTickPosition(QSlider::TicksAbove);
    setTickInterval(1);
    setSingleStep(1);
    setPageStep(1);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QSlider::valueChanged, this, [this] { Fire(OnChange, this); });
}
