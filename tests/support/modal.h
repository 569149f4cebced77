// Driving modal windows and event loops in tests, with a watchdog.
#pragma once
#include <QTimer>
#include <functional>
#include <string>

class QWidget;

// Runs `action` once `condition` holds, polled from the event loop. When it does not
// within timeoutMs, the test fails, naming `what`, and every running event loop is ended.
void WhenTrue(std::function<bool()> condition, std::function<void()> action, const std::string& what,
              int timeoutMs = 5000);

// Runs `action` on the next modal window once it is shown. When none is shown within
// timeoutMs, the test fails and every running event loop is ended.
void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs = 5000);

// Runs the event loop until the condition holds; false when it still does not after
// timeoutMs.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Fails the test and ends every running event loop if it is still alive after timeoutMs.
class Watchdog {
public:
    explicit Watchdog(int timeoutMs = 10000);
    ~Watchdog();

private:
    QTimer timer_;
};
