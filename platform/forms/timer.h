// The timer: raises OnTimer every Interval milliseconds while it is enabled.
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

#include "platform/forms/controls.h"

class TTimer : public QObject {
public:
    TTimer();
    int Interval() const { return timer_.interval(); }
    void SetInterval(int milliseconds) { timer_.setInterval(milliseconds); }
    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool enabled);
    std::function<void(TObject* sender)> OnTimer;

private:
    QTimer timer_;
};
