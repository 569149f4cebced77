// The track bar: a horizontal slider with a tick at every Frequency values, ticks above.
#pragma once
#include <QSlider>
#include <functional>

#include "platform/forms/controls.h"

class TTrackBar : public TControlOf<QSlider> {
public:
    explicit TTrackBar(QWidget* parent);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    void SetMin(int min) { setMinimum(min); }
    void SetMax(int max) { setMaximum(max); }
    void SetPosition(int position) { setValue(position); }
    void SetFrequency(int frequency) { setTickInterval(frequency); }
    // Raised whenever the position changes, by the user or by SetPosition.
    std::function<void(TObject* sender)> OnChange;
};
