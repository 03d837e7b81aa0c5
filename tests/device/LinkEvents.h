#pragma once
// What the device link tests share: every event of a link recorded, and running a link
// against a device that answers through real events while the link's timer runs in
// virtual time.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <functional>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "HID_USBVelquin.h"
#include "TimerSource.h"

namespace velquin::test {

/// The events of a device link, in the order they came.
struct TLinkEvents {
    std::vector<TVelquinStatus> Statuses;
    QStringList Errors;
    std::vector<int> Progress;
    int ProgramsReceived = 0;
    int ProgramsSent = 0;
    std::vector<TBootloaderCmds> NoResponses;
    std::vector<std::pair<TBootloaderCmds, QByteArray>> OKResponses;

    /// Records every event `link` raises from now on, for as long as the link lives.
    void RecordEvents(THID_VelquinController& link) {
        QObject::connect(&link, &THID_VelquinController::OnStatusChanged,
                         [this](TVelquinStatus s) { Statuses.push_back(s); });
        QObject::connect(&link, &THID_VelquinController::OnError,
                         [this](const QString& e) { Errors << e; });
        QObject::connect(&link, &THID_VelquinController::OnProgress,
                         [this](int p) { Progress.push_back(p); });
        QObject::connect(&link, &THID_VelquinController::OnProgramsReceived,
                         [this] { ++ProgramsReceived; });
        QObject::connect(&link, &THID_VelquinController::OnProgramSent, [this] { ++ProgramsSent; });
        QObject::connect(&link, &THID_VelquinController::OnBLNoResponse,
                         [this](TBootloaderCmds c) { NoResponses.push_back(c); });
        QObject::connect(
            &link, &THID_VelquinController::OnBLOKResponse,
            [this](TBootloaderCmds c, const QByteArray& d) { OKResponses.emplace_back(c, d); });
    }
    void ClearEvents() { *this = TLinkEvents{}; }
};

/// Runs the simulated device's own time (its restarts, its late answers) on a virtual clock
/// that the link's timer shares, so that a whole firmware update costs a test nothing.
/// Usage: sim.SetScheduler(std::ref(scheduler)). Must outlive the simulator's use of it.
class TVirtualScheduler {
public:
    explicit TVirtualScheduler(TVirtualClock& clock) : FClock(clock) {}
    void operator()(int ms, std::function<void()> fn) {
        // One timer per step; they are kept, since a step may schedule the next from inside
        // its own timer.
        auto& timer = FTimers.emplace_back(std::make_unique<TManualTimerSource>(FClock));
        TManualTimerSource* t = timer.get();
        t->SetInterval(ms);
        t->OnTimer = [t, fn = std::move(fn)] {
            t->SetEnabled(false);
            fn();
        };
        t->SetEnabled(true);
    }

private:
    TVirtualClock& FClock;
    std::list<std::unique_ptr<TManualTimerSource>> FTimers;
};

/// Runs queued events (the device's answers, counted by `activity`) and the link's timer in
/// virtual time until `done`; false when it does not happen within `realMs` of real time.
inline bool RunLinkUntil(const std::function<bool()>& done, const int& activity,
                         TManualTimerSource& timer, int realMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > realMs) return false;
        const int before = activity;
        QCoreApplication::processEvents();
        if (done()) break;
        if (activity != before || timer.FireNext()) continue;
        // Nothing to do but what runs in real time (the simulator's restart timers, a
        // process on the other end of a socket).
        QThread::msleep(1);
    }
    return true;
}

}  // namespace velquin::test
