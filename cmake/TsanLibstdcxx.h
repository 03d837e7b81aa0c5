// Included before anything else into every file of the thread sanitizer build. libstdc++'s
// shared_ptr releases its last reference through an atomic read of both counts at once; it
// tells the race detector about that ordering only through these two hooks, which are empty
// unless a build defines them.
#pragma once
#include <sanitizer/tsan_interface.h>
#define _GLIBCXX_SYNCHRONIZATION_HAPPENS_BEFORE(A) __tsan_release(A)
#define _GLIBCXX_SYNCHRONIZATION_HAPPENS_AFTER(A) __tsan_acquire(A)
