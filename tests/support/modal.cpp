/*
 * Lets a test act inside event loops that block it: timers fire in whatever loop is running, so a
 * poll or watchdog started before a dialog's exec() still gets its turn there. WhenModalShown is
 * WhenTrue with a visibility check, and WhenTrue and Watchdog both record a failure and then call
 * EndEveryLoop. WaitUntil runs short loops of its own and reports a timeout by its result alone.
 */
#include "modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWidget>
#include <memory>

namespace {
void EndEveryLoop() {
    while (QWidget* modal = QApplication::activeModalWidget()) modal->hide();
    // Comes after the hiding, so that no modal window is left active when the loops below it end.
    QCoreApplication::exit(1);
}
}  // namespace

void WhenTrue(std::function<bool()> condition, std::function<void()> action, const std::string& what,
              int timeoutMs) {
    auto* poll = new QTimer;
    auto started = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch());
    QObject::connect(poll, &QTimer::timeout,
                     [poll, started, condition = std::move(condition), action = std::move(action), what, timeoutMs] {
                         if (condition()) {
                             // Stopped before the action runs: the action may enter an event loop,
                             // where a live timer would fire again and repeat it. deleteLater, not
                             // delete, because this running lambda belongs to the timer's
                             // connection.
                             poll->stop();
                             poll->deleteLater();
                             action();
                         } else if (QDateTime::currentMSecsSinceEpoch() - *started > timeoutMs) {
                             poll->stop();
                             poll->deleteLater();
                             ADD_FAILURE() << what << " did not happen within " << timeoutMs << " ms";
                             EndEveryLoop();
                         }
                     });
    poll->start(10);
}

void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs) {
    WhenTrue([] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->isVisible();
    },
             [action = std::move(action)] { action(QApplication::activeModalWidget()); }, "a modal window's showing",
             timeoutMs);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

Watchdog::Watchdog(int timeoutMs) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [timeoutMs] {
        ADD_FAILURE() << "still waiting after " << timeoutMs << " ms";
        EndEveryLoop();
    });
    timer_.start(timeoutMs);
}

Watchdog::~Watchdog() { timer_.stop(); }
