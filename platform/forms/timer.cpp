/*
 * Passes each QTimer timeout to OnTimer; enabling a running timer restarts its interval.
 */
#include "timer.h"

TTimer::TTimer() {
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Fire(OnTimer, this); });
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled) timer_.start();
    else timer_.stop();
}
