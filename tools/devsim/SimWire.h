#pragma once
// The wire between velquin-devsim and the program's simulator backend: a Unix stream socket
// carrying small messages. Every message is
//
//     u8 type, u16 payload length (little-endian), payload
//
// client -> simulator
//   'W' SW_WRITE     payload: one 65-byte output report (report ID 0 + 64 bytes).
//   'C' SW_CONTROL   payload: a control command in UTF-8 ("plug", "unplug", "fault ...").
// simulator -> client
//   'K' SW_WRITE_ACK payload: u8 status, 1 written, 0 refused. Always sent for a 'W', and
//                    always BEFORE any 'R' that the write causes, so a client may block in its
//                    Write() until the 'K' arrives (SW_WRITE_ACK_TIMEOUT_MS) and hand the 'R'
//                    messages on afterwards.
//   'R' SW_REPORT    payload: one 64-byte input report.
//   'D' SW_PRESENCE  payload: u8 present, u16 VID, u16 PID, u8 hasDriver, product string
//                    (UTF-8, the rest of the payload). Sent right after a client connects and
//                    whenever the simulated device is plugged, unplugged or restarts.
//   'T' SW_TEXT      payload: UTF-8 answer to one 'C'.
//
// Header-only, Qt Core only: both the simulator and the program's backend include it.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace velquin::SimWire {

constexpr uint8_t SW_WRITE = 0x57;      // 'W'
constexpr uint8_t SW_WRITE_ACK = 0x4B;  // 'K'
constexpr uint8_t SW_REPORT = 0x52;     // 'R'
constexpr uint8_t SW_PRESENCE = 0x44;   // 'D'
constexpr uint8_t SW_CONTROL = 0x43;    // 'C'
constexpr uint8_t SW_TEXT = 0x54;       // 'T'

constexpr int SW_HEADER_SIZE = 3;
/// No message of this protocol comes near it; a larger length means the stream is broken.
constexpr int SW_MAX_PAYLOAD = 4096;
constexpr int SW_OUTPUT_REPORT_SIZE = 65;
constexpr int SW_INPUT_REPORT_SIZE = 64;
/// How long a client's Write() waits for the 'K' of its 'W'.
constexpr int SW_WRITE_ACK_TIMEOUT_MS = 2000;
/// Enumerate() of the socket backend names the device "sim:" + socket path.
inline QString DevicePathPrefix() {
    return QStringLiteral("sim:");
}

struct TSimWireMessage {
    uint8_t Type = 0;
    QByteArray Payload;
};

/// Presence of the simulated device, payload of SW_PRESENCE.
struct TSimPresence {
    bool Present = false;
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    bool HasDriver = true;
    QString ProductString;
};

/// One framed message; empty when the payload does not fit the protocol.
inline QByteArray EncodeMessage(uint8_t type, const QByteArray& payload) {
    if (payload.size() > SW_MAX_PAYLOAD) return {};
    QByteArray out;
    out.reserve(SW_HEADER_SIZE + payload.size());
    out.append(char(type));
    out.append(char(payload.size() & 0xFF));
    out.append(char((payload.size() >> 8) & 0xFF));
    out.append(payload);
    return out;
}

/// 'W' with a 65-byte output report; empty when the report has another length.
inline QByteArray EncodeWrite(const QByteArray& report65) {
    if (report65.size() != SW_OUTPUT_REPORT_SIZE) return {};
    return EncodeMessage(SW_WRITE, report65);
}

inline QByteArray EncodeWriteAck(bool written) {
    return EncodeMessage(SW_WRITE_ACK, QByteArray(1, written ? char(1) : char(0)));
}

/// 'R' with a 64-byte input report; empty when the report has another length.
inline QByteArray EncodeReport(const QByteArray& report64) {
    if (report64.size() != SW_INPUT_REPORT_SIZE) return {};
    return EncodeMessage(SW_REPORT, report64);
}

inline QByteArray EncodeControl(const QString& command) {
    return EncodeMessage(SW_CONTROL, command.toUtf8().left(SW_MAX_PAYLOAD));
}

inline QByteArray EncodeText(const QString& text) {
    return EncodeMessage(SW_TEXT, text.toUtf8().left(SW_MAX_PAYLOAD));
}

inline QByteArray EncodePresence(const TSimPresence& presence) {
    QByteArray payload;
    payload.append(char(presence.Present ? 1 : 0));
    payload.append(char(presence.VendorID & 0xFF));
    payload.append(char(presence.VendorID >> 8));
    payload.append(char(presence.ProductID & 0xFF));
    payload.append(char(presence.ProductID >> 8));
    payload.append(char(presence.HasDriver ? 1 : 0));
    payload.append(presence.ProductString.toUtf8().left(SW_MAX_PAYLOAD - 6));
    return EncodeMessage(SW_PRESENCE, payload);
}

/// Reads a SW_PRESENCE payload; nullopt when it is shorter than its fixed part.
inline std::optional<TSimPresence> DecodePresence(const QByteArray& payload) {
    if (payload.size() < 6) return std::nullopt;
    const auto byteAt = [&payload](int i) { return uint8_t(payload[i]); };
    TSimPresence presence;
    presence.Present = byteAt(0) != 0;
    presence.VendorID = uint16_t(byteAt(1) | (byteAt(2) << 8));
    presence.ProductID = uint16_t(byteAt(3) | (byteAt(4) << 8));
    presence.HasDriver = byteAt(5) != 0;
    presence.ProductString = QString::fromUtf8(payload.mid(6));
    return presence;
}

/// Reads a SW_WRITE_ACK payload: true when the write was taken; nullopt when malformed.
inline std::optional<bool> DecodeWriteAck(const QByteArray& payload) {
    if (payload.size() != 1) return std::nullopt;
    return payload[0] == char(1);
}

/// Messages with a fixed payload length; false when a received one breaks it.
inline bool PayloadLengthValid(uint8_t type, int length) {
    switch (type) {
        case SW_WRITE:
            return length == SW_OUTPUT_REPORT_SIZE;
        case SW_REPORT:
            return length == SW_INPUT_REPORT_SIZE;
        case SW_WRITE_ACK:
            return length == 1;
        case SW_PRESENCE:
            return length >= 6;
        default:
            return length <= SW_MAX_PAYLOAD;
    }
}

/// Cuts a byte stream into messages. Feed whatever the socket delivered with Append(), then
/// call Next() until it returns nullopt. A length beyond SW_MAX_PAYLOAD means the stream
/// cannot be resynchronised: Failed() turns true and the connection should be dropped.
class TSimWireReader {
public:
    void Append(const QByteArray& bytes) {
        if (!FFailed) FBuffer.append(bytes);
    }

    std::optional<TSimWireMessage> Next() {
        if (FFailed || FBuffer.size() < SW_HEADER_SIZE) return std::nullopt;
        const int length = uint8_t(FBuffer[1]) | (uint8_t(FBuffer[2]) << 8);
        if (length > SW_MAX_PAYLOAD) {
            FFailed = true;
            FBuffer.clear();
            return std::nullopt;
        }
        if (FBuffer.size() < SW_HEADER_SIZE + length) return std::nullopt;
        TSimWireMessage message;
        message.Type = uint8_t(FBuffer[0]);
        message.Payload = FBuffer.mid(SW_HEADER_SIZE, length);
        FBuffer.remove(0, SW_HEADER_SIZE + length);
        return message;
    }

    bool Failed() const { return FFailed; }
    void Reset() {
        FBuffer.clear();
        FFailed = false;
    }

private:
    QByteArray FBuffer;
    bool FFailed = false;
};

}  // namespace velquin::SimWire
