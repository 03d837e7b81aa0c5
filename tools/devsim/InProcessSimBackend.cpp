/*
 * Presents a TDeviceSimulator as one HID device in the same process. Enumerate() follows FPresent,
 * which only PresenceChanged updates. Open() records the simulator's plug generation, and Write()
 * refuses the handle once that generation has moved on. Write() hands each report to the simulator
 * and queues its immediate answers for Deliver(). Answers that come later arrive through
 * AnswersReady and are matched against the tickets this backend's own writes received.
 */
#include "InProcessSimBackend.h"

#include <cerrno>
#include <cstring>

#include "SimWire.h"

namespace velquin::devsim {

TInProcessSimBackend::TInProcessSimBackend(TDeviceSimulator& simulator, QObject* parent)
    : HidBackend(parent), FSim(&simulator), FPresent(simulator.IsPlugged()) {
    connect(&simulator, &TDeviceSimulator::PresenceChanged, this,
            &TInProcessSimBackend::OnPresenceChanged);
    connect(&simulator, &TDeviceSimulator::AnswersReady, this,
            &TInProcessSimBackend::OnAnswersReady);
}

void TInProcessSimBackend::OnAnswersReady(int ticket, const QList<QByteArray>& answers) {
    if (FPendingTickets.erase(ticket) == 0) return;  // answers to another client's write
    // The answers are copied into a vector the lambda owns, so the queued Deliver() does not
    // depend on the signal's list outliving this call.
    std::vector<QByteArray> reports(answers.begin(), answers.end());
    QMetaObject::invokeMethod(
        this, [this, reports = std::move(reports)] { Deliver(reports); }, Qt::QueuedConnection);
}

QString TInProcessSimBackend::DevicePath() {
    // The path is the wire prefix plus a fixed suffix, so Open() can recognise the one device
    // Enumerate() lists.
    return SimWire::DevicePathPrefix() + QStringLiteral("inprocess");
}

void TInProcessSimBackend::OnPresenceChanged(bool present) {
    // Already queued by the simulator: never inside Write().
    FPresent = present;
    emit DevicesChanged();
}

std::vector<THidDeviceInfo> TInProcessSimBackend::Enumerate() {
    // A null FSim means the simulator has been destroyed, because the QPointer resets itself; the
    // backend then lists nothing.
    if (!FSim || !FPresent) return {};
    THidDeviceInfo info;
    info.Path = DevicePath();
    info.VendorID = FSim->VendorID();
    info.ProductID = FSim->ProductID();
    info.ProductString = FSim->ProductString();
    info.HasDriver = FSim->HasDriver();
    return {info};
}

bool TInProcessSimBackend::Open(const QString& path) {
    FOpen = false;
    // This checks the simulator's live IsPlugged() instead of FPresent, so Open() can succeed
    // before a queued presence notification has arrived.
    if (!FSim || path != DevicePath() || !FSim->IsPlugged()) {
        FLastErrorCode = ENODEV;
        FLastErrorText = QString::fromLocal8Bit(std::strerror(ENODEV));
        return false;
    }
    FOpen = true;
    // The generation is snapshot here; Write() compares it, so a handle opened before an unplug
    // stays dead even after a replug.
    FOpenGeneration = FSim->PlugGeneration();
    FLastErrorCode = 0;
    FLastErrorText.clear();
    return true;
}

void TInProcessSimBackend::Close() {
    FOpen = false;
}

bool TInProcessSimBackend::Write(const QByteArray& report65) {
    // The generation check and the IsPlugged() check are both needed: one catches a device that
    // left and came back, the other a device that is gone now.
    if (!FOpen || !FSim || FSim->PlugGeneration() != FOpenGeneration || !FSim->IsPlugged()) {
        // The handle belongs to a device that has left the bus.
        FLastErrorCode = ENODEV;
        FLastErrorText = QString::fromLocal8Bit(std::strerror(ENODEV));
        return false;
    }
    TSimWriteResult result = FSim->HandleOutputReport(report65);
    // An open handle that the simulator still refuses reports EIO, not ENODEV.
    if (!result.Written) {
        FLastErrorCode = EIO;
        FLastErrorText = QString::fromLocal8Bit(std::strerror(EIO));
        return false;
    }
    FWritten.push_back(report65);
    // Ticket 0 means no later answers are due; any other ticket is kept so that OnAnswersReady
    // accepts its answers once.
    if (result.Ticket != 0) FPendingTickets.insert(result.Ticket);
    if (!result.Answers.empty())
        QMetaObject::invokeMethod(
            this, [this, answers = std::move(result.Answers)] { Deliver(answers); },
            Qt::QueuedConnection);
    return true;
}

void TInProcessSimBackend::Deliver(const std::vector<QByteArray>& answers) {
    for (const QByteArray& a : answers) emit InputReport(a);
}

}  // namespace velquin::devsim
