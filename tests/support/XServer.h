#pragma once
// A real X server for the window tests whose behaviour depends on focus, window activation,
// clicks and drags: Xvfb with the openbox window manager, private to one test process. The
// offscreen platform hands focus to any widget at once, so a fault that only shows when a
// popup or another window takes the activation stays hidden there.

#include <QString>
#include <sys/types.h>

namespace velquin::test {

class TXServer {
public:
    TXServer() = default;
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    /// Starts Xvfb on a free display and openbox on it, and waits until the window manager
    /// runs. False with `error` set when either cannot be started.
    bool Start(QString* error);
    /// ":N" once started.
    const QString& Display() const { return FDisplay; }

private:
    pid_t FXvfb = -1;
    pid_t FWm = -1;
    QString FDisplay;
};

}  // namespace velquin::test
