#pragma once
// TDeviceSimulator: the Velquin device as the program's device link relies on it.
//
// Application mode answers the table protocol: memory tables of the serial tables (tag 3),
// the program table (tag 1) and the extension table (tag 5), their entries frame by frame,
// the internal and external file lists, and record writes, each frame acknowledged and the
// record stored at the slot its memory-table entry names once its last frame has arrived.
// One answer per request and nothing unasked; a request that names no table of the device
// gets sub-command 1; a malformed or mis-summed request gets nothing.
//
// The bootloader's information command sent to the application goes unanswered and makes
// the device leave the bus and come back in bootloader mode. There it answers the framed
// commands: information, erase, programming of firmware records into its flash image, CRC
// of a range; the start-application command is not answered and brings the device back in
// application mode.
//
// Fault knobs make it misbehave on purpose (see HandleControl for their text form); latency
// knobs make it take its time (an answer given later, an erase that lasts). Erasing the
// application keeps the device in its bootloader, across restarts and replugs, until new
// firmware has been programmed and started.
//
// The device's own time (restarts, late answers) runs on a scheduler: single-shot timers
// of the event loop unless a test gives one that runs on its virtual clock.
//
// Everything runs on the owner's thread. HandleOutputReport() returns the answers instead
// of sending them, so the socket server can send the write's acknowledgement first and the
// in-process backend can deliver them later; presence changes are signalled through a
// queued PresenceChanged(), never from inside HandleOutputReport().

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BootloaderProtocol.h"
#include "HID_Msg.h"
#include "SimState.h"

namespace velquin::devsim {

enum class TSimMode { SM_Application, SM_Bootloader };

/// The requests a device answers, as the fault knobs name them. The link's request codes
/// (1-7, 9-11) name the same requests.
enum class TSimRequest : int {
    SR_None = 0,
    SR_SerialMemTable,
    SR_SerialTable,
    SR_ProgramMemTable,
    SR_ProgramTable,
    SR_ProgramWrite,
    SR_InternalFiles,
    SR_ExternalFiles,
    SR_ExtensionTable,
    SR_ExtensionWrite,
    SR_ExtensionMemTable,
    SR_BootInfo,
    SR_Erase,
    SR_ProgramFlash,
    SR_ReadCrc,
    SR_Count
};

/// Name used by the control commands, e.g. "program-memtable".
QString SimRequestName(TSimRequest request);
/// Accepts a name of SimRequestName or the link's request code ("11").
std::optional<TSimRequest> SimRequestFromName(const QString& name);

struct TSimWriteResult {
    /// The output report was taken (false: unplugged, refused, or not 65 bytes).
    bool Written = false;
    /// 64-byte input reports, in order.
    std::vector<QByteArray> Answers;
    /// Not 0: the device takes its time; the answers come later through AnswersReady with
    /// this ticket (Answers is then empty).
    int Ticket = 0;
};

/// Runs `fn` once, `ms` milliseconds of the device's time from now.
using TSimScheduler = std::function<void(int ms, std::function<void()> fn)>;

struct TSimCounters {
    int FramesReceived = 0;
    int AnswersSent = 0;
    int Ignored = 0;        ///< frames taken but not understood, or silenced
    int RecordsStored = 0;  ///< complete record writes
    int WritesRefused = 0;  ///< output reports refused (unplugged or fault)
};

class TDeviceSimulator : public QObject {
    Q_OBJECT
public:
    /// `state` is taken as it stands (ValidateSimState() must accept it). The device starts
    /// plugged in, in application mode.
    explicit TDeviceSimulator(TSimDeviceState state, QObject* parent = nullptr);
    ~TDeviceSimulator() override;

    /// Opens `path` when it exists, else creates it with a new state of `slotCount` slots.
    /// A state file that exists but is not sound is an error and is left as it is.
    static std::unique_ptr<TDeviceSimulator> OpenStateFile(const QString& path, int slotCount,
                                                           bool extension, int recordSize,
                                                           QString* error);
    /// Every change of the kept state (record writes, control commands) is saved here;
    /// empty (the default): kept in memory only.
    void SetStateFile(const QString& path) { FStateFile = path; }
    const QString& StateFile() const { return FStateFile; }
    /// Text of the last failed save; empty after a successful one.
    const QString& LastSaveError() const { return FLastSaveError; }

    // ---- identity and presence ----
    uint16_t VendorID() const { return kVelquinVendorID; }
    uint16_t ProductID() const { return kVelquinProductID; }
    QString ProductString() const { return FState.ProductString; }
    bool HasDriver() const { return FHasDriver; }
    bool IsPlugged() const { return FPlugged; }
    TSimMode Mode() const { return FMode; }
    /// Counts every arrival; a backend that opened the device before a departure knows its
    /// handle is stale when this has changed.
    int PlugGeneration() const { return FPlugGeneration; }

    void Plug(TSimMode mode = TSimMode::SM_Application);
    void Unplug();
    /// Leaves the bus and comes back in `mode` after the restart delays, as the device does
    /// when it switches between application and bootloader.
    void Restart(TSimMode mode);
    /// Milliseconds from the restart's cause until the device leaves the bus, and from then
    /// until it is back (defaults 300 and 1000: the link's second information command still
    /// reaches the application, and the device is back well before the link's reconnection
    /// attempt 5 s later).
    void SetRestartDelays(int leaveMs, int rejoinMs);
    /// The device's clock for restarts and late answers; null: the event loop's timers.
    /// Steps already scheduled keep the scheduler they were given.
    void SetScheduler(TSimScheduler scheduler) { FScheduler = std::move(scheduler); }

    // ---- traffic ----
    /// One output report (report ID 0 + 64 bytes). Never throws, never reads out of bounds.
    TSimWriteResult HandleOutputReport(const QByteArray& report65);
    /// One control command (the text of `velquin-devsim ctl`); the answer starts with "OK"
    /// or "ERROR:".
    QString HandleControl(const QString& command);

    // ---- fault knobs ----
    void SetSilenced(TSimRequest request, bool silenced);
    /// The next answer (to `request`, or to anything with SR_None) goes out with a wrong
    /// checksum (normal protocol) or a wrong CRC (bootloader).
    void CorruptNextChecksum(TSimRequest request = TSimRequest::SR_None);
    /// Answer the extension memory-table request with sub-command 1 although the device has
    /// an extension table.
    void SetExtensionAnswersSub1(bool on) { FExtensionSub1 = on; }
    /// Leave the bus right after the n-th further frame has been taken and answered; 0 off.
    void UnplugAfterFrames(int n) { FUnplugAfter = n > 0 ? n : 0; }
    /// Refuse every output report after `accepted` more have been taken; -1 off.
    void RefuseWritesAfter(int accepted) { FRefuseAfter = accepted; }
    /// Record storage that is not atomic: every frame of a record write goes into the slot
    /// as it arrives, so a write cut after k frames leaves the bytes received so far.
    void SetNonAtomicStorage(bool on) { FNonAtomic = on; }
    /// Answers to `request` come `ms` later; meanwhile the device is at work and takes
    /// reports without acting on them. 0 off.
    void SetAnswerDelay(TSimRequest request, int ms);
    /// How long an erase of the application takes (the answer comes after it); 0 default.
    void SetEraseTime(int ms) { FEraseMs = std::max(0, ms); }
    void ClearFaults();
    QString FaultsText() const;

    // ---- inspection (tests, control, dump) ----
    const TSimDeviceState& State() const { return FState; }
    /// Replaces the kept state (ValidateSimState() must accept it) and saves it.
    bool ReplaceState(TSimDeviceState state, QString* error);
    const TSimCounters& Counters() const { return FCounters; }
    /// The bootloader's flash image: kHexImageSize bytes, offset 0 = kHexImageBase; empty until
    /// the device has first been in bootloader mode.
    const std::vector<uint8_t>& FlashImage() const { return FFlash; }
    /// A late answer is being worked on.
    bool Busy() const { return FBusy; }

signals:
    /// Plugged, unplugged, restarted, or the identity (product string, driver) changed;
    /// `present` is the presence at the moment of the change (a departure followed at once
    /// by an arrival gives false, then true). Always queued: never emitted from inside
    /// HandleOutputReport() or HandleControl().
    void PresenceChanged(bool present);
    /// A change of the state could not be saved (text: why); the device keeps it in memory.
    void StateSaveFailed(const QString& error);
    /// Answers of a write whose result carried `ticket`, now that the device has them
    /// ready. Never emitted for a device that left the bus meanwhile.
    void AnswersReady(int ticket, const QList<QByteArray>& answers);

private:
    struct TReadTransfer {
        TSimRequest Request = TSimRequest::SR_None;
        uint8_t SubCommand = 0;
        QByteArray Key;                  // identifies a serial request that may be repeated
        std::vector<QByteArray> Frames;  // the whole answer, frame by frame
        size_t Next = 0;
        bool Pending() const { return Next < Frames.size(); }
    };
    struct TWriteTransfer {
        bool Active = false;
        TSimRequest Request = TSimRequest::SR_None;
        int Slot = 0;
        int Size = 0;  // bytes the device keeps of this record
        uint8_t Tag = 0;
        QByteArray Data;
    };
    enum class TEntryKind { EK_None, EK_Serial, EK_Program, EK_Extension };
    struct TEntryRef {
        TEntryKind Kind = TEntryKind::EK_None;
        int Index = 0;
    };

    void HandleApplication(const QByteArray& msg, std::vector<QByteArray>& answers);
    void HandleBootloader(const QByteArray& msg, std::vector<QByteArray>& answers);
    void HandleMemTableRequest(uint8_t tag, std::vector<QByteArray>& answers);
    void HandleEntryRequest(const QByteArray& entry, std::vector<QByteArray>& answers);
    void HandleFileListRequest(uint8_t tag, std::vector<QByteArray>& answers);
    void HandleNextFrame(uint8_t subCommand, std::vector<QByteArray>& answers);
    void HandleWriteFrame(const QByteArray& msg, int length, std::vector<QByteArray>& answers);
    void StartRead(TSimRequest request, uint8_t subCommand, const QByteArray& key,
                   std::vector<QByteArray> frames, std::vector<QByteArray>& answers);
    void SendNextReadFrame(std::vector<QByteArray>& answers);
    void StoreWrite();

    bool ProgramRecords(const QList<QByteArray>& records);
    void AnswerBootloader(TSimRequest request, const QByteArray& payload,
                          std::vector<QByteArray>& answers);

    /// Puts one answer out, unless its request is silenced; applies a pending corruption.
    void Answer(TSimRequest request, QByteArray msg, std::vector<QByteArray>& answers);
    bool Silenced(TSimRequest request) const;
    bool TakeCorruption(TSimRequest request);

    std::vector<QByteArray> MemoryTable(uint8_t tag) const;  // 10-byte entries
    TEntryRef FindEntry(const QByteArray& entry) const;

    void ResetTraffic();
    void SetPlugged(bool plugged, TSimMode mode);
    void NotifyPresence();
    void StartRestart(TSimMode mode);
    void OnLeaveTimer();
    void OnRejoinTimer();
    /// The mode a device comes back in: an erased application cannot run.
    TSimMode ArrivalMode(TSimMode wanted) const;
    void After(int ms, std::function<void()> fn);
    int AnswerDelay(TSimRequest request) const;
    void Save();

    QString ControlFault(const QStringList& words);
    QString ControlSet(const QStringList& words);
    QString ControlFile(const QStringList& words);
    QString ControlSlot(const QStringList& words);
    QString StatusText() const;

    TSimDeviceState FState;
    QString FStateFile;
    QString FLastSaveError;
    bool FPlugged = true;
    bool FHasDriver = true;
    int FPlugGeneration = 1;
    TSimMode FMode = TSimMode::SM_Application;
    TSimCounters FCounters;

    TReadTransfer FRead;
    TWriteTransfer FWrite;

    // restart between application and bootloader
    bool FRestartPending = false;
    TSimMode FRejoinMode = TSimMode::SM_Application;
    int FLeaveMs = 300;
    int FRejoinMs = 1000;
    // Counts restarts begun and cancelled: a scheduled step of an older one does nothing.
    int FRestartGeneration = 0;
    TSimScheduler FScheduler;

    // late answers
    TSimRequest FAnswerRequest = TSimRequest::SR_None;  // request of the answer being made
    bool FBusy = false;
    int FLastTicket = 0;
    // Counts departures: answers scheduled before one are never delivered.
    int FTrafficGeneration = 0;
    std::array<int, size_t(TSimRequest::SR_Count)> FDelayMs{};
    int FEraseMs = 0;

    // bootloader
    TBootloaderFrameAssembler FAssembler;
    std::vector<uint8_t> FFlash;
    uint32_t FSegmentBase = 0;
    uint32_t FLinearBase = 0;
    bool FFlashProgrammed = false;

    // faults
    std::array<bool, size_t(TSimRequest::SR_Count)> FSilenced{};
    std::optional<TSimRequest> FCorruptNext;
    bool FExtensionSub1 = false;
    int FUnplugAfter = 0;
    int FRefuseAfter = -1;
    bool FNonAtomic = false;
};

}  // namespace velquin::devsim
