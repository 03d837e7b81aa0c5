#pragma once
// The HID transport to velquin-devsim over its Unix socket (VELQUIN_DEVICE_SIM). The
// simulator announces its device's presence, takes output reports (acknowledging each one
// before any answer it causes) and sends input reports. Everything runs on the owner's
// thread: Write() waits for its acknowledgement on the socket, keeps whatever else arrives
// meanwhile, and hands that on afterwards through the event loop, so no report is ever
// delivered from inside Write().

#include <QLocalSocket>
#include <QTimer>
#include <deque>
#include <optional>

#include "HidBackend.h"
#include "SimWire.h"

namespace velquin {

class TSocketSimBackend final : public HidBackend {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 1000;
    static constexpr int kReconnectIntervalMs = 1000;

    /// Connects at once and waits briefly for the simulator's first presence message, so a
    /// device that is there is listed by the first Enumerate().
    explicit TSocketSimBackend(const QString& socketPath, QObject* parent = nullptr);
    ~TSocketSimBackend() override;

    std::vector<THidDeviceInfo> Enumerate() override;
    bool Open(const QString& path) override;
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    bool Write(const QByteArray& report65) override;
    QString LastErrorText() const override { return FErrorText; }
    int LastErrorCode() const override { return FErrorCode; }

    bool Connected() const { return FSocket.state() == QLocalSocket::ConnectedState; }
    QString DevicePath() const { return SimWire::DevicePathPrefix() + FSocketPath; }
    /// Sends one control command ("unplug", "fault …") and returns the simulator's answer;
    /// nullopt when it does not answer in time or is not connected.
    std::optional<QString> Control(const QString& command, int timeoutMs = 2000);

private:
    void TryConnect(int waitMs);
    void ReadSocket();
    void ScheduleDelivery();
    void Deliver();
    void ConnectionLost();
    void SetError(const QString& text, int code);

    QString FSocketPath;
    QLocalSocket FSocket;
    QTimer FReconnectTimer;
    SimWire::TSimWireReader FReader;
    std::deque<SimWire::TSimWireMessage> FQueue;
    SimWire::TSimPresence FPresence;
    bool FOpen = false;
    bool FDeliveryScheduled = false;
    bool FDelivering = false;
    // The acknowledgement or text answer Write()/Control() is waiting for.
    bool FAwaitAck = false;
    std::optional<bool> FAck;
    bool FAwaitText = false;
    std::optional<QString> FText;
    QString FErrorText;
    int FErrorCode = 0;
};

}  // namespace velquin
