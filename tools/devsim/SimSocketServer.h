#pragma once
// Serves a TDeviceSimulator on a Unix stream socket with the protocol of SimWire.h.
//
// Several clients may be connected at once (the program, and short-lived `ctl` clients);
// each gets the device's presence on connecting and on every change, and the answers to
// its own writes. The simulated device has one bus, so writes from two programs at once
// would interleave as they would on a real device.

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <map>

#include "DeviceSimulator.h"
#include "SimWire.h"

namespace velquin::devsim {

class TSimSocketServer : public QObject {
    Q_OBJECT
public:
    explicit TSimSocketServer(TDeviceSimulator& simulator, QObject* parent = nullptr);
    ~TSimSocketServer() override;

    /// True when another process answers on `path`.
    static bool SocketInUse(const QString& path);
    /// Listens on `path`. A stale socket file left by a simulator that is gone is replaced;
    /// a socket that another process still serves is an error.
    bool Listen(const QString& path, QString* error);
    /// Stops listening, drops the clients and removes the socket file.
    void Close();
    int ClientCount() const { return int(FClients.size()); }

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);
    void OnDisconnected(QLocalSocket* socket);
    void OnPresenceChanged(bool present);
    void OnAnswersReady(int ticket, const QList<QByteArray>& answers);
    void HandleMessage(QLocalSocket* socket, const SimWire::TSimWireMessage& message);
    QByteArray PresenceMessage(bool present) const;

    TDeviceSimulator& FSim;
    QLocalServer FServer;
    std::map<QLocalSocket*, SimWire::TSimWireReader> FClients;
    // Late answers go to the client whose write they answer.
    std::map<int, QPointer<QLocalSocket>> FPendingAnswers;
};

}  // namespace velquin::devsim
