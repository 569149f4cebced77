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
    QCoreApplication::exit(1);
}
}  // namespace

void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs) {
    auto* poll = new QTimer;
    auto started = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch());
    QObject::connect(poll, &QTimer::timeout, [poll, started, action = std::move(action), timeoutMs] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            action(modal);
        } else if (QDateTime::currentMSecsSinceEpoch() - *started > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal window was shown within " << timeoutMs << " ms";
            EndEveryLoop();
        }
    });
    poll->start(10);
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
