#pragma once
// Hand-overs between threads that go through Qt's event queue (a queued or blocking queued
// call). Qt orders them with its own futex-based locks; the thread sanitizer cannot see those,
// so the hand-over says what it orders: what one side did before HandOverRelease(p) is seen by
// the other side after its HandOverAcquire(p) for the same p. In other builds both are nothing.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace velquin {

inline void HandOverRelease([[maybe_unused]] void* p) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(p);
#endif
}

inline void HandOverAcquire([[maybe_unused]] void* p) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(p);
#endif
}

}  // namespace velquin
