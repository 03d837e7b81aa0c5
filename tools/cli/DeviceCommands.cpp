// velquin-cli device-info and device-programs: identify the connected device (the simulator
// when VELQUIN_DEVICE_SIM is set, else the HID device) the way the program does, read its
// program table, and print what the program would show.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "Commands.h"
#include "DBData.h"
#include "Data_def.h"
#include "Folders.h"
#include "HID_USBVelquin.h"
#include "MessageBox.h"
#include "Strings.h"

namespace velquin::cli {
namespace {

constexpr int kDefaultTimeoutS = 30;

void Print(const QString& line) {
    std::printf("%s\n", EscapeControls(line).toLocal8Bit().constData());
}

/// Boxes of the database module and of the link become one line on standard error.
class TCliBoxes final : public TMessageBoxes {
public:
    QString LastText;
    MsgButton Show(MsgKind, const QString& text, unsigned buttons) override {
        LastText = text;
        std::fprintf(stderr, "velquin-cli: %s\n", EscapeControls(text).toLocal8Bit().constData());
        return FirstButton(buttons);
    }
};

/// Runs the link until the device is identified and its program table read. Returns the
/// link, or nullopt after printing why it could not be done.
std::unique_ptr<THID_VelquinController> IdentifyAndRead(const TFolders& folders,
                                                        TMessageBoxes& boxes, int timeoutS,
                                                        int& status) {
    auto link = std::make_unique<THID_VelquinController>(CreateHidBackend(nullptr));
    link->SetContentFiles(folders.WorkingDir, false, &boxes);
    QEventLoop loop;
    QString error;
    QObject::connect(link.get(), &THID_VelquinController::OnStatusChanged, [&](TVelquinStatus s) {
        if (s == TS_InitDone) link->GetProgramTable();
        if (s == TS_Bootloader) {
            error = Str(S::CliDeviceInBootloader);
            loop.exit(1);
        }
        if (s == TS_Disconnected) {
            error = QStringLiteral("the device was disconnected");
            loop.exit(1);
        }
    });
    QObject::connect(link.get(), &THID_VelquinController::OnProgramsReceived,
                     [&] { loop.exit(0); });
    QObject::connect(link.get(), &THID_VelquinController::OnError, [&](const QString& text) {
        error = text;
        loop.exit(1);
    });
    QTimer::singleShot(timeoutS * 1000, &loop, [&] {
        error = QStringLiteral("the device did not answer within %1 s").arg(timeoutS);
        loop.exit(1);
    });
    link->Start();
    if (!link->DevConnected()) {
        const QString denied =
            NodeWithoutPermission(link->HIDDevList(), kVelquinVendorID, kVelquinProductID);
        if (!denied.isEmpty()) {
            status = Fail(StrF(S::DevNoPermission, {denied}));
            return nullptr;
        }
        const QString where = qEnvironmentVariableIsSet("VELQUIN_DEVICE_SIM")
                                  ? QStringLiteral(" (simulator socket %1)")
                                        .arg(qEnvironmentVariable("VELQUIN_DEVICE_SIM"))
                                  : QString();
        status = Fail(QStringLiteral("no Velquin device found") + where);
        return nullptr;
    }
    if (loop.exec() != 0) {
        status = Fail(error);
        return nullptr;
    }
    return link;
}

/// "--timeout S" (default 30); nullopt after printing the error when it is not a number.
std::optional<int> TakeTimeout(QStringList& args, int& status) {
    const QString text = TakeOption(args, "--timeout");
    if (text.isEmpty()) return kDefaultTimeoutS;
    bool ok = false;
    const int s = text.toInt(&ok);
    if (!ok || s < 1) {
        status = Fail(QStringLiteral("--timeout takes a number of seconds >= 1"));
        return std::nullopt;
    }
    return s;
}

/// The text of a slot's program node in the device content tree.
QString SlotText(const THID_VelquinController& link, int k, TDBDataModule& db) {
    const TAPP_Program_Control& rec = link.Table_Progs[size_t(k)];
    QString name, alias;
    if (link.ProgramIncomplete(k)) {
        // The records of two programs: nothing the device would play as one program.
        name = Str(S::DevSlotIncompleteName);
    } else if (rec.IsEmptySlot()) {
        db.GetProgramName(-1, name, alias);
    } else {
        db.GetProgramName(int(rec.ProgramID()), name, alias);
        if (rec.wSize() > TAPP_Program_Control::kShortSize) {
            if (rec.bVers() < 17)
                name = rec.ClientShortText() + QStringLiteral("-") + name;
            else
                name = rec.OwnerText() + QStringLiteral(" - ") + rec.ProgNameText();
        }
    }
    return StrF(S::CPDeviceProgFmt, {(long long)k, name});
}

}  // namespace

int CmdDeviceInfo(const QStringList& argsIn) {
    QStringList args = argsIn;
    int status = 1;
    const auto timeout = TakeTimeout(args, status);
    if (!timeout) return status;
    if (!args.isEmpty()) return Fail(QStringLiteral("unexpected argument \"%1\"").arg(args[0]));
    const TFolders folders = TFolders::Resolve();
    TCliBoxes boxes;
    const auto link = IdentifyAndRead(folders, boxes, *timeout, status);
    if (!link) return status;
    const TFirmware& fw = link->ConnectedDeviceFirmware();
    Print(QStringLiteral("Device: %1").arg(link->ConnectedDeviceName()));
    Print(QStringLiteral("ID: %1").arg(link->ConnectedDeviceID()));
    Print(QStringLiteral("Hardware version: %1").arg(link->ConnectedDeviceHWVersion()));
    Print(QStringLiteral("Firmware: %1").arg(fw.FullTxt));
    Print(QStringLiteral("Slots: %1").arg(link->Table_Progs.size()));
    Print(QStringLiteral("Extension table: %1").arg(link->HasExtensionTable() ? "yes" : "no"));
    return 0;
}

int CmdDevicePrograms(const QStringList& argsIn) {
    QStringList args = argsIn;
    int status = 1;
    const auto timeout = TakeTimeout(args, status);
    if (!timeout) return status;
    const QString dir = TakeOption(args, "--program-dir");
    if (!args.isEmpty()) return Fail(QStringLiteral("unexpected argument \"%1\"").arg(args[0]));
    const TFolders folders = TFolders::Resolve(dir);
    TCliBoxes boxes;
    TDataDef dataDef;
    TDBDataModule db(folders, boxes, dataDef);
    if (!db.DataModuleCreate())
        return Fail(boxes.LastText + QStringLiteral(" (") + db.DatabasePath() + u')');
    const auto link = IdentifyAndRead(folders, boxes, *timeout, status);
    if (!link) return status;
    try {
        // Slot 0 belongs to the device and is never shown.
        for (int k = 1; k < int(link->Table_Progs.size()); ++k) Print(SlotText(*link, k, db));
    } catch (const TDbError& e) {
        return Fail(e.Text());
    }
    return 0;
}

}  // namespace velquin::cli
