#include "HidapiBackend.h"

#include "HandOver.h"

#include <fcntl.h>
#include <hidapi.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velquin {

namespace {
// How long the reader sleeps in poll() before it looks at the stop request again.
constexpr int kReaderPollMs = 100;
}  // namespace

THidapiBackend::TReaderState::~TReaderState() {
    if (Fd >= 0) ::close(Fd);
}

int THidapiBackend::SystemNodeAccess(const QString& path) {
    if (::faccessat(AT_FDCWD, path.toLocal8Bit().constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return 0;
    return errno;
}

void THidapiBackend::MarkNodeAccess(std::vector<THidDeviceInfo>& devices,
                                    const TNodeAccess& access) {
    for (THidDeviceInfo& d : devices) {
        if (d.Path.isEmpty()) continue;
        const int error = access(d.Path);
        d.NoPermission = error == EACCES || error == EPERM;
    }
}

THidapiBackend::THidapiBackend(QObject* parent, TNodeAccess access)
    : HidBackend(parent), FNodeAccess(access ? std::move(access) : TNodeAccess(SystemNodeAccess)) {
    hid_init();
    FKnownPaths = ListKey();
    FPollTimer.setInterval(kPollIntervalMs);
    connect(&FPollTimer, &QTimer::timeout, this, &THidapiBackend::Poll);
    FPollTimer.start();
}

THidapiBackend::~THidapiBackend() {
    FPollTimer.stop();
    Close();
    for (QThread* t : FDetached) JoinThread(t);
    FDetached.clear();
}

std::vector<THidDeviceInfo> THidapiBackend::Enumerate() {
    std::vector<THidDeviceInfo> out;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* d = list; d; d = d->next) {
        THidDeviceInfo info;
        info.Path = QString::fromLocal8Bit(d->path ? d->path : "");
        info.VendorID = d->vendor_id;
        info.ProductID = d->product_id;
        if (d->product_string) info.ProductString = QString::fromWCharArray(d->product_string);
        // A hidraw node exists only for a device the HID driver has taken.
        info.HasDriver = true;
        out.push_back(info);
    }
    hid_free_enumeration(list);
    MarkNodeAccess(out, FNodeAccess);
    return out;
}

std::vector<QString> THidapiBackend::ListKey() {
    std::vector<QString> paths;
    // A node that becomes accessible (the udev rule put in force while the device stays
    // plugged in) is a change too: the device can be bound now.
    for (const THidDeviceInfo& d : Enumerate())
        paths.push_back(d.NoPermission ? d.Path + QStringLiteral(" (no permission)") : d.Path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

void THidapiBackend::Poll() {
    std::vector<QString> paths = ListKey();
    if (paths == FKnownPaths) return;
    FKnownPaths = std::move(paths);
    emit DevicesChanged();
}

void THidapiBackend::SetError(int code) {
    FErrorCode = code;
    FErrorText = QString::fromLocal8Bit(std::strerror(code));
}

bool THidapiBackend::Open(const QString& path) {
    Close();
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        SetError(errno);
        return false;
    }
    auto state = std::make_shared<TReaderState>();
    state->Fd = fd;
    FState = state;
    FReader = QThread::create([this, state] {
        const auto lost = [this, state] {
            if (state->Stop) return;
            HandOverRelease(state.get());
            QMetaObject::invokeMethod(
                this,
                [this, state] {
                    HandOverAcquire(state.get());
                    ReaderLost(state);
                },
                Qt::QueuedConnection);
        };
        unsigned char buf[64];
        while (!state->Stop) {
            pollfd p{state->Fd, POLLIN, 0};
            const int r = ::poll(&p, 1, kReaderPollMs);
            if (state->Stop) break;
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL) && !(p.revents & POLLIN))) {
                lost();
                break;
            }
            if (r == 0) continue;
            const ssize_t n = ::read(state->Fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                lost();
                break;
            }
            QByteArray report(reinterpret_cast<const char*>(buf), qsizetype(n));
            if (report.size() < 64) report.append(QByteArray(64 - report.size(), '\0'));
            // Hand the report over and wait until it has been handled, so reports are
            // handled one at a time and in order on the owner's thread.
            HandOverRelease(state.get());
            QMetaObject::invokeMethod(
                this,
                [this, state, report] {
                    HandOverAcquire(state.get());
                    if (!state->Stop && FState == state) {
                        FDelivering = true;
                        emit InputReport(report);
                        FDelivering = false;
                    }
                    HandOverRelease(state.get());
                },
                Qt::BlockingQueuedConnection);
            HandOverAcquire(state.get());
        }
        // Joined by the owner: everything this thread did comes before the join's end.
        HandOverRelease(state.get());
    });
    FReader->start();
    return true;
}

void THidapiBackend::JoinThread(QThread* thread) {
    // The reader may be waiting for the owner's thread to take a report; dropping the
    // pending hand-over releases it, and it then sees the stop request.
    while (!thread->wait(QDeadlineTimer(10)))
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    delete thread;
}

void THidapiBackend::Close() {
    if (!FState) return;
    const std::shared_ptr<TReaderState> state = std::exchange(FState, nullptr);
    state->Stop = true;
    QThread* thread = std::exchange(FReader, nullptr);
    if (!thread) return;
    if (FDelivering) {
        // Closed from inside a report handler: the reader waits for that very handler, so
        // it cannot be joined now. It stops by itself once the handler returns.
        FDetached.push_back(thread);
        return;
    }
    JoinThread(thread);
    HandOverAcquire(state.get());
}

void THidapiBackend::ReaderLost(const std::shared_ptr<TReaderState>& state) {
    if (FState != state) return;
    Close();
    // Report the loss even when the device list looks the same at the next poll (a device
    // that restarted under the same node name).
    FKnownPaths.clear();
    emit DevicesChanged();
}

bool THidapiBackend::Write(const QByteArray& report65) {
    if (!FState) {
        SetError(ENODEV);
        return false;
    }
    if (report65.size() != 65) {
        SetError(EINVAL);
        return false;
    }
    ssize_t n;
    do {
        n = ::write(FState->Fd, report65.constData(), size_t(report65.size()));
    } while (n < 0 && errno == EINTR);
    if (n == report65.size()) return true;
    SetError(n < 0 ? errno : EIO);
    return false;
}

}  // namespace velquin
