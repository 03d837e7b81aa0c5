/*
 * Acts as an HID backend backed by a simulator reached over a local socket, with messages framed
 * by the SimWire helpers. ReadSocket parses incoming bytes: a write acknowledgement or control
 * text is kept only while Write or Control waits for one, while reports and presence messages are
 * queued. Deliver hands the queue out later from the event loop. Write and Control block, sending
 * one message and pumping the socket until the answer, a disconnect or the deadline. A lost
 * connection resets presence and open state and restarts the reconnect timer, which retries with
 * no start-up wait.
 */
#include "SocketSimBackend.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <cstring>

namespace velquin {

using namespace SimWire;

// The first attempt waits kConnectTimeoutMs. If it fails, the timer keeps retrying.
TSocketSimBackend::TSocketSimBackend(const QString& socketPath, QObject* parent)
    : HidBackend(parent), FSocketPath(socketPath) {
    connect(&FSocket, &QLocalSocket::readyRead, this, &TSocketSimBackend::ReadSocket);
    connect(&FSocket, &QLocalSocket::disconnected, this, &TSocketSimBackend::ConnectionLost);
    FReconnectTimer.setInterval(kReconnectIntervalMs);
    connect(&FReconnectTimer, &QTimer::timeout, this, [this] { TryConnect(0); });
    TryConnect(kConnectTimeoutMs);
    if (!Connected()) FReconnectTimer.start();
}

// Signals are cut before abort so that aborting cannot reach ConnectionLost on an object being
// destroyed.
TSocketSimBackend::~TSocketSimBackend() {
    FReconnectTimer.stop();
    disconnect(&FSocket, nullptr, this, nullptr);
    FSocket.abort();
}

void TSocketSimBackend::SetError(const QString& text, int code) {
    FErrorText = text;
    FErrorCode = code;
}

// The reader is reset so bytes of an old stream cannot prefix the new one. Even a zero wait gets
// 50 ms, and a failed attempt leaves the reconnect timer running.
void TSocketSimBackend::TryConnect(int waitMs) {
    if (FSocket.state() != QLocalSocket::UnconnectedState) FSocket.abort();
    FReader.Reset();
    FSocket.connectToServer(FSocketPath);
    if (!FSocket.waitForConnected(std::max(waitMs, 50))) {
        FSocket.abort();
        return;
    }
    FReconnectTimer.stop();
    if (waitMs <= 0) return;
    // At start-up: take the first presence message now, so that the device is known before
    // anybody enumerates.
    const QDeadlineTimer deadline(waitMs);
    while (Connected()) {
        // Only the first presence message is removed here; any reports ahead of it stay queued for
        // Deliver.
        for (auto it = FQueue.begin(); it != FQueue.end(); ++it) {
            if (it->Type != SW_PRESENCE) continue;
            if (const auto p = DecodePresence(it->Payload)) FPresence = *p;
            FQueue.erase(it);
            return;
        }
        if (deadline.hasExpired() || !FSocket.waitForReadyRead(int(deadline.remainingTime())))
            return;
    }
}

void TSocketSimBackend::ReadSocket() {
    FReader.Append(FSocket.readAll());
    while (const auto msg = FReader.Next()) {
        // A message whose payload length is invalid for its type is dropped, and parsing goes on
        // with the next.
        if (!PayloadLengthValid(msg->Type, int(msg->Payload.size()))) continue;
        switch (msg->Type) {
            case SW_WRITE_ACK:
                // An acknowledgement nobody waits for any more (after a timeout) is stale.
                if (FAwaitAck) FAck = DecodeWriteAck(msg->Payload).value_or(false);
                break;
            case SW_TEXT:
                if (FAwaitText) FText = QString::fromUtf8(msg->Payload);
                break;
            case SW_REPORT:
            case SW_PRESENCE:
                FQueue.push_back(*msg);
                ScheduleDelivery();
                break;
            default:
                break;
        }
    }
    if (FReader.Failed()) {
        // The stream cannot be resynchronised: start afresh.
        FSocket.abort();
        ConnectionLost();
    }
}

void TSocketSimBackend::ScheduleDelivery() {
    // Many messages in one read share a single queued Deliver call.
    if (FDeliveryScheduled) return;
    FDeliveryScheduled = true;
    QMetaObject::invokeMethod(this, &TSocketSimBackend::Deliver, Qt::QueuedConnection);
}

void TSocketSimBackend::Deliver() {
    FDeliveryScheduled = false;
    // A handler that runs an event loop of its own must not get the next message before
    // it has returned; the outer loop below goes on with it afterwards.
    if (FDelivering) return;
    // Messages that arrive while a handler runs are drained by this same loop.
    FDelivering = true;
    while (!FQueue.empty()) {
        const TSimWireMessage msg = FQueue.front();
        FQueue.pop_front();
        if (msg.Type == SW_PRESENCE) {
            if (const auto p = DecodePresence(msg.Payload)) FPresence = *p;
            emit DevicesChanged();
        } else if (msg.Type == SW_REPORT && FOpen) {
            emit InputReport(msg.Payload);
        }
    }
    FDelivering = false;
}

void TSocketSimBackend::ConnectionLost() {
    // Clearing these lets a waiting Write or Control find no answer and leave through Connected().
    FAck.reset();
    FText.reset();
    const bool wasPresent = FPresence.Present;
    FPresence = TSimPresence{};
    FOpen = false;
    if (!FReconnectTimer.isActive()) FReconnectTimer.start();
    if (wasPresent) {
        // Told through the event loop: this may run inside Write().
        QMetaObject::invokeMethod(
            this, [this] { emit DevicesChanged(); }, Qt::QueuedConnection);
    }
}

// Lists at most one device, and only while connected and present.
std::vector<THidDeviceInfo> TSocketSimBackend::Enumerate() {
    if (!Connected() || !FPresence.Present) return {};
    THidDeviceInfo d;
    d.Path = DevicePath();
    d.VendorID = FPresence.VendorID;
    d.ProductID = FPresence.ProductID;
    d.ProductString = FPresence.ProductString;
    d.HasDriver = FPresence.HasDriver;
    return {d};
}

bool TSocketSimBackend::Open(const QString& path) {
    if (path != DevicePath() || !Connected() || !FPresence.Present) {
        SetError(QString::fromLocal8Bit(std::strerror(ENODEV)), ENODEV);
        return false;
    }
    FOpen = true;
    return true;
}

bool TSocketSimBackend::Write(const QByteArray& report65) {
    if (!FOpen || !Connected()) {
        // Gives ENOTCONN when the socket is down and ENODEV when it is up but the device is not
        // opened.
        const int code = Connected() ? ENODEV : ENOTCONN;
        SetError(QString::fromLocal8Bit(std::strerror(code)), code);
        return false;
    }
    const QByteArray message = EncodeWrite(report65);
    if (message.isEmpty()) {
        SetError(QString::fromLocal8Bit(std::strerror(EINVAL)), EINVAL);
        return false;
    }
    // One deadline covers both sending and waiting. A refusal gives EIO, a disconnect ENOTCONN and
    // expiry ETIMEDOUT.
    const QDeadlineTimer deadline(SW_WRITE_ACK_TIMEOUT_MS);
    FAwaitAck = true;
    FAck.reset();
    FSocket.write(message);
    while (FSocket.bytesToWrite() > 0 && Connected())
        if (!FSocket.waitForBytesWritten(int(deadline.remainingTime()))) break;
    // Data already buffered is parsed directly; otherwise the loop waits for more within the
    // remaining time.
    while (!FAck && Connected() && !deadline.hasExpired()) {
        if (FSocket.bytesAvailable() > 0)
            ReadSocket();
        else
            FSocket.waitForReadyRead(int(deadline.remainingTime()));
    }
    FAwaitAck = false;
    if (FAck && *FAck) return true;
    if (FAck)
        SetError(QStringLiteral("the simulated device refused the report"), EIO);
    else if (!Connected())
        SetError(QString::fromLocal8Bit(std::strerror(ENOTCONN)), ENOTCONN);
    else
        SetError(QString::fromLocal8Bit(std::strerror(ETIMEDOUT)), ETIMEDOUT);
    return false;
}

std::optional<QString> TSocketSimBackend::Control(const QString& command, int timeoutMs) {
    if (!Connected()) return std::nullopt;
    const QDeadlineTimer deadline(timeoutMs);
    FAwaitText = true;
    FText.reset();
    FSocket.write(EncodeControl(command));
    while (FSocket.bytesToWrite() > 0 && Connected())
        if (!FSocket.waitForBytesWritten(int(deadline.remainingTime()))) break;
    while (!FText && Connected() && !deadline.hasExpired()) {
        if (FSocket.bytesAvailable() > 0)
            ReadSocket();
        else
            FSocket.waitForReadyRead(int(deadline.remainingTime()));
    }
    FAwaitText = false;
    // Hands out the text and clears it, so a later call cannot see a stale answer.
    return std::exchange(FText, std::nullopt);
}

}  // namespace velquin
