/*
 * Two timers share one interface: TQtLinkTimer drives OnTimer from a Qt timer, while
 * TManualLinkTimer keeps its own clock that only Advance or FireNext moves, firing OnTimer
 * synchronously.
 */
#include "LinkTiming.h"

#include <QTimer>

namespace velquin {

TQtLinkTimer::TQtLinkTimer() : FTimer(std::make_unique<QTimer>()) {
    // The request engine paces its steps at 10 ms; a coarse timer would add up to 5 %.
    FTimer->setTimerType(Qt::PreciseTimer);
    FTimer->setInterval(1000);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
        if (OnTimer) OnTimer();
    });
}

TQtLinkTimer::~TQtLinkTimer() = default;

void TQtLinkTimer::SetInterval(int ms) {
    FTimer->setInterval(ms);
}
int TQtLinkTimer::Interval() const {
    return FTimer->interval();
}

void TQtLinkTimer::SetEnabled(bool on) {
    // Starting only when inactive keeps a running timer's current period rather than restarting
    // it.
    if (on && !FTimer->isActive()) FTimer->start();
    if (!on) FTimer->stop();
}

bool TQtLinkTimer::Enabled() const {
    return FTimer->isActive();
}

void TManualLinkTimer::SetInterval(int ms) {
    FInterval = ms < 0 ? 0 : ms;
    if (FEnabled) FDue = FNow + FInterval;
}

void TManualLinkTimer::SetEnabled(bool on) {
    if (on && !FEnabled) FDue = FNow + FInterval;
    FEnabled = on;
}

void TManualLinkTimer::Advance(long long ms) {
    const long long target = FNow + ms;
    while (FEnabled && FDue <= target) {
        FNow = FDue;
        // A zero interval still steps one ms so the loop ends; interval 0 from time 0, Advance(3)
        // fires at 0, 1, 2 and 3.
        FDue = FNow + (FInterval > 0 ? FInterval : 1);
        ++FFired;
        if (OnTimer) OnTimer();
    }
    if (FNow < target) FNow = target;
}

bool TManualLinkTimer::FireNext() {
    if (!FEnabled) return false;
    Advance(FDue - FNow);
    return true;
}

}  // namespace velquin
