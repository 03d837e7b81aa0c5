#pragma once
// Time as the device link sees it: one timer that paces the request engine (2 s before the
// first request, 10 ms between an answer and the next request, the bootloader's 10 ms
// ticks) and the local clock that the first request carries. Both are injected so tests
// run the protocol's waits in no time.

#include <QDateTime>
#include <functional>
#include <memory>

#include "TimerSource.h"

namespace velquin {

/// Source of the local date and time.
using TLinkClock = std::function<QDateTime()>;

/// What the link is given: a null timer means a TQtTimerSource, a null clock the local time.
struct TLinkTiming {
    std::unique_ptr<ITimerSource> Timer;
    TLinkClock Clock;
};

}  // namespace velquin
