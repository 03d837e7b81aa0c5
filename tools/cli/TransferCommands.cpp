// send-program: writes a program of the database into a slot of the connected device with
// the options the Programs page starts with (30 minutes, Wired, Forward, Session).
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

#include "Commands.h"
#include "DBData.h"
#include "Data_def.h"
#include "HID_USBVelquin.h"
#include "HidBackend.h"
#include "MessageBox.h"
#include "ProgramTransfer.h"
#include "Strings.h"

namespace velquin::cli {
namespace {

/// Runs the event loop until `done` holds, an error was raised or `ms` have passed.
template <typename F>
bool Await(F done, const QStringList& errors, int ms) {
    // The poll timer checks the condition every 5 ms, and the single-shot limit timer ends the
    // wait after `ms`.
    QEventLoop loop;
    QTimer poll;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || !errors.isEmpty()) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    limit.start(ms);
    // The condition is tested before the loop starts, so a condition already met costs no wait. It
    // is tested again after the loop, so a timeout returns false, and any error makes the result
    // false.
    if (!done() && errors.isEmpty()) loop.exec();
    return done() && errors.isEmpty();
}

// Maps the program's kind to the list it is sent from; Client and any unnamed kind map to
// ClientList.
TTransferSource SourceOf(const TTherapyRow& row) {
    switch (ProgramKind(row)) {
        case TProgramKind::SR:
            return TTransferSource::SRList;
        case TProgramKind::CUSTOM:
            return TTransferSource::CUSTOMList;
        case TProgramKind::ER:
            return TTransferSource::ERList;
        case TProgramKind::Client:
            break;
    }
    return TTransferSource::ClientList;
}

}  // namespace

int CmdSendProgram(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, "--program-dir");
    bool okID = false, okSlot = false;
    // A missing argument gives an empty string, so the matching ok flag stays false.
    const int programID = args.value(0).toInt(&okID);
    const int slot = args.value(1).toInt(&okSlot);
    if (args.size() != 2 || !okID || !okSlot)
        return Fail("usage: send-program --program-dir DIR PROGRAM_ID SLOT");
    // The device keeps its own data in slot 0; the program never writes it.
    if (slot == 0) return Fail(Str(S::DevSlotZeroRefused));

    TFolders folders = TFolders::Resolve(dir);
    TStderrMessageBoxes boxes;
    TDataDef dataDef;
    TDBDataModule db(folders, boxes, dataDef);
    // A failed create has already been reported on standard error through the message boxes.
    if (!db.DataModuleCreate()) return 1;
    std::optional<TTherapyRow> program;
    QString clientName;
    try {
        program = db.GetTherapy(programID);
        // A client name is only looked up for a program with a ClientID of 0 or more; for other
        // programs it stays empty.
        if (program && program->ClientID >= 0)
            for (const auto& c : db.PatientNames())
                if (c.ID == program->ClientID) clientName = c.FullName;
    } catch (const TDbError& e) {
        return Fail(e.Text());
    }
    // This check comes after the try block, so a database error and an unknown ID give different
    // messages.
    if (!program) return Fail(QStringLiteral("no program with ID %1").arg(programID));

    THID_VelquinController link(CreateHidBackend(nullptr));
    link.SetContentFiles(folders.WorkingDir, false, &boxes);
    QStringList errors;
    TVelquinStatus status = TS_None;
    int received = 0, sent = 0;
    bool interrupted = false;
    // The handlers only record what the device reports, and the Await calls below read those
    // records.
    QObject::connect(&link, &THID_VelquinController::OnError,
                     [&](const QString& e) { errors << e; });
    QObject::connect(&link, &THID_VelquinController::OnStatusChanged,
                     [&](TVelquinStatus s) { status = s; });
    QObject::connect(&link, &THID_VelquinController::OnProgramsReceived, [&] { ++received; });
    QObject::connect(&link, &THID_VelquinController::OnProgramSent, [&] { ++sent; });
    QObject::connect(&link, &THID_VelquinController::OnWriteInterrupted,
                     [&](int, bool) { interrupted = true; });
    link.Start();
    // The connection is tested right after Start, and this command never waits for a device to
    // appear.
    if (!link.DevConnected()) return Fail("no device is connected");
    // Up to 15 s for the device to identify itself with no request left pending; the first error
    // raised, if any, becomes the message.
    if (!Await([&] { return status == TS_InitDone && !link.RequestPending(); }, errors, 15000))
        return Fail(errors.value(0, "the device did not identify itself"));
    link.GetProgramTable();
    if (!Await([&] { return received > 0; }, errors, 30000))
        return Fail(errors.value(0, "the device did not send its program table"));
    // The slot range comes from the table the device just sent, so its size depends on the device.
    if (slot < 0 || slot >= int(link.Table_Progs.size()))
        return Fail(QStringLiteral("slot %1 does not exist (the device has %2)")
                        .arg(slot)
                        .arg(link.Table_Progs.size()));

    TProgramTransfer transfer(db, dataDef, link, boxes);
    if (!transfer.DownloadProgram(SourceOf(*program), programID, program->Name, clientName, false,
                                  slot, TTransferChoices{}))
        return Fail(errors.value(0, "the program could not be written"));
    // The printed day count is capped at 23 with an extension table and 15 without: a 20-day
    // program without one reports 15.
    const int days = std::min(program->DayCount, link.HasExtensionTable() ? 23 : 15);
    // The write ends with its last acknowledgement, or at once when it is cut (the device
    // unplugged, a frame not written); a device that falls silent is given a minute.
    Await([&] { return sent > 0 || interrupted || status == TS_Disconnected; }, errors, 60000);
    // Fails when nothing was acknowledged or when any error was raised, even if an acknowledgement
    // arrived.
    if (sent == 0 || !errors.isEmpty()) {
        const bool disconnected = status == TS_Disconnected || !link.DevConnected();
        QString cause = errors.value(0);
        // The default cause is used only for a device that is still connected, gave no error and
        // reported no interruption.
        if (!disconnected && cause.isEmpty() && !interrupted)
            cause = QStringLiteral("the device did not acknowledge the write");
        return Fail(
            WriteInterruptedText(slot, disconnected, cause, link.LastSlotWrite().SlotIncomplete()));
    }
    std::printf("sent program %d \"%s\" to slot %d: %d days\n", programID,
                EscapeControls(program->Name).toLocal8Bit().constData(), slot, days);
    return 0;
}

}  // namespace velquin::cli
