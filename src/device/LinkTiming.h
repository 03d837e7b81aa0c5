#pragma once
// Time as the device link sees it: one timer that paces the request engine (2 s before the
// first request, 10 ms between an answer and the next request, the bootloader's 10 ms
// ticks) and the local clock that the first request carries. Both are injected so tests
// run the protocol's waits in no time.

#include <QDateTime>
#include <functional>
#include <memory>

class QTimer;

namespace velquin {

/// A repeating timer with the behaviour the request engine relies on: enabling an enabled
/// timer changes nothing; changing the interval of an enabled timer starts its period anew.
class ILinkTimer {
public:
    virtual ~ILinkTimer() = default;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    /// Called at every period while enabled; set by the owner of the timer.
    std::function<void()> OnTimer;
};

/// The real timer: a precise QTimer on the owner's thread.
class TQtLinkTimer final : public ILinkTimer {
public:
    TQtLinkTimer();
    ~TQtLinkTimer() override;
    void SetInterval(int ms) override;
    int Interval() const override;
    void SetEnabled(bool on) override;
    bool Enabled() const override;

private:
    std::unique_ptr<QTimer> FTimer;
};

/// A timer on a virtual clock: nothing happens until the test advances time.
class TManualLinkTimer final : public ILinkTimer {
public:
    void SetInterval(int ms) override;
    int Interval() const override { return FInterval; }
    void SetEnabled(bool on) override;
    bool Enabled() const override { return FEnabled; }

    /// Moves virtual time on by `ms`, firing every period that falls due on the way.
    void Advance(long long ms);
    /// Moves virtual time to the next period and fires it; false when the timer is off.
    bool FireNext();
    /// Virtual milliseconds passed since creation.
    long long Now() const { return FNow; }
    /// Virtual milliseconds until the timer fires; -1 when it is off.
    long long DueIn() const { return FEnabled ? FDue - FNow : -1; }
    int Fired() const { return FFired; }

private:
    int FInterval = 1000;
    bool FEnabled = false;
    long long FNow = 0;
    long long FDue = 0;
    int FFired = 0;
};

/// Source of the local date and time.
using TLinkClock = std::function<QDateTime()>;

/// What the link is given: a null timer means a TQtLinkTimer, a null clock the local time.
struct TLinkTiming {
    std::unique_ptr<ILinkTimer> Timer;
    TLinkClock Clock;
};

}  // namespace velquin
