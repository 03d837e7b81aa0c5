/*
 * Two ITimerSource implementations: one forwards to a precise QTimer, the other is a manual timer
 * that fires only when a test moves its TVirtualClock on. Manual timers register with their clock
 * when built and unregister when destroyed, and the clock fires whichever enabled timer is due
 * first.
 */
#include "TimerSource.h"

#include <QTimer>
#include <algorithm>

namespace velquin {

TQtTimerSource::TQtTimerSource() : FTimer(std::make_unique<QTimer>()) {
    FTimer->setTimerType(Qt::PreciseTimer);
    FTimer->setInterval(1000);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
        if (OnTimer) OnTimer();
    });
}

TQtTimerSource::~TQtTimerSource() = default;

void TQtTimerSource::SetInterval(int ms) {
    if (ms == FTimer->interval()) return;
    FTimer->setInterval(ms);  // an active QTimer starts its period anew
}

int TQtTimerSource::Interval() const {
    return FTimer->interval();
}

void TQtTimerSource::SetEnabled(bool on) {
    // start() on a running QTimer would restart its period, so an enabled timer is left alone.
    if (on == FTimer->isActive()) return;
    if (on) {
        FTimer->start();
    } else {
        FTimer->stop();
    }
}

bool TQtTimerSource::Enabled() const {
    return FTimer->isActive();
}

TManualTimerSource::TManualTimerSource()
    : FOwnClock(std::make_unique<TVirtualClock>()), FClock(*FOwnClock) {
    FClock.FTimers.push_back(this);
}

TManualTimerSource::TManualTimerSource(TVirtualClock& clock) : FClock(clock) {
    FClock.FTimers.push_back(this);
}

TManualTimerSource::~TManualTimerSource() {
    auto& list = FClock.FTimers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TManualTimerSource::SetInterval(int ms) {
    if (ms == FInterval) return;
    FInterval = ms;
    if (FEnabled) FDue = FClock.Now() + Period();
}

void TManualTimerSource::SetEnabled(bool on) {
    if (on == FEnabled) return;
    FEnabled = on;
    if (on) FDue = FClock.Now() + Period();
}

void TManualTimerSource::Fire() {
    // The next period is set before the handler runs, so a handler's own SetInterval or SetEnabled
    // takes precedence.
    FDue = FClock.Now() + Period();
    ++FFired;
    if (OnTimer) OnTimer();
}

TManualTimerSource* TVirtualClock::NextDue() const {
    TManualTimerSource* next = nullptr;
    // Ties go to the timer registered first, as only a strictly earlier due time replaces the
    // pick.
    for (auto* t : FTimers)
        if (t->FEnabled && (!next || t->FDue < next->FDue)) next = t;
    return next;
}

void TVirtualClock::Advance(long long ms) {
    const long long until = FNow + ms;
    for (;;) {
        TManualTimerSource* next = NextDue();
        // Interval 10 enabled at 0, then Advance(25): it fires at 10 and at 20, and time stops at
        // 25.
        if (!next || next->FDue > until) break;
        FNow = std::max(FNow, next->FDue);
        next->Fire();
    }
    FNow = until;
}

bool TVirtualClock::FireNext() {
    TManualTimerSource* next = NextDue();
    if (!next) return false;
    FNow = std::max(FNow, next->FDue);
    next->Fire();
    return true;
}

}  // namespace velquin
