#pragma once
// The real HID transport on Linux: hidapi (hidraw) lists the devices with their vendor and
// product IDs and product strings; the bound device's hidraw node is then read and written
// directly. hidapi keeps one error string per device that its read and write calls both
// replace, so reading on one thread while writing on another through hidapi is a data race;
// the node's own read() and write() have no such shared state.
//
// hidapi lists a device from the system's device database, whether or not this user may open
// its node. Each listed node is checked for access, so that a device the user is not given
// (no udev rule) shows as such instead of as absent; the check opens nothing, because
// opening a HID node wakes its device.
//
// A reader thread waits for input reports and hands each one to the owner's thread, waiting
// until the handler has returned (one report at a time, in order). Device changes are
// noticed by polling the device list once a second.

#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "HidBackend.h"

class QThread;

namespace velquin {

class THidapiBackend final : public HidBackend {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 1000;

    /// Whether this process may open a device node for reading and writing: 0, or the
    /// error code opening it would fail with.
    using TNodeAccess = std::function<int(const QString& path)>;
    /// The check of the system: access() with the process's effective ids.
    static int SystemNodeAccess(const QString& path);
    /// Sets NoPermission on each device whose node `access` refuses with EACCES or EPERM.
    static void MarkNodeAccess(std::vector<THidDeviceInfo>& devices, const TNodeAccess& access);

    explicit THidapiBackend(QObject* parent = nullptr, TNodeAccess access = {});
    ~THidapiBackend() override;

    std::vector<THidDeviceInfo> Enumerate() override;
    bool Open(const QString& path) override;
    void Close() override;
    bool IsOpen() const override { return FState != nullptr; }
    bool Write(const QByteArray& report65) override;
    QString LastErrorText() const override { return FErrorText; }
    int LastErrorCode() const override { return FErrorCode; }

private:
    /// What the reader thread shares with the owner: the open node and the stop request.
    /// The node is closed when the last of the two lets go of it.
    struct TReaderState {
        int Fd = -1;
        std::atomic<bool> Stop{false};
        ~TReaderState();
    };

    void Poll();
    void ReaderLost(const std::shared_ptr<TReaderState>& state);
    void JoinThread(QThread* thread);
    void SetError(int code);

    /// The device list as the poll compares it: each path with its access.
    std::vector<QString> ListKey();

    TNodeAccess FNodeAccess;
    QTimer FPollTimer;
    std::vector<QString> FKnownPaths;
    std::shared_ptr<TReaderState> FState;
    QThread* FReader = nullptr;
    // Readers let go while their report was being handled; joined at destruction.
    std::vector<QThread*> FDetached;
    bool FDelivering = false;
    QString FErrorText;
    int FErrorCode = 0;
};

}  // namespace velquin
