#pragma once
// TInProcessSimBackend: a HidBackend over a TDeviceSimulator in the same process, so that
// tests drive the device link against the simulated device without a socket.
//
// It behaves like the HID platform the link relies on:
//   - Enumerate() lists the device as the last presence notification showed it (a departure
//     followed at once by an arrival is seen as both, in order);
//   - an open handle goes stale when the device leaves the bus: writes fail until Open() is
//     called again, even after the device is back;
//   - answers to a write are delivered by a queued call after Write() has returned, one
//     InputReport per answer, in order; DevicesChanged is queued likewise. Answers the
//     device gives later (its latency knobs) are delivered when it has them.

#include <QPointer>
#include <set>

#include "DeviceSimulator.h"
#include "HidBackend.h"

namespace velquin::devsim {

class TInProcessSimBackend : public HidBackend {
    Q_OBJECT
public:
    /// The simulator is not owned; it must outlive the backend's use.
    explicit TInProcessSimBackend(TDeviceSimulator& simulator, QObject* parent = nullptr);

    /// "sim:inprocess"
    static QString DevicePath();

    std::vector<THidDeviceInfo> Enumerate() override;
    bool Open(const QString& path) override;
    void Close() override;
    bool IsOpen() const override { return FOpen; }
    bool Write(const QByteArray& report65) override;
    QString LastErrorText() const override { return FLastErrorText; }
    int LastErrorCode() const override { return FLastErrorCode; }

    /// Output reports written successfully so far (tests look at what the link sent).
    const std::vector<QByteArray>& Written() const { return FWritten; }

private:
    void OnPresenceChanged(bool present);
    void Deliver(const std::vector<QByteArray>& answers);
    void OnAnswersReady(int ticket, const QList<QByteArray>& answers);

    QPointer<TDeviceSimulator> FSim;
    bool FPresent = false;
    bool FOpen = false;
    int FOpenGeneration = 0;
    QString FLastErrorText;
    int FLastErrorCode = 0;
    std::vector<QByteArray> FWritten;
    std::set<int> FPendingTickets;
};

}  // namespace velquin::devsim
