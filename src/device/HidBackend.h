#pragma once
// The HID transport under the device link: enumeration, binding one device, blocking writes
// of output reports, input reports and device changes as signals. Implementations: hidapi
// (hidraw), the simulator over a Unix socket, the simulator in-process (tests), fakes.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace velquin {

struct THidDeviceInfo {
    QString Path;
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    QString ProductString;
    bool HasDriver = true;
    /// The device's node is there but this process may not open it: nothing gives the
    /// logged-in user access to it (the udev rule installed with the program is missing or
    /// not yet in force). Such a device is never bound.
    bool NoPermission = false;
};

/// The node of the first listed device with these IDs that is present but may not be opened
/// by this process; empty when there is none. `list` is the link's device list (display
/// name, device).
inline QString NodeWithoutPermission(const std::vector<std::pair<QString, THidDeviceInfo>>& list,
                                     uint16_t vendorID, uint16_t productID) {
    for (const auto& entry : list) {
        const THidDeviceInfo& d = entry.second;
        if (d.VendorID == vendorID && d.ProductID == productID && d.NoPermission) return d.Path;
    }
    return {};
}

class HidBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HidBackend() override = default;

    virtual std::vector<THidDeviceInfo> Enumerate() = 0;  // devices present now
    virtual bool Open(const QString& path) = 0;           // bind one device
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    /// One output report: 65 bytes (report ID 0 + 64 data). Returns true only when all
    /// bytes were written; every result is checked.
    virtual bool Write(const QByteArray& report65) = 0;

    /// Why the last Write() or Open() failed, in the operating system's words where there
    /// are any, and its error code (0 when there is none).
    virtual QString LastErrorText() const { return {}; }
    virtual int LastErrorCode() const { return 0; }

signals:
    /// Always delivered on the owner's thread, never re-entrantly from inside Write().
    void InputReport(const QByteArray& report64);
    /// Arrival or removal noticed.
    void DevicesChanged();
};

/// The socket simulator backend when VELQUIN_DEVICE_SIM names a socket, else hidapi.
/// The caller owns the result; `parent` may be null.
std::unique_ptr<HidBackend> CreateHidBackend(QObject* parent);

}  // namespace velquin
