#pragma once
// The device link: finds the listening device among the HID devices, binds it, and runs the
// request engine of the normal protocol over 64-byte reports (identification tables, file
// lists, program tables, record writes). In bootloader mode it carries the framed commands
// of the firmware update instead, with their resends.
//
// Everything runs on the owner's thread: report handlers, device changes, the pacing timer
// and every write. The link never throws; failures are texts raised through OnError, and
// the failed request is abandoned.
//
// Usage: construct it with a backend (CreateHidBackend) and a timing (default: real timer,
// local clock), connect its signals, set IgnoreHIDDevice and the content-file settings, then
// Start(), which binds a device present now.

#include <QObject>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "BootloaderProtocol.h"
#include "BootloaderSender.h"
#include "HID_Msg.h"
#include "HidBackend.h"
#include "LinkTiming.h"

namespace velquin {

class TMessageBoxes;

enum TVelquinStatus : int {
    TS_None = 0,
    TS_Disconnected = 1,
    TS_Connected = 2,
    TS_InitDone = 3,
    TS_Bootloader = 4,
};

/// How far the write of one slot's records has come. A slot of a device with an extension
/// table is written as a pair, extension record first: between the two the device holds
/// the new program's days 16-23 beside the old program's record.
struct TSlotWriteState {
    int Slot = -1;                  ///< slot of the last write started; -1 none yet
    bool ExtensionWritten = false;  ///< the extension record of the pair is on the device
    bool Finished = false;          ///< the program record, the slot's last, is too
    /// The slot holds the new extension record but not the new program record: it is
    /// incomplete until it is written (or deleted) again.
    bool SlotIncomplete() const { return Slot >= 0 && ExtensionWritten && !Finished; }
};

/// `TRequestInfo`: the pending table request.
struct TRequestInfo {
    uint8_t Request = REQ_IDLE;  ///< TRequestCode; 0 = idle
    bool LastPage = true;        ///< the last received frame carried the last-frame flag
    int Page = 0;                ///< table entry being read or written (0-255)
    int32_t FilledIdx = -1;      ///< record bytes transferred so far; -1 = none yet
};

class THID_VelquinController : public QObject {
    Q_OBJECT
public:
    /// Pacing of the request engine.
    static constexpr int kStepIntervalMs = 10;
    static constexpr int kInitDelayMs = 2000;
    /// How long the identification's first request may go unanswered before the link asks
    /// whether the device waits in its bootloader.
    static constexpr int kBootloaderCheckDelayMs = 3000;
    /// Table entries the engine can address (Page is one byte on the wire).
    static constexpr int kMaxTableEntries = 256;

    explicit THID_VelquinController(std::unique_ptr<HidBackend> backend, TLinkTiming timing = {},
                                    QObject* parent = nullptr);
    ~THID_VelquinController() override;

    /// Attaches the device-change handler and runs it once: a device present now is bound
    /// and its identification starts (TS_Connected, then TS_InitDone 2 s later and the
    /// reads). Call after connecting the signals.
    void Start();

    // ---- Device ------------------------------------------------------------------------
    /// Enumerates again and binds the first matching device, without identification and
    /// without an event (the firmware update's reconnection).
    void Reopen();
    bool DevConnected() const { return FDevConnected; }
    const std::optional<THidDeviceInfo>& CurrDevice() const { return FCurrDevice; }
    bool IgnoreHIDDevice() const { return FIgnoreHIDDevice; }
    void SetIgnoreHIDDevice(bool value) { FIgnoreHIDDevice = value; }

    /// Empty when no device is bound, else the product string (or "Device VID=… PID=…") and
    /// "ID=<device ID>" or "Device-ID not found!".
    QString GetConnectedDeviceName() const;
    QString ConnectedDeviceName() const { return GetConnectedDeviceName(); }
    const QString& ConnectedDeviceID() const { return FConnectedDeviceID; }
    const QString& ConnectedDeviceUID_Flash() const { return FConnectedDeviceUID_Flash; }
    const QString& ConnectedDeviceUID_FPGA() const { return FConnectedDeviceUID_FPGA; }
    const TFirmware& ConnectedDeviceFirmware() const { return FConnectedDeviceFirmware; }
    int32_t ConnectedDeviceHWVersion() const { return FConnectedDeviceHWVersion; }
    /// Display names and devices seen at the last enumeration.
    const std::vector<std::pair<QString, THidDeviceInfo>>& HIDDevList() const {
        return FHIDDevList;
    }

    // ---- Request engine ----------------------------------------------------------------
    /// Starts reading the program table (and the extension table); OnProgramsReceived at the
    /// end. Nothing when no device is bound, in bootloader mode or while a request is
    /// pending.
    void GetProgramTable();
    /// Writes program record Table_Progs[ProgIdx] to slot ProgIdx, frame by frame, one frame
    /// per acknowledgement; OnProgress during the write, OnProgramSent at the end. False when
    /// the first frame could not be written or the write cannot start (no device, another
    /// request pending, index outside the memory table) — then OnError says why.
    bool SetTable_ProgInfo(int ProgIdx);
    /// Writes extension record Table_ProgsExt[ProgIdx] and then program record
    /// Table_Progs[ProgIdx] (the record pair of one slot); OnProgramSent after the second.
    bool SetTable_ProgInfoExt(int ProgIdx);
    /// Writes the records of one slot the way the device holds them: the pair when the
    /// device has an extension table, else the program record alone.
    bool WriteProgramSlot(int ProgIdx);
    /// Gives up the request under way without an error (the user cancelled a write the
    /// device stopped answering); the link is idle afterwards.
    void CancelRequest();
    const TRequestInfo& RequestStatus() const { return FRequestStatus; }
    bool RequestPending() const { return FRequestStatus.Request != REQ_IDLE; }
    /// A record write (or the pair of one slot) is under way.
    bool WriteRunning() const;
    /// The last slot write started since the link was created, and how far it came.
    const TSlotWriteState& LastSlotWrite() const { return FSlotWrite; }
    /// The device announced an extension table (days 16-23).
    bool HasExtensionTable() const { return !Table_ProgMemExt.empty(); }

    // ---- Tables: public, the main window and the transfer read and fill them ----------
    std::vector<TMemory_Get_Ctr> Table_SerNrMem;
    std::vector<TSerNrBuffer> Table_SerNr;
    std::vector<TFileNameInfo> Table_FNames;
    std::vector<TAPP_Program_Control> Table_Progs;
    std::vector<TMemory_Get_Ctr> Table_ProgMem;
    std::vector<TAPP_ExtProgram_Control> Table_ProgsExt;
    std::vector<TMemory_Get_Ctr> Table_ProgMemExt;

    /// Looks SrcName up among the device's short file names, ignoring case. `found`: in
    /// either list; result: on the internal storage.
    bool SourceIsIntern(const QString& SrcName, bool& found) const;
    /// Leading used days of slot Index (program record, plus extension record when the
    /// device has an extension table); 0 for an index outside Table_Progs.
    int GetProgramDayCount(int Index) const;
    int DayCount(int Index) const { return GetProgramDayCount(Index); }
    /// Used sessions of day `Day` (0-22) plus the first free one, at most 4; 0 for an index
    /// outside Table_Progs or a day outside 0-22.
    int GetProgramSessionCount(int ProgIdx, int Day) const;
    int SessCount(int ProgIdx, int Day) const { return GetProgramSessionCount(ProgIdx, Day); }
    /// Slot Index holds records of two programs: its program and extension records each
    /// carry a program ID (not the empty mark) and they differ. A write cut between the
    /// pair's two records leaves it so; the device would play a mixture of both. So does a
    /// program record cut part-way after its extension record on a device that stores frames
    /// as they arrive: such a slot is remembered per device (the file CutSlotsFileName in
    /// the working folder) from its extension record's last acknowledgement until its program
    /// record is written whole.
    bool ProgramIncomplete(int Index) const;
    /// "<device ID>.incomplete": the slots of a device whose pair write was cut.
    static QString CutSlotsFileName(const QString& deviceID);
    /// The bound device left the identification unanswered and answered as a bootloader
    /// (reported with TS_Bootloader): it waits for a firmware update to finish.
    bool DeviceInBootloader() const { return FDeviceInBootloader; }

    // ---- Content files -----------------------------------------------------------------
    /// Where the per-device content file is written and "Content.txt" is read, whether the
    /// internal content is compared with "Content.txt" (the command-line switch), and where
    /// the comparison shows its box. Set before Start(); without a working folder no
    /// content file is written.
    void SetContentFiles(const QString& workingDir, bool checkContentFile, TMessageBoxes* boxes);
    /// Writes the external file list to the device content file and, when enabled, compares
    /// the internal list with "Content.txt". Run when both file lists have been read.
    void StoreDeviceContent();
    /// Bare name of the content file of a device: the ID with "\" and "/" as "_", ".txt".
    static QString DeviceContentFileName(const QString& deviceID);
    /// Every internal name is a line of the file and every non-blank line an internal name,
    /// letter case ignored. nullopt when the file cannot be read.
    static std::optional<bool> ContentMatches(const QStringList& internalNames,
                                              const QString& contentFile);

    // ---- Bootloader mode ---------------------------------------------------------------
    // The framed commands, their resends and the decoding of the answers are the firmware
    // library's TBootloaderSender; the link gives it its timer and its bound device.
    bool BootloaderMode() const { return FBootloaderMode; }
    void SetBootloaderMode(bool Value);
    /// The firmware file whose records BLCMD_PROGRAM_FLASH sends and whose image
    /// BLCMD_READ_CRC names. Owned by the application; null: none (programming and CRC
    /// commands then have nothing to send).
    void SetHexFile(THexFile* hexFile);
    /// Prepares a framed command; the timer sends it: first on the next tick, then again
    /// after each DelayInMs without an answer until Retries transmissions are used, and then
    /// OnBLNoResponse. False when there is nothing to send (BLCMD_NONE, no firmware record
    /// left, no firmware image, not in bootloader mode).
    bool SendBootloaderCommand(TBootloaderCmds cmd, uint16_t Retries, uint16_t DelayInMs,
                               bool CheckAllSent = true);
    TBootloaderCmds LastBootloaderCmd() const { return FSender->LastBootloaderCmd(); }
    /// The framed command waiting to be (re)sent.
    QByteArray BootloaderSndData() const { return FSender->BootloaderSndData(); }
    int BootloaderSndRetries() const { return FSender->BootloaderSndRetries(); }
    static uint16_t CalculateCrc(const uint8_t* data, size_t len, uint16_t iniValue);

signals:
    void OnStatusChanged(velquin::TVelquinStatus Status);
    void OnProgramsReceived();
    void OnProgramSent();
    void OnError(const QString& ErrStr);
    void OnProgress(int Percent);
    /// A record write ended without OnProgramSent: the device was removed (raised before
    /// OnStatusChanged(TS_Disconnected)), a frame could not be written or its
    /// acknowledgement was damaged (raised after OnError). SlotIncomplete: the extension
    /// record of the slot was written and its program record not (LastSlotWrite()).
    void OnWriteInterrupted(int ProgIdx, bool SlotIncomplete);
    void OnBLNoResponse(velquin::TBootloaderCmds Cmd);
    /// Data: the answer's bytes with its two CRC bytes; Size is Data.size().
    void OnBLOKResponse(velquin::TBootloaderCmds Cmd, const QByteArray& Data);

private:
    // Device discovery.
    void DeviceChanged();
    void DeviceRemoved();
    void ClearDeviceList();
    bool FindAndBind();
    QString BuildDeviceName(const THidDeviceInfo& dev) const;
    void ClearTables();

    // Request engine.
    void StartDeviceInit();
    void ResetRequest();
    void NextPageTimerTimer();
    void DeviceData(const QByteArray& report);
    bool WriteReport(const QByteArray& report65, QString* errorText);
    bool SendMsg(const THidMessage& msg);
    void FailRequest(const QString& text);
    bool SendTableEntryRequest(const std::vector<TMemory_Get_Ctr>& memTable);
    void RequestNextPage(uint8_t subCmd);
    void HandleMemTable(const THidMessage& msg);
    void HandleNoExtension();
    void HandleSerialEntry(const THidMessage& msg);
    void HandleProgramFrame(const THidMessage& msg, bool extension);
    void HandleFileList(const THidMessage& msg);
    void HandleWriteAck();
    bool StartRecordWrite(int ProgIdx, bool extension);
    bool SendNextRecordFrame();
    void DeriveIdentity();
    bool CheckWriteStart(int ProgIdx, bool extension);

    // Bootloader.
    class TSenderLink;
    void MakeSender(THexFile& hexFile);

    std::unique_ptr<HidBackend> FBackend;
    std::unique_ptr<ITimerSource> NextPageTimer;
    TLinkClock FClock;

    bool FStarted = false;
    bool FDevConnected = false;
    std::optional<THidDeviceInfo> FCurrDevice;
    std::vector<std::pair<QString, THidDeviceInfo>> FHIDDevList;
    bool FIgnoreHIDDevice = false;

    QString FConnectedDeviceID;
    QString FConnectedDeviceUID_Flash;
    QString FConnectedDeviceUID_FPGA;
    TFirmware FConnectedDeviceFirmware;
    int32_t FConnectedDeviceHWVersion = 0;

    TRequestInfo FRequestStatus;
    TSlotWriteState FSlotWrite;

    QString FWorkingDir;
    bool FCheckContentFile = false;
    TMessageBoxes* FBoxes = nullptr;

    // Bootloader mode.
    bool FBootloaderMode = false;
    // The identification's check for a device waiting in its bootloader.
    void SendBootloaderCheck();
    // Slots whose record pair write was cut, per device ID.
    void LoadCutSlots();
    void MarkSlotCut(int slot, bool cut);
    std::map<QString, QSet<int>> FCutSlots;
    bool FIdentifyUnanswered = false;  ///< the first identification request is unanswered
    bool FBootloaderCheckSent = false;
    bool FDeviceInBootloader = false;
    std::unique_ptr<TSenderLink> FSenderLink;  // the link's device for the sender
    THexFile FNoHexFile;                       // stands in while no firmware file is set
    std::unique_ptr<TBootloaderSender> FSender;
};

}  // namespace velquin
