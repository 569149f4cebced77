// The track bar: a horizontal slider with a tick at every Frequency values, ticks above.
#pragma once
#include <QSlider>
#include <functional>

#include "platform/forms/controls.h"

class TTrackBar : public TRangeControlOf<QSlider> {
public:
    explicit TTrackBar(QWidget* parent);
    void SetFrequency(int frequency) { setTickInterval(frequency); }
    // Raised whenever the position changes, by the user or by SetPosition.
    std::function<void(TObject* sender)> OnChange;
};
