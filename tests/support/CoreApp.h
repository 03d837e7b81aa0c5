#pragma once
// Queued signals, timers and sockets need an application object; one lives for the whole
// run of a test program.

#include <QCoreApplication>

namespace velquin::test {

inline void EnsureCoreApp() {
    static int argc = 1;
    static char arg0[] = "velquin_tests";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

}  // namespace velquin::test
