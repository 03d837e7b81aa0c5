// flash-firmware: the whole firmware update of the connected device through its
// bootloader, reporting each state of the download and every log line.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "BootloaderLinkAdapter.h"
#include "BootloaderState.h"
#include "Commands.h"
#include "HID_USBVelquin.h"
#include "HexFormat_u.h"
#include "HidBackend.h"
#include "TimerSource.h"

namespace velquin::cli {
namespace {

// These names are used for the "state:" lines on standard output. A value outside the listed
// enumerators prints "?".
const char* StateName(TBootloaderState s) {
    switch (s) {
        case BL_NONE:
            return "BL_NONE";
        case BL_NOTCONNECTED:
            return "BL_NOTCONNECTED";
        case BL_CONNECTED1:
            return "BL_CONNECTED1";
        case BL_REOPENED:
            return "BL_REOPENED";
        case BL_CONNECTED2:
            return "BL_CONNECTED2";
        case BL_ERASED:
            return "BL_ERASED";
        case BL_PROGRAMMED:
            return "BL_PROGRAMMED";
        case BL_VERIFIED:
            return "BL_VERIFIED";
        case BL_JUMPEDTOAPP:
            return "BL_JUMPEDTOAPP";
        case BL_ERROR:
            return "BL_ERROR";
        case BL_RETRY:
            return "BL_RETRY";
    }
    return "?";
}

/// Prints what the firmware window would show.
class TPrintView final : public IBootloadView {
public:
    // The state machine sets this when the firmware window would close. The poll loop ends on it,
    // and the update counts as done.
    bool CloseRequestedFlag = false;
    void LogAdded(const QString& line) override {
        std::printf("log: %s\n", EscapeControls(line).toLocal8Bit().constData());
    }
    void StatusChanged(const QString& text) override {
        // An empty status text prints nothing.
        if (!text.isEmpty())
            std::printf("status: %s\n", EscapeControls(text).toLocal8Bit().constData());
    }
    void CloseRequested() override { CloseRequestedFlag = true; }
};

}  // namespace

int CmdFlashFirmware(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString seconds = TakeOption(args, "--timeout");
    // The --timeout option has already been taken, so only FILE may remain.
    if (args.size() != 1) return Fail("usage: flash-firmware FILE [--timeout S]");
    const QString file = args.front();
    THexImageInfo info;
    QString error;
    // The file is read before the device is touched, so a bad file fails without any contact with
    // the device.
    if (!ReadHexImageInfo(file, info, error)) return Fail(error);

    THID_VelquinController link(CreateHidBackend(nullptr));
    QStringList errors;
    QObject::connect(&link, &THID_VelquinController::OnError,
                     [&](const QString& e) { errors << e; });
    link.Start();
    // DevConnected is checked right after Start, with no waiting for the device to appear.
    if (!link.DevConnected()) return Fail("no device is connected");

    THexFile hexFile;
    TQtTimerSource bootloaderTimer, progressTimer;
    TBootloaderStateMachine machine(hexFile, bootloaderTimer, progressTimer);
    TPrintView view;
    // The view is set before FormShow, so the first log and status lines are already printed.
    machine.SetView(&view);
    TControllerBootloaderLink adapter(link, machine, hexFile);

    machine.FormShow(QString(), file);
    // When FormShow finds the file unusable, Status gives the reason if it has one.
    if (!machine.StartEnabled()) {
        machine.FormClose();
        return Fail(machine.Status().isEmpty() ? QStringLiteral("the firmware file cannot be used")
                                               : machine.Status());
    }
    machine.DownloadFirmwareClick();

    // Follow the states until the download comes to rest (done or failed).
    QEventLoop loop;
    QTimer poll, limit;
    TBootloaderState last = machine.BLState();
    // If the machine is still at BL_NONE, the loop must first see it move away from BL_NONE before
    // a return to BL_NONE can end it.
    bool started = last != BL_NONE;
    std::printf("state: %s\n", StateName(last));
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const TBootloaderState s = machine.BLState();
        if (s != last) {
            std::printf("state: %s\n", StateName(s));
            std::fflush(stdout);
            last = s;
            started = true;
        }
        // The download is at rest when the window asks to close, or when the machine has moved and
        // come back to BL_NONE.
        if (view.CloseRequestedFlag || (started && s == BL_NONE)) loop.quit();
    });
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // States are sampled every 5 ms, so a state entered and left between two ticks is not printed.
    poll.start(5);
    // Without --timeout the limit is 300000 ms (five minutes); "--timeout 60" gives 60000 ms.
    limit.start(seconds.isEmpty() ? 300000 : seconds.toInt() * 1000);
    loop.exec();
    // A close request or BL_JUMPEDTOAPP counts as success. When the limit expires in any other
    // state, the command fails.
    const bool done = view.CloseRequestedFlag || machine.BLState() == BL_JUMPEDTOAPP;
    machine.FormClose();
    if (!done)
        return Fail(machine.Status().isEmpty() ? QStringLiteral("the update did not finish")
                                               : machine.Status());
    // Start, length and CRC come from the file read at the start, printed in hex.
    std::printf("firmware %s written: start=0x%08X length=0x%X crc=0x%04X\n",
                EscapeControls(QFileInfo(file).fileName()).toLocal8Bit().constData(), info.Start,
                info.Length,
                info.Crc);
    return 0;
}

}  // namespace velquin::cli
