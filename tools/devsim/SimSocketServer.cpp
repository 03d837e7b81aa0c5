/*
 * Serves a TDeviceSimulator to several local-socket clients, each with its own TSimWireReader that
 * splits the incoming bytes into messages. The readyRead handler feeds that reader, and
 * HandleMessage passes writes and control texts to the simulator and writes the replies back on
 * the same socket. Presence changes go to every client. Answers that are only ready later are
 * routed through FPendingAnswers, keyed by ticket, to the socket that wrote, and they are dropped
 * if it has gone. Close() and a protocol failure both detach a socket's signals before aborting
 * it.
 */
#include "SimSocketServer.h"

namespace velquin::devsim {

TSimSocketServer::TSimSocketServer(TDeviceSimulator& simulator, QObject* parent)
    : QObject(parent), FSim(simulator) {
    connect(&FServer, &QLocalServer::newConnection, this, &TSimSocketServer::OnNewConnection);
    connect(&FSim, &TDeviceSimulator::PresenceChanged, this, &TSimSocketServer::OnPresenceChanged);
    connect(&FSim, &TDeviceSimulator::AnswersReady, this, &TSimSocketServer::OnAnswersReady);
}

TSimSocketServer::~TSimSocketServer() {
    Close();
}

bool TSimSocketServer::SocketInUse(const QString& path) {
    QLocalSocket probe;
    probe.connectToServer(path);
    // A connection within 200 ms means a live server owns the path; a stale file or no file fails
    // to connect.
    return probe.waitForConnected(200);
}

bool TSimSocketServer::Listen(const QString& path, QString* error) {
    if (SocketInUse(path)) {
        if (error) *error = QStringLiteral("%1 is served by another process").arg(path);
        return false;
    }
    // This runs only after the probe failed, so the file removed here has no process behind it.
    QLocalServer::removeServer(path);  // a socket file nobody answers on
    // The socket is restricted to the current user.
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer.listen(path)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1: %2").arg(path, FServer.errorString());
        return false;
    }
    return true;
}

void TSimSocketServer::Close() {
    for (auto& [socket, reader] : FClients) {
        // The signals are detached first, so abort() cannot re-enter OnDisconnected and erase from
        // FClients while the loop walks it.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    FClients.clear();
    FPendingAnswers.clear();
    if (FServer.isListening()) FServer.close();  // removes the socket file
}

QByteArray TSimSocketServer::PresenceMessage(bool present) const {
    SimWire::TSimPresence p;
    p.Present = present;
    p.VendorID = FSim.VendorID();
    p.ProductID = FSim.ProductID();
    p.HasDriver = FSim.HasDriver();
    p.ProductString = FSim.ProductString();
    return SimWire::EncodePresence(p);
}

void TSimSocketServer::OnNewConnection() {
    // All pending connections are drained in one pass. Each new client is sent the current
    // presence before any other message.
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        FClients.emplace(socket, SimWire::TSimWireReader());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this,
                [this, socket] { OnDisconnected(socket); });
        socket->write(PresenceMessage(FSim.IsPlugged()));
    }
}

void TSimSocketServer::OnDisconnected(QLocalSocket* socket) {
    // Only sockets still tracked are deleted, so a socket already dropped by Close() or by a
    // reader failure is not scheduled twice.
    if (FClients.erase(socket) > 0) socket->deleteLater();
}

void TSimSocketServer::OnPresenceChanged(bool present) {
    const QByteArray message = PresenceMessage(present);
    for (auto& [socket, reader] : FClients) socket->write(message);
}

void TSimSocketServer::OnAnswersReady(int ticket, const QList<QByteArray>& answers) {
    const auto it = FPendingAnswers.find(ticket);
    // Tickets not registered by HandleMessage are ignored. The entry is erased before the reply is
    // sent, so each ticket is answered at most once.
    if (it == FPendingAnswers.end()) return;
    const QPointer<QLocalSocket> socket = it->second;
    FPendingAnswers.erase(it);
    if (!socket || FClients.count(socket.data()) == 0) return;  // the client has gone
    QByteArray out;
    for (const QByteArray& answer : answers) out += SimWire::EncodeReport(answer);
    socket->write(out);
}

void TSimSocketServer::OnReadyRead(QLocalSocket* socket) {
    auto it = FClients.find(socket);
    if (it == FClients.end()) return;
    // Bytes are appended before parsing, so a message split across reads completes on a later
    // call.
    it->second.Append(socket->readAll());
    while (auto message = it->second.Next()) {
        HandleMessage(socket, *message);
        // A control command may not remove the client, but stay safe against it.
        it = FClients.find(socket);
        if (it == FClients.end()) return;
    }
    if (it->second.Failed()) {
        // A length past any message of the protocol: the stream cannot be resynchronised.
        FClients.erase(it);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void TSimSocketServer::HandleMessage(QLocalSocket* socket,
                                     const SimWire::TSimWireMessage& message) {
    switch (message.Type) {
        case SimWire::SW_WRITE: {
            // A write whose payload length the protocol rejects gets a negative acknowledgement
            // and never reaches the simulator.
            if (!SimWire::PayloadLengthValid(message.Type, int(message.Payload.size()))) {
                socket->write(SimWire::EncodeWriteAck(false));
                return;
            }
            const TSimWriteResult result = FSim.HandleOutputReport(message.Payload);
            // The socket is recorded even when answers also came at once, so later answers for the
            // same ticket still find their writer.
            if (result.Ticket != 0) FPendingAnswers[result.Ticket] = socket;
            // The acknowledgement first: the client's Write() waits for it, then hands the
            // reports on.
            QByteArray out = SimWire::EncodeWriteAck(result.Written);
            for (const QByteArray& answer : result.Answers) out += SimWire::EncodeReport(answer);
            socket->write(out);
            return;
        }
        case SimWire::SW_CONTROL:
            // A control text is decoded as UTF-8, and the simulator's reply always goes back as a
            // text message on the same socket.
            socket->write(
                SimWire::EncodeText(FSim.HandleControl(QString::fromUtf8(message.Payload))));
            return;
        default:
            return;  // nothing else is sent to the simulator
    }
}

}  // namespace velquin::devsim
