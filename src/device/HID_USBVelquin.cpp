/*
 * Binds the first enumerated HID device with the device's vendor and product IDs and drives its
 * table protocol through one timer-paced request engine, whose state is FRequestStatus (request
 * code, page, fill index and last-frame flag). Each tick of NextPageTimer sends the request that
 * fits the current code. DeviceData routes each answer by request code, command and sub-command to
 * a handler, which stores the payload in the tables and then asks for the next frame, re-arms the
 * timer or moves on to the next request. Initialisation runs serial memory table, serial entries,
 * internal and then external file list, then content files. Program reading runs program and
 * extension memory tables, then program and extension records. Record writes send one frame per
 * acknowledgement, and in bootloader mode the timer ticks and input reports go to
 * TBootloaderSender instead.
 */
#include "HID_USBVelquin.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Ansi.h"
#include "Crc16.h"
#include "HexFormat_u.h"
#include "MessageBox.h"
#include "SafeFile.h"
#include "Strings.h"

namespace velquin {

namespace {

/// Percent of `done` in `total`, rounded to the nearest integer with halves to the even
/// neighbour (the device's progress has always been rounded that way).
int PercentRounded(long long done, long long total) {
    // A non-positive total gives 0 instead of dividing by it. Examples: 1 of 8 is 12.5 and gives
    // 12 (q even), and 3 of 8 is 37.5 and gives 38 (q odd).
    if (total <= 0) return 0;
    const long long num = done * 100;
    long long q = num / total;
    const long long r = num % total;
    if (2 * r > total || (2 * r == total && (q & 1))) ++q;
    return int(q);
}

QString HexField(unsigned value) {
    // Four lower-case hex digits, zero-padded, for example 0x04D8 gives "04d8".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

const uint8_t* MsgPayload(const THidMessage& msg) {
    // The payload starts after the 4-byte frame head and the 4-byte tag header.
    return msg.Bytes.data() + 8;
}

/// Payload bytes a frame carries after its tag header: L - 4, never beyond the message.
int PayloadCount(const THidMessage& msg) {
    // Examples: L 60 gives 56, and an L below 4 gives 0 instead of a negative count.
    return std::clamp(msg.Length() - 4, 0, kMsgPayloadSize);
}

}  // namespace

THID_VelquinController::THID_VelquinController(std::unique_ptr<HidBackend> backend,
                                               TLinkTiming timing, QObject* parent)
    : QObject(parent),
      FBackend(std::move(backend)),
      NextPageTimer(timing.Timer ? std::move(timing.Timer) : std::make_unique<TQtTimerSource>()),
      FClock(timing.Clock ? std::move(timing.Clock)
                          : TLinkClock([] { return QDateTime::currentDateTime(); })) {
    // The sender link must exist before MakeSender, because the sender keeps a reference to it.
    FSenderLink = std::make_unique<TSenderLink>(*this);
    MakeSender(FNoHexFile);
    NextPageTimer->SetInterval(kStepIntervalMs);
    NextPageTimer->SetEnabled(false);
    // The one timer serves both the table engine and the bootloader sender, and FBootloaderMode
    // picks which one a tick reaches.
    NextPageTimer->OnTimer = [this] {
        if (FBootloaderMode)
            FSender->BootloaderTimerTick();
        else
            NextPageTimerTimer();
    };
    // Without a backend no reports arrive, and Start and DeviceChanged do nothing.
    if (FBackend) {
        connect(FBackend.get(), &HidBackend::InputReport, this,
                &THID_VelquinController::DeviceData);
    }
}

THID_VelquinController::~THID_VelquinController() {
    // The timer is stopped and its callback dropped first, so no tick runs into a half-destroyed
    // object. Signals are disconnected before Close, so reports sent during the close do not reach
    // DeviceData.
    NextPageTimer->SetEnabled(false);
    NextPageTimer->OnTimer = nullptr;
    if (FBackend) {
        disconnect(FBackend.get(), nullptr, this, nullptr);
        FBackend->Close();
    }
    FBootloaderMode = false;
    FCurrDevice.reset();
}

void THID_VelquinController::Start() {
    // FStarted makes repeated calls harmless. The direct DeviceChanged call binds a device that
    // was already attached.
    if (FStarted || !FBackend) return;
    FStarted = true;
    connect(FBackend.get(), &HidBackend::DevicesChanged, this,
            &THID_VelquinController::DeviceChanged);
    DeviceChanged();
}

// ---- Device discovery --------------------------------------------------------------------

QString THID_VelquinController::BuildDeviceName(const THidDeviceInfo& dev) const {
    QString name = dev.ProductString;
    if (name.isEmpty()) {
        // "%.4x": four lower-case hex digits, which the table's own %s/%d filling lacks.
        name = Str(S::DevNameVidPid);
        // The first "%.4x" gets the vendor ID and the second the product ID; a template without a
        // placeholder is left as it is.
        for (const uint16_t id : {dev.VendorID, dev.ProductID}) {
            const auto at = name.indexOf(QLatin1String("%.4x"));
            if (at >= 0) name.replace(at, 4, HexField(id));
        }
    }
    name += u' ';
    // The ID part comes from the bound device's serial table, whichever device is named.
    if (FConnectedDeviceID.isEmpty())
        name += Str(S::DevNameIDNotFound);
    else
        name += StrF(S::DevNameID, {FConnectedDeviceID});
    return name;
}

QString THID_VelquinController::GetConnectedDeviceName() const {
    if (!FCurrDevice) return {};
    return BuildDeviceName(*FCurrDevice);
}

void THID_VelquinController::ClearDeviceList() {
    FHIDDevList.clear();
}

void THID_VelquinController::ClearTables() {
    Table_SerNrMem.clear();
    Table_SerNr.clear();
    Table_Progs.clear();
    Table_ProgMem.clear();
    Table_ProgsExt.clear();
    Table_ProgMemExt.clear();
    Table_FNames.clear();
}

bool THID_VelquinController::FindAndBind() {
    // The list is rebuilt on every call, and only the first matching device is considered.
    ClearDeviceList();
    for (const THidDeviceInfo& dev : FBackend->Enumerate())
        FHIDDevList.emplace_back(BuildDeviceName(dev), dev);
    const auto match = std::find_if(FHIDDevList.begin(), FHIDDevList.end(), [](const auto& e) {
        return e.second.VendorID == kVelquinVendorID && e.second.ProductID == kVelquinProductID;
    });
    // A device this user may not open is left alone: the window says why instead.
    if (match == FHIDDevList.end() || !match->second.HasDriver || match->second.NoPermission)
        return false;
    // A handle that is already open is closed even when the open below fails; Reopen relies on
    // this.
    if (FBackend->IsOpen()) FBackend->Close();
    if (!FBackend->Open(match->second.Path)) {
        const QString why = FBackend->LastErrorText();
        emit OnError(StrF(S::DevErrOpenDevice, {match->second.Path, why}));
        return false;
    }
    FCurrDevice = match->second;
    FDevConnected = true;
    return true;
}

void THID_VelquinController::DeviceChanged() {
    if (FIgnoreHIDDevice || !FBackend) return;
    // Bound: only removal is checked. Unbound: a new device is looked for.
    if (FCurrDevice) {
        bool present = false;
        for (const THidDeviceInfo& dev : FBackend->Enumerate())
            if (dev.Path == FCurrDevice->Path) present = true;
        // A backend that lost its handle (device restarted under the same path) counts as
        // removed too, so the device is bound afresh at the next change.
        if (present && FBackend->IsOpen()) return;
        // Captured before DeviceRemoved, which resets the request code that WriteRunning reads.
        const bool writing = WriteRunning();
        DeviceRemoved();
        if (writing) emit OnWriteInterrupted(FSlotWrite.Slot, FSlotWrite.SlotIncomplete());
        emit OnStatusChanged(TS_Disconnected);
        return;
    }
    if (!FindAndBind()) return;
    // In bootloader mode the device is bound but the table engine is not started.
    if (!FBootloaderMode) {
        StartDeviceInit();
        emit OnStatusChanged(TS_Connected);
    }
}

void THID_VelquinController::SendBootloaderCheck() {
    // Cleared so that the check is sent once per unanswered serial request.
    FIdentifyUnanswered = false;
    // The CRC of an empty range: a bootloader answers it and changes nothing; the application
    // takes no framed command but the information command (which would restart it into its
    // bootloader and is therefore not the one asked).
    const QByteArray frame = EncodeBootloaderFrame(ReadCrcPayload(kHexImageBase, 0, 0));
    // Set first: a transport may hand over the answer before the write returns.
    FBootloaderCheckSent = true;
    for (const QByteArray& report : SplitBootloaderReports(frame)) {
        if (!WriteReport(report, nullptr)) {
            // A failed write drops the check silently, and the serial request is then simply no
            // longer repeated by this path.
            FBootloaderCheckSent = false;
            return;
        }
    }
}

void THID_VelquinController::DeviceRemoved() {
    FIdentifyUnanswered = false;
    FBootloaderCheckSent = false;
    FDeviceInBootloader = false;
    FBackend->Close();
    FCurrDevice.reset();
    FDevConnected = false;
    FConnectedDeviceID.clear();
    FConnectedDeviceUID_Flash.clear();
    FConnectedDeviceUID_FPGA.clear();
    FirmwareClear(FConnectedDeviceFirmware);
    FConnectedDeviceHWVersion = 0;
    ClearTables();
    ResetRequest();
    // In bootloader mode the timer belongs to the sender and keeps running.
    if (!FBootloaderMode) NextPageTimer->SetEnabled(false);
}

void THID_VelquinController::Reopen() {
    if (!FBackend) return;
    const bool wasBound = FCurrDevice.has_value();
    // After a failed bind the old binding is dropped only if there was one.
    if (!FindAndBind() && wasBound) {
        // The previous device is gone (its handle was closed by the attempt).
        FCurrDevice.reset();
        FDevConnected = false;
    }
}

// ---- Request engine ----------------------------------------------------------------------

void THID_VelquinController::ResetRequest() {
    FRequestStatus = TRequestInfo{};
}

void THID_VelquinController::StartDeviceInit() {
    // LastPage true, Page 0 and FilledIdx -1 are the start state that every request chain begins
    // from.
    FIdentifyUnanswered = false;
    FBootloaderCheckSent = false;
    FDeviceInBootloader = false;
    ClearTables();
    FRequestStatus.Request = REQ_SERIAL_MEMTABLE;
    FRequestStatus.LastPage = true;
    FRequestStatus.Page = 0;
    FRequestStatus.FilledIdx = -1;
    NextPageTimer->SetEnabled(false);
    // The first serial request goes out after kInitDelayMs, and the tick then restores the step
    // interval.
    NextPageTimer->SetInterval(kInitDelayMs);
    NextPageTimer->SetEnabled(true);
}

void THID_VelquinController::GetProgramTable() {
    // Refused while there is no device, in bootloader mode or while another request runs, so the
    // tables being read are never replaced mid-chain.
    if (!FCurrDevice || FBootloaderMode || RequestPending()) return;
    Table_Progs.clear();
    Table_ProgMem.clear();
    Table_ProgsExt.clear();
    Table_ProgMemExt.clear();
    FRequestStatus.Request = REQ_PROGRAM_MEMTABLE;
    FRequestStatus.LastPage = true;
    FRequestStatus.Page = 0;
    FRequestStatus.FilledIdx = -1;
    NextPageTimer->SetInterval(kStepIntervalMs);
    NextPageTimer->SetEnabled(true);
}

bool THID_VelquinController::WriteReport(const QByteArray& report65, QString* errorText) {
    // Write is reached only when a device is bound and open, because the && stops at the first
    // false test.
    if (FCurrDevice && FBackend->IsOpen() && FBackend->Write(report65)) return true;
    if (errorText) {
        QString text;
        int code = 0;
        // With no device the text is the no-device message with code ENODEV, otherwise the
        // backend's own error.
        if (!FCurrDevice || !FBackend->IsOpen()) {
            text = Str(S::DevErrNoDevice);
            code = ENODEV;
        } else {
            text = FBackend->LastErrorText();
            code = FBackend->LastErrorCode();
        }
        *errorText = StrF(S::DevErrWriteDevice, {text, (long long)code});
    }
    return false;
}

void THID_VelquinController::FailRequest(const QString& text) {
    // State first: a handler of OnError may show a modal box whose event loop runs the
    // timer, which must then find the engine idle.
    const bool writing = WriteRunning();
    ResetRequest();
    NextPageTimer->SetEnabled(false);
    emit OnError(text);
    if (writing) emit OnWriteInterrupted(FSlotWrite.Slot, FSlotWrite.SlotIncomplete());
}

void THID_VelquinController::CancelRequest() {
    // Unlike FailRequest, this stops silently and reports no interrupted write.
    ResetRequest();
    NextPageTimer->SetEnabled(false);
}

bool THID_VelquinController::WriteRunning() const {
    const uint8_t r = FRequestStatus.Request;
    // REQ_EXTENSION_WRITTEN counts as writing, because at that point the slot's program record is
    // still to come.
    return r == REQ_PROGRAM_WRITE || r == REQ_EXTENSION_WRITE || r == REQ_EXTENSION_WRITTEN;
}

bool THID_VelquinController::SendMsg(const THidMessage& msg) {
    QString error;
    // Any failed send ends the whole request through FailRequest.
    if (WriteReport(msg.ToOutputReport(), &error)) return true;
    FailRequest(error);
    return false;
}

void THID_VelquinController::RequestNextPage(uint8_t subCmd) {
    SendMsg(BuildNextPageRequest(subCmd));
}

bool THID_VelquinController::SendTableEntryRequest(const std::vector<TMemory_Get_Ctr>& memTable) {
    const int page = FRequestStatus.Page;
    // Page indexes the memory table; outside it the request fails instead of reading past the
    // vector.
    if (page < 0 || page >= int(memTable.size())) {
        FailRequest(Str(S::DevErrTableIndexInvalid));
        return false;
    }
    return SendMsg(BuildTableEntryRequest(memTable[size_t(page)]));
}

void THID_VelquinController::NextPageTimerTimer() {
    // Each tick is one-shot: the handler of the answer re-enables the timer when the chain goes
    // on.
    NextPageTimer->SetEnabled(false);
    NextPageTimer->SetInterval(kStepIntervalMs);
    switch (FRequestStatus.Request) {
        case REQ_SERIAL_MEMTABLE:
            // The second tick without an answer sends the framed check instead of repeating the
            // serial request.
            if (FIdentifyUnanswered) {
                SendBootloaderCheck();
                break;
            }
            if (SendMsg(BuildSerialMemTableRequest(FClock())) && !FBootloaderCheckSent) {
                // A device that waits in its bootloader never answers this request. Should
                // no answer have come after a while, one harmless framed question tells
                // whether the bootloader is there.
                FIdentifyUnanswered = true;
                NextPageTimer->SetInterval(kBootloaderCheckDelayMs);
                NextPageTimer->SetEnabled(true);
            }
            break;
        case REQ_SERIAL_TABLE:
            SendTableEntryRequest(Table_SerNrMem);
            break;
        case REQ_PROGRAM_MEMTABLE:
            SendMsg(BuildMemTableRequest(TAG_PROGRAM));
            break;
        case REQ_PROGRAM_TABLE:
            SendTableEntryRequest(Table_ProgMem);
            break;
        case REQ_PROGRAM_WRITE:
        case REQ_EXTENSION_WRITE:
            SendNextRecordFrame();
            break;
        case REQ_EXTENSION_TABLE:
            SendTableEntryRequest(Table_ProgMemExt);
            break;
        case REQ_EXTENSION_MEMTABLE:
            SendMsg(BuildMemTableRequest(TAG_EXTENSION));
            break;
        case REQ_EXTENSION_WRITTEN:
            // The extension record is complete; Page still holds the slot, whose program record
            // now follows.
            StartRecordWrite(FRequestStatus.Page, false);
            break;
        default:
            break;
    }
}

void THID_VelquinController::DeviceData(const QByteArray& report) {
    // Reports still queued from a device that has gone meanwhile answer nothing.
    if (!FCurrDevice) return;
    if (FBootloaderMode) {
        FSender->BootloaderData(report);
        return;
    }
    if (FIdentifyUnanswered) {
        // Something answered: the device is at work, the check is not needed.
        FIdentifyUnanswered = false;
        NextPageTimer->SetEnabled(false);
        NextPageTimer->SetInterval(kStepIntervalMs);
    }
    // A report whose first byte is the bootloader start byte is taken as framed.
    const bool framed = !report.isEmpty() && uint8_t(report.at(0)) == kBLStartByte;
    // An answer of the normal protocol: the device runs its application after all.
    if (!framed) FBootloaderCheckSent = false;
    // While the check is out every framed report ends here. Only a valid CRC answer switches to
    // the bootloader state, and the engine is left idle.
    if (FBootloaderCheckSent) {
        const TBLDecodeResult frame = DecodeBootloaderFrame(report, kBootloaderSndDataSize);
        if (frame.Status == TBLFrameStatus::Valid && frame.PayloadSize() >= 1 &&
            uint8_t(frame.Data.at(0)) == BLCMD_READ_CRC) {
            FBootloaderCheckSent = false;
            FDeviceInBootloader = true;
            ResetRequest();
            emit OnStatusChanged(TS_Bootloader);
        }
        return;
    }
    const THidMessage msg = THidMessage::FromBytes(report);
    // An answer is accepted only when it fits the pending request, so a late answer to an earlier
    // request is not stored in the wrong table.
    const uint8_t req = FRequestStatus.Request;
    const uint8_t cmd = msg.Command(), sub = msg.SubCommand(), tag = msg.Bytes[4];
    const bool read = cmd == CMD_READ;

    enum class H { None, MemTable, NoExt, Serial, Program, Extension, Ack, Files };
    H handler = H::None;
    if (req == REQ_SERIAL_MEMTABLE && read && sub == SUBCMD_MEMTABLE && tag == TAG_SERIAL)
        handler = H::MemTable;
    else if (req == REQ_SERIAL_TABLE && read && sub == SUBCMD_TABLEDATA)
        handler = H::Serial;
    else if (req == REQ_PROGRAM_MEMTABLE && read && sub == SUBCMD_MEMTABLE && tag == TAG_PROGRAM)
        handler = H::MemTable;
    else if (req == REQ_EXTENSION_MEMTABLE && read && sub == SUBCMD_MEMTABLE &&
             tag == TAG_EXTENSION)
        handler = H::MemTable;
    else if (req == REQ_EXTENSION_MEMTABLE && read && sub == SUBCMD_NOTABLE)
        handler = H::NoExt;
    else if (req == REQ_PROGRAM_TABLE && read && sub == SUBCMD_TABLEDATA)
        handler = H::Program;
    else if (req == REQ_EXTENSION_TABLE && read && sub == SUBCMD_TABLEDATA)
        handler = H::Extension;
    else if ((req == REQ_PROGRAM_WRITE || req == REQ_EXTENSION_WRITE) && cmd == CMD_WRITE &&
             sub == SUBCMD_TABLEDATA)
        handler = H::Ack;
    else if ((req == REQ_FILES_INTERN || req == REQ_FILES_EXTERN) && read &&
             sub == SUBCMD_TABLEDATA)
        handler = H::Files;

    if (handler == H::None) {
        // The pending request stays; the engine keeps waiting for its answer.
        emit OnError(Str(S::DevErrUnknownMessage));
        return;
    }
    if (handler == H::NoExt) {  // taken without checksum test
        HandleNoExtension();
        return;
    }
    if (!msg.ChecksumValid()) {
        S text = S::DevErrUnknownMessage;
        // The error text names the table that was being read or written; any other code keeps the
        // generic text.
        switch (req) {
            case REQ_SERIAL_MEMTABLE:
                text = S::DevErrSerialMemTable;
                break;
            case REQ_SERIAL_TABLE:
                text = S::DevErrSerialTable;
                break;
            case REQ_PROGRAM_MEMTABLE:
            case REQ_EXTENSION_MEMTABLE:
                text = S::DevErrProgramMemTable;
                break;
            case REQ_PROGRAM_TABLE:
            case REQ_EXTENSION_TABLE:
                text = S::DevErrProgramTable;
                break;
            case REQ_FILES_INTERN:
            case REQ_FILES_EXTERN:
                text = S::DevErrFilenamesTable;
                break;
            case REQ_PROGRAM_WRITE:
            case REQ_EXTENSION_WRITE:
                text = S::DevErrWriteAck;
                break;
        }
        FailRequest(Str(text));
        return;
    }
    // Set before dispatch, because every handler decides by it whether more frames follow.
    FRequestStatus.LastPage = msg.IsLastFrame();
    switch (handler) {
        case H::MemTable:
            HandleMemTable(msg);
            break;
        case H::Serial:
            HandleSerialEntry(msg);
            break;
        case H::Program:
            HandleProgramFrame(msg, false);
            break;
        case H::Extension:
            HandleProgramFrame(msg, true);
            break;
        case H::Ack:
            HandleWriteAck();
            break;
        case H::Files:
            HandleFileList(msg);
            break;
        default:
            break;
    }
}

void THID_VelquinController::HandleMemTable(const THidMessage& msg) {
    const uint8_t req = FRequestStatus.Request;
    // Codes other than the serial and program memory tables can only be the extension memory table
    // here.
    std::vector<TMemory_Get_Ctr>& table = req == REQ_SERIAL_MEMTABLE    ? Table_SerNrMem
                                          : req == REQ_PROGRAM_MEMTABLE ? Table_ProgMem
                                                                        : Table_ProgMemExt;
    // Entries are bounded by the count in byte 5, by the payload L − 4 and by the message end.
    // Example: L 34 gives a 30-byte payload and three entries at 8, 18 and 28; the end of the
    // message alone would allow five.
    const int announced = msg.Bytes[5];
    const int payload = msg.Length() - 4;
    int taken = 0;
    for (size_t off = 8; taken < announced && taken * int(TMemory_Get_Ctr::kSize) < payload &&
                         off + TMemory_Get_Ctr::kSize <= size_t(kHidMsgSize);
         off += TMemory_Get_Ctr::kSize, ++taken) {
        // Page is one byte on the wire: entries past 256 could never be asked for.
        if (table.size() < size_t(kMaxTableEntries))
            table.push_back(TMemory_Get_Ctr::Read(msg.Bytes.data() + off));
    }
    if (!FRequestStatus.LastPage) {
        // The serial chain goes on with a tick that sends the serial request again, while the
        // other chains ask for the next page directly.
        if (req == REQ_SERIAL_MEMTABLE)
            NextPageTimer->SetEnabled(true);
        else
            RequestNextPage(SUBCMD_MEMTABLE);
        return;
    }
    FRequestStatus.Page = 0;
    FRequestStatus.FilledIdx = -1;
    if (req == REQ_SERIAL_MEMTABLE) {
        FRequestStatus.Request = REQ_SERIAL_TABLE;
        // Each serial entry gets its own zeroed 32768-byte buffer before the entries are read.
        Table_SerNr.assign(Table_SerNrMem.size(), TSerNrBuffer(kSerNrBufferSize, 0));
    } else if (req == REQ_PROGRAM_MEMTABLE) {
        // Program records are not sized yet: that waits until the extension memory table is known.
        FRequestStatus.Request = REQ_EXTENSION_MEMTABLE;
    } else {
        FRequestStatus.Request = REQ_PROGRAM_TABLE;
        // The record vectors get one default record per memory-table entry, so pages and records
        // share one index.
        Table_Progs.assign(Table_ProgMem.size(), TAPP_Program_Control{});
        Table_ProgsExt.assign(Table_ProgMemExt.size(), TAPP_ExtProgram_Control{});
    }
    NextPageTimer->SetEnabled(true);
}

void THID_VelquinController::HandleNoExtension() {
    // The device has no extension table, so only program records are read, and the emptied
    // extension tables end the chain after them.
    FRequestStatus.Request = REQ_PROGRAM_TABLE;
    FRequestStatus.Page = 0;
    FRequestStatus.FilledIdx = -1;
    Table_Progs.assign(Table_ProgMem.size(), TAPP_Program_Control{});
    Table_ProgsExt.clear();
    Table_ProgMemExt.clear();
    NextPageTimer->SetEnabled(true);
}

void THID_VelquinController::HandleSerialEntry(const THidMessage& msg) {
    const int page = FRequestStatus.Page;
    // The answer goes into the buffer of the current page: it is zeroed, then this frame's payload
    // is copied to its start.
    if (page >= 0 && page < int(Table_SerNr.size())) {
        TSerNrBuffer& buf = Table_SerNr[size_t(page)];
        std::fill(buf.begin(), buf.end(), 0);
        std::copy_n(MsgPayload(msg), PayloadCount(msg), buf.begin());
    }
    if (!FRequestStatus.LastPage) {
        NextPageTimer->SetEnabled(true);
        return;
    }
    // Page advances only on a last frame, so every entry is asked for in turn.
    FRequestStatus.Page = page + 1;
    if (FRequestStatus.Page < int(Table_SerNr.size())) {
        NextPageTimer->SetEnabled(true);
        return;
    }
    DeriveIdentity();
    FRequestStatus.Request = REQ_FILES_INTERN;
    // LastPage false keeps the file-list chain going until a last frame arrives.
    FRequestStatus.LastPage = false;
    SendMsg(BuildFileListRequest(TAG_FILES_INTERN));
}

void THID_VelquinController::DeriveIdentity() {
    if (Table_SerNr.empty()) return;
    // Entry 0 is the ID text, entry 1 the two unique IDs and entry 2 the firmware. Fields whose
    // entry is absent keep the values cleared on removal.
    FConnectedDeviceID = FromAnsiField(Table_SerNr[0].data(), Table_SerNr[0].size());
    FConnectedDeviceHWVersion = HWVersionFromID(FConnectedDeviceID);
    if (Table_SerNr.size() >= 2) {
        const uint8_t* uid = Table_SerNr[1].data();
        FConnectedDeviceUID_Flash = UidText(uid + kSerUidFlashOffset, kSerUidSize);
        FConnectedDeviceUID_FPGA = UidText(uid + kSerUidFPGAOffset, kSerUidSize);
    }
    if (Table_SerNr.size() >= 3)
        FConnectedDeviceFirmware = FirmwareFromSerialEntry(Table_SerNr[2].data(), kSerNrBufferSize);
}

void THID_VelquinController::HandleProgramFrame(const THidMessage& msg, bool extension) {
    const int page = FRequestStatus.Page;
    const int count = extension ? int(Table_ProgsExt.size()) : int(Table_Progs.size());
    if (page >= 0 && page < count) {
        uint8_t* rec =
            extension ? Table_ProgsExt[size_t(page)].data() : Table_Progs[size_t(page)].data();
        const int size =
            int(extension ? TAPP_ExtProgram_Control::kSize : TAPP_Program_Control::kSize);
        // FilledIdx −1 marks the first frame of a record. The record is zeroed once, and later
        // frames append at FilledIdx.
        if (FRequestStatus.FilledIdx < 0) {
            std::fill(rec, rec + size, 0);
            FRequestStatus.FilledIdx = 0;
        }
        // Bytes beyond the record's size are dropped.
        const int n = std::min(PayloadCount(msg), size - FRequestStatus.FilledIdx);
        std::copy_n(MsgPayload(msg), n, rec + FRequestStatus.FilledIdx);
        FRequestStatus.FilledIdx += n;
    }
    // An out-of-range page still walks the device's frames, so the chain stays in step.
    if (!FRequestStatus.LastPage) {
        RequestNextPage(SUBCMD_TABLEDATA);
        return;
    }
    FRequestStatus.Page = page + 1;
    FRequestStatus.FilledIdx = -1;
    if (FRequestStatus.Page < count) {
        NextPageTimer->SetEnabled(true);
        return;
    }
    // After the program records the extension records are read, from page 0, if there are any.
    if (!extension && !Table_ProgsExt.empty()) {
        FRequestStatus.Request = REQ_EXTENSION_TABLE;
        FRequestStatus.Page = 0;
        NextPageTimer->SetEnabled(true);
        return;
    }
    FRequestStatus.Request = REQ_IDLE;
    emit OnProgramsReceived();
}

void THID_VelquinController::HandleFileList(const THidMessage& msg) {
    // Each non-last frame carries one file entry; the last frame only ends the list and is not
    // stored.
    if (!FRequestStatus.LastPage) {
        Table_FNames.push_back(TFileNameInfo::FromFrame(msg));
        RequestNextPage(SUBCMD_TABLEDATA);
        return;
    }
    if (FRequestStatus.Request == REQ_FILES_INTERN) {
        FRequestStatus.Request = REQ_FILES_EXTERN;
        FRequestStatus.LastPage = false;
        SendMsg(BuildFileListRequest(TAG_FILES_EXTERN));
        return;
    }
    FRequestStatus.Request = REQ_IDLE;
    // The content file and cut slots need the ID from the serial table, which is complete by now.
    StoreDeviceContent();
    LoadCutSlots();
    emit OnStatusChanged(TS_InitDone);
}

// ---- Record writes -----------------------------------------------------------------------

bool THID_VelquinController::CheckWriteStart(int ProgIdx, bool extension) {
    QString error;
    const auto& mem = extension ? Table_ProgMemExt : Table_ProgMem;
    const int records = extension ? int(Table_ProgsExt.size()) : int(Table_Progs.size());
    if (!FCurrDevice || !FBackend->IsOpen()) {
        // Used only to build the no-device text; Write is not reached without an open device.
        WriteReport({}, &error);
    } else if (FBootloaderMode || RequestPending()) {
        error = Str(S::DevErrBusy);
    } else if (ProgIdx < 0 || ProgIdx >= kMaxTableEntries || ProgIdx >= int(mem.size()) ||
               ProgIdx >= records) {
        error = Str(S::DevErrTableIndexInvalid);
    }
    if (error.isEmpty()) return true;
    // A refused start leaves any pending request alone.
    emit OnError(error);
    return false;
}

bool THID_VelquinController::SetTable_ProgInfo(int ProgIdx) {
    if (!CheckWriteStart(ProgIdx, false)) return false;
    // The write state starts fresh for this slot, so a later interruption reports this slot.
    FSlotWrite = TSlotWriteState{ProgIdx, false, false};
    return StartRecordWrite(ProgIdx, false);
}

bool THID_VelquinController::SetTable_ProgInfoExt(int ProgIdx) {
    if (!CheckWriteStart(ProgIdx, true)) return false;
    // The program record is written right after, from the same index: check it now so
    // that the pair never stops half-way for a reason known beforehand.
    if (ProgIdx >= int(Table_ProgMem.size()) || ProgIdx >= int(Table_Progs.size())) {
        emit OnError(Str(S::DevErrTableIndexInvalid));
        return false;
    }
    FSlotWrite = TSlotWriteState{ProgIdx, false, false};
    return StartRecordWrite(ProgIdx, true);
}

bool THID_VelquinController::WriteProgramSlot(int ProgIdx) {
    // With an extension table the extension record goes first and the program record follows on
    // its own.
    return HasExtensionTable() ? SetTable_ProgInfoExt(ProgIdx) : SetTable_ProgInfo(ProgIdx);
}

bool THID_VelquinController::StartRecordWrite(int ProgIdx, bool extension) {
    const auto& mem = extension ? Table_ProgMemExt : Table_ProgMem;
    const int records = extension ? int(Table_ProgsExt.size()) : int(Table_Progs.size());
    if (ProgIdx < 0 || ProgIdx >= int(mem.size()) || ProgIdx >= records) {
        FailRequest(Str(S::DevErrTableIndexInvalid));
        return false;
    }
    FRequestStatus.Request = extension ? REQ_EXTENSION_WRITE : REQ_PROGRAM_WRITE;
    FRequestStatus.LastPage = false;
    // Page holds the slot for the whole write, and FilledIdx starts at 48, the record bytes
    // carried by the first frame.
    FRequestStatus.Page = ProgIdx;
    const uint8_t* rec =
        extension ? Table_ProgsExt[size_t(ProgIdx)].data() : Table_Progs[size_t(ProgIdx)].data();
    const size_t size = extension ? TAPP_ExtProgram_Control::kSize : TAPP_Program_Control::kSize;
    FRequestStatus.FilledIdx = kFirstWriteFrameBytes;
    return SendMsg(BuildFirstWriteFrame(mem[size_t(ProgIdx)], rec, size));
}

bool THID_VelquinController::SendNextRecordFrame() {
    const bool extension = FRequestStatus.Request == REQ_EXTENSION_WRITE;
    const int page = FRequestStatus.Page;
    const int records = extension ? int(Table_ProgsExt.size()) : int(Table_Progs.size());
    if (page < 0 || page >= records) {
        FailRequest(Str(S::DevErrTableIndexInvalid));
        return false;
    }
    const uint8_t* rec =
        extension ? Table_ProgsExt[size_t(page)].data() : Table_Progs[size_t(page)].data();
    const int size = int(extension ? TAPP_ExtProgram_Control::kSize : TAPP_Program_Control::kSize);
    // The clamp keeps the frame inside the record whatever FilledIdx holds.
    const int filled = std::clamp(FRequestStatus.FilledIdx, 0, size);
    const int n = std::min(kMsgPayloadSize, size - filled);
    // Example: a 1904-byte extension record is sent as 48 bytes, 33 frames of 56 and a last frame
    // of 8 bytes (L 12).
    const bool last = filled + n >= size;
    FRequestStatus.FilledIdx = filled + n;
    return SendMsg(BuildNextWriteFrame(rec + filled, size_t(n), last));
}

void THID_VelquinController::HandleWriteAck() {
    const bool extension = FRequestStatus.Request == REQ_EXTENSION_WRITE;
    const int size = int(extension ? TAPP_ExtProgram_Control::kSize : TAPP_Program_Control::kSize);
    // Every acknowledgement of an unfinished record arms the next frame and reports progress.
    // Example: 104 of 3776 bytes gives 3 %.
    if (FRequestStatus.FilledIdx < size) {
        NextPageTimer->SetEnabled(true);
        emit OnProgress(PercentRounded(FRequestStatus.FilledIdx, size));
        return;
    }
    if (extension) {
        FSlotWrite.ExtensionWritten = true;
        // From here until its program record is whole the slot holds a mixture; a device that
        // stores frames as they come shows no sign of it if the write is cut now.
        MarkSlotCut(FRequestStatus.Page, true);
        FRequestStatus.Request = REQ_EXTENSION_WRITTEN;
        NextPageTimer->SetEnabled(true);
        return;
    }
    FSlotWrite.Finished = true;
    FRequestStatus.Request = REQ_IDLE;
    // The program record is whole again, so the slot's cut mark and its file entry are removed.
    MarkSlotCut(FRequestStatus.Page, false);
    emit OnProgramSent();
}

// ---- Tables ------------------------------------------------------------------------------

bool THID_VelquinController::SourceIsIntern(const QString& SrcName, bool& found) const {
    // Names are compared without regard to case. found is set by any match, and the result is true
    // if any matching entry is internal.
    found = false;
    bool intern = false;
    for (const TFileNameInfo& f : Table_FNames) {
        if (f.ShortName().compare(SrcName, Qt::CaseInsensitive) != 0) continue;
        found = true;
        if (f.Location == FLOC_INTERN) intern = true;
    }
    return intern;
}

namespace {
bool DayUsed(uint16_t firstSessionSize) {
    // Size 0 is unused and 0xFFFF unprogrammed; both end the day count.
    return firstSessionSize != 0 && firstSessionSize != 0xFFFF;
}

template <typename R>
int LeadingUsedDays(const R& rec) {
    int days = 0;
    for (int d = R::kFirstDay; d <= R::kLastDay; ++d) {
        // Counting stops at the first unused day, so a later used day is not counted.
        if (!DayUsed(rec.Session(d, 1).RecSize())) break;
        ++days;
    }
    return days;
}

template <typename R>
int LeadingSessions(const R& rec, int day) {
    int c = 0;
    while (c < kSessionsPerDay && rec.Session(day, c + 1).RecSize() != 0) ++c;
    return c;
}
}  // namespace

int THID_VelquinController::GetProgramDayCount(int Index) const {
    if (Index < 0 || Index >= int(Table_Progs.size())) return 0;
    int days = LeadingUsedDays(Table_Progs[size_t(Index)]);
    // Extension days are added when an extension record exists for the slot.
    if (!Table_ProgsExt.empty() && Index < int(Table_ProgsExt.size()))
        days += LeadingUsedDays(Table_ProgsExt[size_t(Index)]);
    return days;
}

bool THID_VelquinController::ProgramIncomplete(int Index) const {
    // Without both records for the slot the slot is never reported incomplete.
    if (Index < 0 || Index >= int(Table_Progs.size()) || Index >= int(Table_ProgsExt.size()))
        return false;
    const uint32_t main = Table_Progs[size_t(Index)].ProgramID();
    const uint32_t ext = Table_ProgsExt[size_t(Index)].ProgramID();
    // Two programmed records with different program IDs are taken as a mixed slot.
    if (main != kEmptyProgramID && ext != kEmptyProgramID && main != ext) return true;
    // A program record cut part-way on a device that stores each frame as it arrives carries
    // the new program's head before the old one's days: only the write's own record tells.
    const auto cut = FCutSlots.find(FConnectedDeviceID);
    return cut != FCutSlots.end() && cut->second.contains(Index);
}

QString THID_VelquinController::CutSlotsFileName(const QString& deviceID) {
    // Slashes and backslashes become '_', so the ID forms a single file name in the working
    // folder, for example "A/B" gives "A_B.incomplete".
    QString name = deviceID;
    name.replace(u'\\', u'_');
    name.replace(u'/', u'_');
    return name + QStringLiteral(".incomplete");
}

void THID_VelquinController::LoadCutSlots() {
    if (FWorkingDir.isEmpty() || FConnectedDeviceID.isEmpty()) return;
    QSet<int>& held = FCutSlots[FConnectedDeviceID];
    // The file replaces what was held in memory for this device; a missing or unreadable file
    // leaves the set empty.
    held.clear();
    const TFileContent file =
        ReadRegularFile(QDir(FWorkingDir).filePath(CutSlotsFileName(FConnectedDeviceID)), 4096);
    if (!file.Ok()) return;
    for (const QByteArray& line : file.Data.split('\n')) {
        bool ok = false;
        const int slot = line.trimmed().toInt(&ok);
        // Lines that are not numbers, or fall outside 0 to kMaxTableEntries − 1, are skipped.
        if (ok && slot >= 0 && slot < kMaxTableEntries) held.insert(slot);
    }
}

void THID_VelquinController::MarkSlotCut(int slot, bool cut) {
    if (FConnectedDeviceID.isEmpty()) return;
    QSet<int>& held = FCutSlots[FConnectedDeviceID];
    // No change means no file write.
    if (held.contains(slot) == cut) return;
    if (cut)
        held.insert(slot);
    else
        held.remove(slot);
    // Kept beside the device content file, so that a later run (or the command line) still
    // shows the slot as incomplete until it is written whole again.
    if (FWorkingDir.isEmpty()) return;
    const QString path = QDir(FWorkingDir).filePath(CutSlotsFileName(FConnectedDeviceID));
    if (held.isEmpty()) {
        // An empty set removes the file, but only where MayReplace allows it.
        if (MayReplace(path)) QFile::remove(path);
        return;
    }
    // Sorted, one number per line, which is the form LoadCutSlots reads.
    QList<int> sorted(held.begin(), held.end());
    std::sort(sorted.begin(), sorted.end());
    QByteArray bytes;
    for (int s : sorted) bytes += QByteArray::number(s) + '\n';
    if (WriteFileAtomically(path, bytes) != TWriteResult::Ok)
        emit OnError(StrF(S::DevErrContentFileWrite, {path}));
}

int THID_VelquinController::GetProgramSessionCount(int ProgIdx, int Day) const {
    if (ProgIdx < 0 || ProgIdx >= int(Table_Progs.size())) return 0;
    // Day is zero-based: 0-14 map to program days 1-15 and 15-22 to extension days 16-23.
    if (Day < 0 || Day > TAPP_ExtProgram_Control::kLastDay - 1) return 0;
    int c = 0;
    if (Day < TAPP_Program_Control::kLastDay)
        c = LeadingSessions(Table_Progs[size_t(ProgIdx)], Day + 1);
    else if (ProgIdx < int(Table_ProgsExt.size()))
        c = LeadingSessions(Table_ProgsExt[size_t(ProgIdx)], Day + 1);
    // The leading session count plus one, at most 4: for example 2 sessions give 3, 0 gives 1 and
    // 4 gives 4.
    return c < kSessionsPerDay ? c + 1 : kSessionsPerDay;
}

// ---- Content files -----------------------------------------------------------------------

void THID_VelquinController::SetContentFiles(const QString& workingDir, bool checkContentFile,
                                             TMessageBoxes* boxes) {
    FWorkingDir = workingDir;
    FCheckContentFile = checkContentFile;
    FBoxes = boxes;
}

QString THID_VelquinController::DeviceContentFileName(const QString& deviceID) {
    QString name = deviceID;
    name.replace(u'\\', u'_');
    name.replace(u'/', u'_');
    return name + QStringLiteral(".txt");
}

std::optional<bool> THID_VelquinController::ContentMatches(const QStringList& internalNames,
                                                           const QString& contentFile) {
    // Returns nullopt when the file cannot be opened or read, so an unreadable file is told apart
    // from a differing one.
    QFile file(contentFile);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QSet<QString> lines;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        lines.insert(FromAnsi(line).toLower());
    }
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    QSet<QString> names;
    for (const QString& n : internalNames) names.insert(n.toLower());
    // The names are compared as lower-case sets, so order, case, duplicates and empty lines do not
    // matter.
    return names == lines;
}

void THID_VelquinController::StoreDeviceContent() {
    QStringList internalNames, externalNames;
    for (const TFileNameInfo& f : Table_FNames) {
        if (f.Location == FLOC_INTERN) internalNames << f.ShortName();
        if (f.Location == FLOC_EXTERN) externalNames << f.ShortName();
    }
    // The working folder is given by the owner; without one there is no place to keep
    // the content file, and none is guessed.
    if (FWorkingDir.isEmpty()) return;
    const QDir dir(FWorkingDir);
    const QString path = dir.filePath(DeviceContentFileName(FConnectedDeviceID));
    QByteArray bytes;
    // The device content file lists the external names, one per CRLF line.
    for (const QString& n : externalNames) bytes += ToAnsi(n) + "\r\n";
    // Written as a whole or not at all: the source lists read this file.
    QSaveFile out(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        emit OnError(StrF(S::DevErrContentFileWrite, {path}));

    // The internal names are checked against Content.txt only when asked for and when message
    // boxes are set.
    if (!FCheckContentFile || !FBoxes) return;
    const QString contentTxt = dir.filePath(QStringLiteral("Content.txt"));
    const std::optional<bool> match = ContentMatches(internalNames, contentTxt);
    if (!match)
        FBoxes->Information(StrF(S::DevContentFileUnreadable, {contentTxt}));
    else if (!*match)
        FBoxes->Information(Str(S::DevContentDifferences));
}

// ---- Bootloader mode ---------------------------------------------------------------------

/// What the bootloader sender writes through: the link's bound device.
class THID_VelquinController::TSenderLink final : public IBootloaderTransport {
public:
    explicit TSenderLink(THID_VelquinController& link) : FLink(link) {}
    bool DeviceBound() const override { return FLink.FCurrDevice.has_value(); }
    // reportError lets the sender choose whether a failed write is reported through OnError.
    bool WriteBootloaderReport(const QByteArray& report, bool reportError) override {
        QString error;
        if (FLink.WriteReport(report, &error)) return true;
        if (reportError) emit FLink.OnError(error);
        return false;
    }

private:
    THID_VelquinController& FLink;
};

void THID_VelquinController::MakeSender(THexFile& hexFile) {
    // The sender drives the link's own timer; its ticks reach the sender through the
    // link's handler, which routes them by mode.
    FSender = std::make_unique<TBootloaderSender>(hexFile, *NextPageTimer, *FSenderLink);
    FSender->OnBLNoResponse = [this](TBootloaderCmds cmd) { emit OnBLNoResponse(cmd); };
    FSender->OnBLOKResponse = [this](TBootloaderCmds cmd, const QByteArray& data) {
        emit OnBLOKResponse(cmd, data);
    };
    FSender->OnProgress = [this](int percent) { emit OnProgress(percent); };
    FSender->OnError = [this](const QString& text) { emit OnError(text); };
}

void THID_VelquinController::SetHexFile(THexFile* hexFile) {
    // Without a hex file the sender works on FNoHexFile.
    MakeSender(hexFile ? *hexFile : FNoHexFile);
}

uint16_t THID_VelquinController::CalculateCrc(const uint8_t* data, size_t len, uint16_t iniValue) {
    // Forwards to the free CRC function of the same name.
    return velquin::CalculateCrc(data, len, iniValue);
}

void THID_VelquinController::SetBootloaderMode(bool Value) {
    if (Value == FBootloaderMode) return;
    FBootloaderMode = Value;
    // Either way no bootloader command is pending any more.
    FSender->EnterBootloaderMode();
    if (Value) return;
    // Leaving the mode gives the timer back to the table engine, which restarts initialisation on
    // a connected device and otherwise stays idle.
    NextPageTimer->SetEnabled(false);
    if (FDevConnected)
        StartDeviceInit();
    else
        ResetRequest();
}

bool THID_VelquinController::SendBootloaderCommand(TBootloaderCmds cmd, uint16_t Retries,
                                                   uint16_t DelayInMs, bool CheckAllSent) {
    // CheckAllSent has no effect.
    Q_UNUSED(CheckAllSent);
    // Outside bootloader mode the timer runs the table requests: nothing would send it.
    if (!FBootloaderMode) return false;
    return FSender->SendBootloaderCommand(cmd, Retries, DelayInMs);
}

}  // namespace velquin
