#pragma once
// Timers of the device link and the firmware download, injected so that the protocols'
// waits (2 s before the link's first request, 10 ms between steps and bootloader ticks,
// 500 ms resend delays, 5 s for the device to come back as bootloader) cost a test nothing.
//
// ITimerSource behaves like the timers the design relies on: enabling an enabled timer
// changes nothing; setting the interval of an enabled timer to another value starts its
// period anew (setting the value it has changes nothing); OnTimer runs at every period
// while it is enabled.

#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace velquin {

class ITimerSource {
public:
    virtual ~ITimerSource() = default;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    /// Set by whoever handles the ticks.
    std::function<void()> OnTimer;
};

/// The real one: a precise QTimer of the current thread (the link paces its steps at 10 ms;
/// a coarse timer would add up to 5 %).
class TQtTimerSource final : public ITimerSource {
public:
    TQtTimerSource();
    ~TQtTimerSource() override;
    void SetInterval(int ms) override;
    int Interval() const override;
    void SetEnabled(bool on) override;
    bool Enabled() const override;

private:
    std::unique_ptr<QTimer> FTimer;
};

class TManualTimerSource;

/// Virtual time shared by any number of manual timers; nothing happens until a test
/// advances it, and then the timers fire in the order they fall due.
class TVirtualClock {
public:
    long long Now() const { return FNow; }
    /// Moves time on by `ms`, firing every period due on the way (also periods of timers
    /// that the handlers enable meanwhile).
    void Advance(long long ms);
    /// Moves to the next due period of any timer and fires it; false when all are off.
    bool FireNext();

private:
    friend class TManualTimerSource;
    TManualTimerSource* NextDue() const;
    long long FNow = 0;
    std::vector<TManualTimerSource*> FTimers;
};

class TManualTimerSource final : public ITimerSource {
public:
    /// A timer on a virtual clock of its own (a test that drives one timer only).
    TManualTimerSource();
    /// A timer on a clock shared with other manual timers.
    explicit TManualTimerSource(TVirtualClock& clock);
    ~TManualTimerSource() override;
    TManualTimerSource(const TManualTimerSource&) = delete;
    TManualTimerSource& operator=(const TManualTimerSource&) = delete;

    void SetInterval(int ms) override;
    int Interval() const override { return FInterval; }
    void SetEnabled(bool on) override;
    bool Enabled() const override { return FEnabled; }
    /// Virtual time at which it fires next (only meaningful while enabled).
    long long Due() const { return FDue; }
    /// Virtual milliseconds until it fires; -1 when it is off.
    long long DueIn() const { return FEnabled ? FDue - FClock.Now() : -1; }
    int Fired() const { return FFired; }

    // The clock it runs on; with a shared clock every timer on it may fire.
    long long Now() const { return FClock.Now(); }
    void Advance(long long ms) { FClock.Advance(ms); }
    bool FireNext() { return FClock.FireNext(); }

private:
    friend class TVirtualClock;
    void Fire();
    // A zero interval still lets virtual time move on between ticks.
    long long Period() const { return FInterval > 0 ? FInterval : 1; }
    std::unique_ptr<TVirtualClock> FOwnClock;  // before FClock: it may refer to it
    TVirtualClock& FClock;
    int FInterval = 1000;
    bool FEnabled = false;
    long long FDue = 0;
    int FFired = 0;
};

}  // namespace velquin
