/*
 * Simulates the device at the level of 64-byte HID reports. HandleOutputReport takes each 65-byte
 * output report and, depending on the mode, answers either the normal table protocol (memory
 * tables, table data, file lists, record writes) or the bootloader's framed commands (information,
 * erase, program, CRC, jump). A multi-frame read waits in FRead and moves on at each continuation
 * request; a record write collects in FWrite until its last frame. Device data lives in a
 * TSimDeviceState that is saved to the state file after each change. Plugging, unplugging and
 * restarts go through SetPlugged and generation counters, so that timers and delayed answers
 * started before a departure do nothing afterwards. Fault knobs and a text control interface
 * (HandleControl) change the behaviour for tests.
 */
#include "DeviceSimulator.h"

#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <algorithm>

#include "Ansi.h"
#include "Crc16.h"
#include "HID_Msg.h"
#include "HexFormat_u.h"

namespace velquin::devsim {
namespace {

// Normal protocol (HID_Msg.h): byte 0 command, byte 1 sub-command, byte 2 last flag +
// length, byte 3 checksum, bytes 4-7 a tag header or the start of a memory-table entry,
// payload from 8.
constexpr int kEntriesPerFrame = kMsgPayloadSize / int(TMemory_Get_Ctr::kSize);

// Where the device keeps its entries: any distinct addresses do, the link echoes them back.
constexpr uint32_t kSerialBase = 0x00010000;
// The strides only keep the entries of one table apart. Serial entry 2, for example, sits at
// 0x00010000 + 2 × 0x8000 = 0x00020000.
constexpr uint32_t kSerialStride = 0x8000;
// Program slot k sits at 0x00100000 + k × 0x1000; slot 3, for example, is at 0x00103000.
constexpr uint32_t kProgramBase = 0x00100000;
constexpr uint32_t kProgramStride = 0x1000;
// Extension slot k sits at 0x00200000 + k × 0x800; slot 1, for example, is at 0x00200800.
constexpr uint32_t kExtensionBase = 0x00200000;
constexpr uint32_t kExtensionStride = 0x800;

// The unsigned cast lets bytes of 0x80 and above compare correctly with the protocol constants.
uint8_t ByteAt(const QByteArray& bytes, int at) {
    return uint8_t(bytes[at]);
}

QByteArray Bytes4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    QByteArray out(4, '\0');
    out[0] = char(a);
    out[1] = char(b);
    out[2] = char(c);
    out[3] = char(d);
    return out;
}

// The answer header used for single-frame replies and for data frames: tag, 3, magic number,
// version. MemEntry uses the same tag header.
QByteArray TagHeader(uint8_t tag) {
    return Bytes4(tag, 3, TAG_MAGICNO, TAG_VERSIID);
}

// A request whose bytes 4-7 are the end mark, 0, magic and version asks to continue the transfer
// already in progress instead of starting a new one. Reads and writes both use this test.
bool IsNextFrameHeader(const QByteArray& msg) {
    return ByteAt(msg, 4) == MSG_ENDMARK && ByteAt(msg, 5) == 0x00 &&
           ByteAt(msg, 6) == TAG_MAGICNO && ByteAt(msg, 7) == TAG_VERSIID;
}

/// A 64-byte message with `body` from byte 4 on (at most 60 bytes), length and checksum set.
QByteArray Message(uint8_t cmd, uint8_t sub, bool last, const QByteArray& body) {
    return THidMessage::Build(cmd, sub, body, last).ToByteArray();
}

// Puts kEntriesPerFrame entries into each frame. The do-while guarantees at least one frame, so an
// empty table still answers with a single frame counting 0 entries and marked last.
std::vector<QByteArray> MemTableFrames(uint8_t tag, const std::vector<QByteArray>& entries) {
    std::vector<QByteArray> frames;
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(kEntriesPerFrame, entries.size() - at);
        // Byte 5 counts the entries of this frame; the link reads at most that many.
        QByteArray body = Bytes4(tag, uint8_t(n), TAG_MAGICNO, TAG_VERSIID);
        for (size_t i = 0; i < n; ++i) body.append(entries[at + i]);
        at += n;
        // The last flag is set on the frame that reaches the end of the entries, and only on that
        // frame.
        frames.push_back(Message(CMD_READ, SUBCMD_MEMTABLE, at >= entries.size(), body));
    } while (at < entries.size());
    return frames;
}

// Splits a record into payload-sized chunks, each behind a tag header. Empty data still yields one
// last frame holding only the header.
std::vector<QByteArray> DataFrames(uint8_t tag, const QByteArray& data) {
    std::vector<QByteArray> frames;
    qsizetype at = 0;
    do {
        const QByteArray chunk = data.mid(at, kMsgPayloadSize);
        at += chunk.size();
        frames.push_back(
            Message(CMD_READ, SUBCMD_TABLEDATA, at >= data.size(), TagHeader(tag) + chunk));
    } while (at < data.size());
    return frames;
}

// Sends one frame per file, then a header-only frame marked last that ends the list; the file
// frames are never marked last. An empty list is therefore that final frame alone.
std::vector<QByteArray> FileListFrames(uint8_t location, const std::vector<TSimFileName>& files) {
    std::vector<QByteArray> frames;
    for (const auto& f : files) {
        TFileNameInfo info;
        info.Location = location;
        // A short name longer than SIM_MAX_SHORT_NAME bytes is cut to that length.
        for (int i = 0; i < f.Short.size() && i < SIM_MAX_SHORT_NAME; ++i)
            info.Short[size_t(i)] = f.Short[i];
        info.Long = FromAnsi(f.Long);
        // The 56 zero bytes give ToFrame room to write the file information into the payload.
        THidMessage msg = THidMessage::Build(CMD_READ, SUBCMD_TABLEDATA,
                                             TagHeader(location) + QByteArray(56, '\0'), false);
        info.ToFrame(msg);
        // The checksum must be recomputed because ToFrame changed the payload after Build had set
        // it.
        msg.UpdateChecksum();
        frames.push_back(msg.ToByteArray());
    }
    frames.push_back(Message(CMD_READ, SUBCMD_TABLEDATA, true, TagHeader(location)));
    return frames;
}

// FindEntry compares these bytes as a whole, so a request has to echo the exact entry, length
// included, to be recognised.
QByteArray MemEntry(uint8_t tag, uint32_t addr, int length) {
    QByteArray e(int(TMemory_Get_Ctr::kSize), '\0');
    TMemory_Get_Ctr{TCMD_Tag_Header{tag, 3}, addr, uint16_t(length)}.Write(
        reinterpret_cast<uint8_t*>(e.data()));
    return e;
}

struct TRequestName {
    TSimRequest Request;
    const char* Name;
    // 0 marks the bootloader requests, which can be named but have no link code.
    int LinkCode;  // the link's request code, 0: none
};

// No request has code 8, so "8" matches nothing in SimRequestFromName.
const TRequestName kRequestNames[] = {
    {TSimRequest::SR_SerialMemTable, "serial-memtable", 1},
    {TSimRequest::SR_SerialTable, "serial", 2},
    {TSimRequest::SR_ProgramMemTable, "program-memtable", 3},
    {TSimRequest::SR_ProgramTable, "program", 4},
    {TSimRequest::SR_ProgramWrite, "program-write", 5},
    {TSimRequest::SR_InternalFiles, "internal-files", 6},
    {TSimRequest::SR_ExternalFiles, "external-files", 7},
    {TSimRequest::SR_ExtensionTable, "extension", 9},
    {TSimRequest::SR_ExtensionWrite, "extension-write", 10},
    {TSimRequest::SR_ExtensionMemTable, "extension-memtable", 11},
    {TSimRequest::SR_BootInfo, "bl-info", 0},
    {TSimRequest::SR_Erase, "bl-erase", 0},
    {TSimRequest::SR_ProgramFlash, "bl-program", 0},
    {TSimRequest::SR_ReadCrc, "bl-crc", 0},
};

// Every control answer begins with "OK" or "ERROR: ", so a client can tell success from the first
// word.
QString Ok(const QString& text = {}) {
    return text.isEmpty() ? QStringLiteral("OK") : QStringLiteral("OK ") + text;
}
QString Error(const QString& text) {
    return QStringLiteral("ERROR: ") + text;
}

// The whole text must be a decimal integer. An empty text, which words.value() returns for a
// missing word, gives nullopt.
std::optional<int> NumberOf(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

const char* kControlHelp =
    "commands:\n"
    "  status\n"
    "  plug [bootloader] | unplug | restart [bootloader]\n"
    "  fault silence <request> | fault checksum [<request>] | fault extsub1\n"
    "  fault unplug-after <N> | fault refuse-write [<N>] | fault clear\n"
    "  fault non-atomic          record writes go into the slot frame by frame, so a cut\n"
    "                            write leaves the bytes received so far\n"
    "  fault delay <request> <ms>  answers to <request> come <ms> later (0: at once); the\n"
    "                            device ignores reports meanwhile\n"
    "  set erase-time <ms>       how long erasing the application takes (default 0)\n"
    "  set application erased|valid  an erased application keeps the device in its\n"
    "                            bootloader after restarts and replugs until new firmware\n"
    "                            is programmed and started (an erase command erases it)\n"
    "  set device-id <text> | set firmware <version> <Mon DD YYYY>\n"
    "  set update-firmware <version> <Mon DD YYYY> | set update-firmware none\n"
    "  set product <text> | set driver yes|no | set restart-delays <leave ms> <rejoin ms>\n"
    "  file add internal|external <SHORT> [<long name>]\n"
    "  file remove internal|external <SHORT> | file clear internal|external\n"
    "  slot clear <K>|all\n"
    "requests: serial-memtable serial program-memtable program program-write internal-files\n"
    "  external-files extension extension-write extension-memtable bl-info bl-erase\n"
    "  bl-program bl-crc (or the link's request codes 1-7, 9-11)";

}  // namespace

// SR_None and any value outside the table read "any". FaultsText shows it for a checksum
// corruption aimed at whatever answer comes next.
QString SimRequestName(TSimRequest request) {
    for (const auto& n : kRequestNames)
        if (n.Request == request) return QString::fromLatin1(n.Name);
    return QStringLiteral("any");
}

// Names match case-insensitively. A number matches only a nonzero link code, so "0" and the
// bootloader requests cannot be chosen by number.
std::optional<TSimRequest> SimRequestFromName(const QString& name) {
    const auto code = NumberOf(name);
    for (const auto& n : kRequestNames)
        if (name.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0 ||
            (code && n.LinkCode != 0 && *code == n.LinkCode))
            return n.Request;
    return std::nullopt;
}

// ---- construction and state ------------------------------------------------------------

TDeviceSimulator::TDeviceSimulator(TSimDeviceState state, QObject* parent)
    : QObject(parent), FState(std::move(state)) {
    // A device whose application is erased starts in its bootloader.
    FMode = ArrivalMode(TSimMode::SM_Application);
    // Bootloader mode needs a flash image. It starts all 0xFF, as erased flash, so that
    // programming can clear bits into it with AND.
    if (FMode == TSimMode::SM_Bootloader) FFlash.assign(kHexImageSize, uint8_t(0xFF));
}

TDeviceSimulator::~TDeviceSimulator() = default;

// An existing file is loaded and slotCount, extension and recordSize are then ignored. A new file
// is validated, created and saved before the simulator exists, so a write failure returns nullptr
// with the reason. error may be null.
std::unique_ptr<TDeviceSimulator> TDeviceSimulator::OpenStateFile(const QString& path,
                                                                  int slotCount, bool extension,
                                                                  int recordSize, QString* error) {
    std::optional<TSimDeviceState> state;
    const bool existed = QFileInfo::exists(path);
    if (existed) {
        state = LoadSimState(path, error);
        if (!state) return nullptr;
    } else {
        if (slotCount < 1 || slotCount > SIM_MAX_SLOTS) {
            if (error) *error = QStringLiteral("--slots must be 1 to %1").arg(SIM_MAX_SLOTS);
            return nullptr;
        }
        if (recordSize != SIM_PROGRAM_RECORD_SIZE && recordSize != SIM_PROGRAM_RECORD_SIZE_SHORT) {
            if (error)
                *error = QStringLiteral("record size must be %1 or %2")
                             .arg(SIM_PROGRAM_RECORD_SIZE)
                             .arg(SIM_PROGRAM_RECORD_SIZE_SHORT);
            return nullptr;
        }
        state = NewSimState(slotCount, extension, recordSize);
        if (!SaveSimState(path, *state, error)) return nullptr;
    }
    auto sim = std::make_unique<TDeviceSimulator>(std::move(*state));
    // Later calls to Save write to this path.
    sim->SetStateFile(path);
    return sim;
}

// Validation comes first; if it fails, FState is left unchanged. The control commands build an
// edited copy and pass it here, so a rejected edit leaves no trace.
bool TDeviceSimulator::ReplaceState(TSimDeviceState state, QString* error) {
    if (QString why = ValidateSimState(state); !why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    // Transfers under way keep their frames; a write checks its slot when it is stored.
    FState = std::move(state);
    Save();
    return true;
}

// Without a state file this does nothing. A failure is kept in FLastSaveError, which StatusText
// shows, and is signalled; the next successful save clears it.
void TDeviceSimulator::Save() {
    if (FStateFile.isEmpty()) return;
    QString error;
    if (SaveSimState(FStateFile, FState, &error)) {
        FLastSaveError.clear();
    } else {
        FLastSaveError = error;
        emit StateSaveFailed(error);
    }
}

// ---- presence -------------------------------------------------------------------------

void TDeviceSimulator::NotifyPresence() {
    // The value is captured now and the signal is queued. Listeners get it after the current call
    // returns, carrying the state at the time of this change even if FPlugged changes again before
    // delivery.
    const bool present = FPlugged;
    QMetaObject::invokeMethod(
        this, [this, present] { emit PresenceChanged(present); }, Qt::QueuedConnection);
}

// Drops the read, the write and the bootloader frame in progress. Raising FTrafficGeneration makes
// delayed answers scheduled before this point discard themselves.
void TDeviceSimulator::ResetTraffic() {
    FRead = {};
    FWrite = {};
    FAssembler.Reset();
    // Work under way is lost with the device's power.
    FBusy = false;
    ++FTrafficGeneration;
}

// An injected scheduler lets a caller drive the timers. Otherwise QTimer::singleShot uses this
// object as context, so the callback is dropped if the simulator is destroyed first.
void TDeviceSimulator::After(int ms, std::function<void()> fn) {
    if (FScheduler)
        FScheduler(ms, std::move(fn));
    else
        QTimer::singleShot(ms, this, std::move(fn));
}

TSimMode TDeviceSimulator::ArrivalMode(TSimMode wanted) const {
    return FState.ApplicationErased ? TSimMode::SM_Bootloader : wanted;
}

// Negative delays become 0. SR_None and SR_Count are not entries of the table and are ignored.
void TDeviceSimulator::SetAnswerDelay(TSimRequest request, int ms) {
    if (request != TSimRequest::SR_None && request != TSimRequest::SR_Count)
        FDelayMs[size_t(request)] = std::max(0, ms);
}

int TDeviceSimulator::AnswerDelay(TSimRequest request) const {
    if (request == TSimRequest::SR_None || request == TSimRequest::SR_Count) return 0;
    // Erase answers also wait for the erase time. A delay of 100 ms with an erase time of 500 ms
    // gives 600 ms.
    return FDelayMs[size_t(request)] + (request == TSimRequest::SR_Erase ? FEraseMs : 0);
}

// Every arrival and departure resets the traffic. An arrival also raises FPlugGeneration. The
// flash image is allocated at the first bootloader arrival and kept through later arrivals.
void TDeviceSimulator::SetPlugged(bool plugged, TSimMode mode) {
    ResetTraffic();
    FPlugged = plugged;
    FMode = mode;
    if (plugged) {
        ++FPlugGeneration;
        if (mode == TSimMode::SM_Bootloader && FFlash.empty())
            FFlash.assign(kHexImageSize, uint8_t(0xFF));
    }
    NotifyPresence();
}

// Raising the generation cancels a restart under way. An erased application forces bootloader
// mode. A device already present in the resulting mode is left alone; in the other mode it leaves
// and arrives again.
void TDeviceSimulator::Plug(TSimMode mode) {
    ++FRestartGeneration;
    FRestartPending = false;
    mode = ArrivalMode(mode);
    if (FPlugged && FMode == mode) return;
    if (FPlugged) SetPlugged(false, FMode);  // another mode is another arrival
    SetPlugged(true, mode);
}

// Also cancels a restart under way; a device already gone stays as it is.
void TDeviceSimulator::Unplug() {
    ++FRestartGeneration;
    FRestartPending = false;
    // Programming cut by the departure is not new firmware.
    FFlashProgrammed = false;
    if (FPlugged) SetPlugged(false, FMode);
}

void TDeviceSimulator::Restart(TSimMode mode) {
    StartRestart(mode);
}

// Negative delays become 0. The delays are not part of the saved state.
void TDeviceSimulator::SetRestartDelays(int leaveMs, int rejoinMs) {
    FLeaveMs = std::max(0, leaveMs);
    FRejoinMs = std::max(0, rejoinMs);
}

// While FRestartPending is set, every report is ignored. The captured generation lets any later
// Plug, Unplug or restart cancel both timers of this restart.
void TDeviceSimulator::StartRestart(TSimMode mode) {
    FRestartPending = true;
    FRejoinMode = mode;
    const int generation = ++FRestartGeneration;
    After(FLeaveMs, [this, generation] {
        if (generation == FRestartGeneration) OnLeaveTimer();
    });
}

// The generation is not raised here, so the rejoin belongs to the same restart and is cancelled by
// the same means. A restart of an unplugged device skips the departure and still plugs it in at
// the rejoin.
void TDeviceSimulator::OnLeaveTimer() {
    if (FPlugged) SetPlugged(false, FMode);
    const int generation = FRestartGeneration;
    After(FRejoinMs, [this, generation] {
        if (generation == FRestartGeneration) OnRejoinTimer();
    });
}

void TDeviceSimulator::OnRejoinTimer() {
    FRestartPending = false;
    // The mode is checked again at the rejoin, so an application marked erased in the meantime
    // still brings the device back in its bootloader.
    FRejoinMode = ArrivalMode(FRejoinMode);
    if (FRejoinMode == TSimMode::SM_Application && FFlashProgrammed) {
        // New firmware runs now: the serial table reports its version, if one was given.
        FFlashProgrammed = false;
        if (!FState.UpdatedFirmwareEntry.isEmpty()) {
            while (FState.SerialEntries.size() < 3) FState.SerialEntries.push_back({});
            FState.SerialEntries[2] = FState.UpdatedFirmwareEntry;
            Save();
        }
    }
    SetPlugged(true, FRejoinMode);
}

// ---- traffic --------------------------------------------------------------------------

TSimWriteResult TDeviceSimulator::HandleOutputReport(const QByteArray& report65) {
    TSimWriteResult result;
    // A report is refused when the device is unplugged, when its size is wrong, or when the
    // refusal countdown has reached 0. FRefuseAfter of -1 never refuses. With "refuse-write 2",
    // the countdown goes 2→1 and 1→0 over two accepted reports, and the third is refused.
    if (!FPlugged || report65.size() != kHidOutReportSize || FRefuseAfter == 0) {
        ++FCounters.WritesRefused;
        return result;
    }
    if (FRefuseAfter > 0) --FRefuseAfter;
    result.Written = true;
    ++FCounters.FramesReceived;
    // The remaining 64 bytes are the message laid out as the comment near the top describes.
    const QByteArray msg = report65.mid(1);  // byte 0 is the report ID
    // Cleared so that a delay applies only to the request this report is answered for; Answer and
    // AnswerBootloader set it.
    FAnswerRequest = TSimRequest::SR_None;
    // An ignored report still counts as written: the host's write succeeds but gets no answer.
    if (FRestartPending || FBusy)
        ++FCounters.Ignored;  // leaving the bus, or at work on a request: not acted upon
    else if (FMode == TSimMode::SM_Application)
        HandleApplication(msg, result.Answers);
    else
        HandleBootloader(msg, result.Answers);
    FCounters.AnswersSent += int(result.Answers.size());
    // Delayed answers are taken out of the result, so the caller gets none now and later matches
    // AnswersReady by ticket. FBusy makes the device ignore reports meanwhile. A departure before
    // the delay ends raises the traffic generation, and the answers are then dropped.
    if (const int delay = AnswerDelay(FAnswerRequest); delay > 0 && !result.Answers.empty()) {
        result.Ticket = ++FLastTicket;
        FBusy = true;
        const int generation = FTrafficGeneration;
        QList<QByteArray> answers(result.Answers.begin(), result.Answers.end());
        result.Answers.clear();
        After(delay, [this, generation, ticket = result.Ticket, answers] {
            if (generation != FTrafficGeneration) return;  // gone from the bus meanwhile
            FBusy = false;
            emit AnswersReady(ticket, answers);
        });
    }
    // Counts accepted reports, ignored ones included. The report that brings the count to 0 is
    // still answered before the unplug, unless its answer was delayed, in which case the departure
    // drops it.
    if (FUnplugAfter > 0 && --FUnplugAfter == 0) Unplug();
    return result;
}

// Callers count a silenced request as ignored and send nothing.
bool TDeviceSimulator::Silenced(TSimRequest request) const {
    return request != TSimRequest::SR_None && FSilenced[size_t(request)];
}

// A one-shot knob. A target of SR_None hits the next answer of any request; an answer to a
// different request leaves it armed.
bool TDeviceSimulator::TakeCorruption(TSimRequest request) {
    if (!FCorruptNext) return false;
    if (*FCorruptNext != TSimRequest::SR_None && *FCorruptNext != request) return false;
    FCorruptNext.reset();
    return true;
}

void TDeviceSimulator::Answer(TSimRequest request, QByteArray msg,
                              std::vector<QByteArray>& answers) {
    FAnswerRequest = request;
    // The XOR changes the checksum byte (byte 3), so the link sees a checksum that does not fit.
    if (TakeCorruption(request)) msg[3] = char(ByteAt(msg, 3) ^ 0x5A);
    answers.push_back(std::move(msg));
}

void TDeviceSimulator::HandleApplication(const QByteArray& msg, std::vector<QByteArray>& answers) {
    // A bootloader-framed report in application mode: only the information command has an effect,
    // a restart into the bootloader.
    if (ByteAt(msg, 0) == kBLStartByte) {
        // The bootloader's information command reaches the application: it does not answer
        // and restarts into its bootloader. Other framed commands mean nothing here.
        const TBLDecodeResult frame = DecodeBootloaderFrame(msg, kBootloaderSndDataSize);
        if (frame.Status == TBLFrameStatus::Valid && frame.PayloadSize() >= 1 &&
            uint8_t(frame.Data.at(0)) == BLCMD_READ_BOOTINFO)
            StartRestart(TSimMode::SM_Bootloader);
        else
            ++FCounters.Ignored;
        return;
    }
    // The length comes from the low bits of byte 2 and counts from byte 4. A request with a bad
    // checksum or shorter than 4 bytes is ignored.
    const int length = ByteAt(msg, 2) & MSG_LENMASK;
    if (!MsgChecksumValid(reinterpret_cast<const uint8_t*>(msg.constData())) || length < 4) {
        ++FCounters.Ignored;  // a damaged request is not acted upon
        return;
    }
    const uint8_t cmd = ByteAt(msg, 0);
    const uint8_t sub = ByteAt(msg, 1);
    const bool nextFrame = IsNextFrameHeader(msg);
    if (cmd == CMD_READ && sub == SUBCMD_MEMTABLE) {
        if (nextFrame)
            HandleNextFrame(sub, answers);
        else
            HandleMemTableRequest(ByteAt(msg, 4), answers);
    } else if (cmd == CMD_READ && sub == SUBCMD_TABLEDATA) {
        // In table-data reads, a request carrying a whole memory-table entry reads that record; a
        // shorter one names a file list by its tag.
        if (nextFrame)
            HandleNextFrame(sub, answers);
        else if (length >= int(TMemory_Get_Ctr::kSize))
            HandleEntryRequest(msg.mid(4, int(TMemory_Get_Ctr::kSize)), answers);
        else
            HandleFileListRequest(ByteAt(msg, 4), answers);
    } else if (cmd == CMD_WRITE && sub == SUBCMD_TABLEDATA) {
        HandleWriteFrame(msg, length, answers);
    } else {
        ++FCounters.Ignored;
    }
}

// Built from the current state on each call, so an entry's length follows the state; after "set
// device-id", for example, serial entry 0 reports the new length. Without an extension the
// extension table is empty.
std::vector<QByteArray> TDeviceSimulator::MemoryTable(uint8_t tag) const {
    std::vector<QByteArray> entries;
    if (tag == TAG_SERIAL) {
        for (size_t i = 0; i < FState.SerialEntries.size(); ++i)
            entries.push_back(MemEntry(tag, kSerialBase + uint32_t(i) * kSerialStride,
                                       int(FState.SerialEntries[i].size())));
    } else if (tag == TAG_PROGRAM) {
        for (size_t i = 0; i < FState.Programs.size(); ++i)
            entries.push_back(
                MemEntry(tag, kProgramBase + uint32_t(i) * kProgramStride, FState.RecordSize));
    } else if (tag == TAG_EXTENSION && FState.HasExtension) {
        for (size_t i = 0; i < FState.Extensions.size(); ++i)
            entries.push_back(MemEntry(tag, kExtensionBase + uint32_t(i) * kExtensionStride,
                                       SIM_EXT_RECORD_SIZE));
    }
    return entries;
}

// Looks for an exact byte match in the current table. An entry read before a change of a serial
// entry's length no longer matches after it. It returns {} when nothing matches.
TDeviceSimulator::TEntryRef TDeviceSimulator::FindEntry(const QByteArray& entry) const {
    if (entry.size() != int(TMemory_Get_Ctr::kSize)) return {};
    const std::pair<uint8_t, TEntryKind> tables[] = {{TAG_SERIAL, TEntryKind::EK_Serial},
                                                     {TAG_PROGRAM, TEntryKind::EK_Program},
                                                     {TAG_EXTENSION, TEntryKind::EK_Extension}};
    for (const auto& [tag, kind] : tables) {
        if (ByteAt(entry, 0) != tag) continue;
        const auto entries = MemoryTable(tag);
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == entry) return {kind, int(i)};
    }
    return {};
}

// Starting a read discards any read in progress and sends its first frame at once.
void TDeviceSimulator::StartRead(TSimRequest request, uint8_t subCommand, const QByteArray& key,
                                 std::vector<QByteArray> frames, std::vector<QByteArray>& answers) {
    FRead = {};
    FRead.Request = request;
    FRead.SubCommand = subCommand;
    FRead.Key = key;
    FRead.Frames = std::move(frames);
    SendNextReadFrame(answers);
}

// Does nothing once every frame has been sent. Answer applies any armed corruption.
void TDeviceSimulator::SendNextReadFrame(std::vector<QByteArray>& answers) {
    if (!FRead.Pending()) return;
    Answer(FRead.Request, FRead.Frames[FRead.Next++], answers);
}

void TDeviceSimulator::HandleMemTableRequest(uint8_t tag, std::vector<QByteArray>& answers) {
    // The key identifies the read in progress, for example when a serial entry read is repeated.
    const QByteArray key = QByteArray("memtable") + char(tag);
    switch (tag) {
        case TAG_SERIAL:
            // A silenced request breaks out of the switch and is counted as ignored at the end.
            if (Silenced(TSimRequest::SR_SerialMemTable)) break;
            // The link asks for an unfinished serial memory table again with the same
            // request (it carries the clock, so only the tag identifies it).
            if (FRead.Request == TSimRequest::SR_SerialMemTable && FRead.Pending())
                SendNextReadFrame(answers);
            else
                StartRead(TSimRequest::SR_SerialMemTable, SUBCMD_MEMTABLE, key,
                          MemTableFrames(tag, MemoryTable(tag)), answers);
            return;
        case TAG_PROGRAM:
            if (Silenced(TSimRequest::SR_ProgramMemTable)) break;
            // A program memory table request always starts again from its first frame.
            StartRead(TSimRequest::SR_ProgramMemTable, SUBCMD_MEMTABLE, key,
                      MemTableFrames(tag, MemoryTable(tag)), answers);
            return;
        case TAG_EXTENSION:
            if (Silenced(TSimRequest::SR_ExtensionMemTable)) break;
            // Without an extension, or with "fault extsub1" set, the request is answered with the
            // no-table sub-command and any read in progress is dropped.
            if (!FState.HasExtension || FExtensionSub1) {
                FRead = {};
                Answer(TSimRequest::SR_ExtensionMemTable,
                       Message(CMD_READ, SUBCMD_NOTABLE, true, TagHeader(tag)), answers);
            } else {
                StartRead(TSimRequest::SR_ExtensionMemTable, SUBCMD_MEMTABLE, key,
                          MemTableFrames(tag, MemoryTable(tag)), answers);
            }
            return;
        default:
            // Unknown tags get a no-table answer under SR_None, so no per-request delay or
            // targeted corruption applies; a corruption aimed at "any" still does.
            FRead = {};
            Answer(TSimRequest::SR_None, Message(CMD_READ, SUBCMD_NOTABLE, true, TagHeader(tag)),
                   answers);
            return;
    }
    ++FCounters.Ignored;
}

void TDeviceSimulator::HandleEntryRequest(const QByteArray& entry,
                                          std::vector<QByteArray>& answers) {
    // Serial reads continue frame by frame when the same entry is asked for again. Program and
    // extension reads always start over from their first frame.
    const TEntryRef ref = FindEntry(entry);
    switch (ref.Kind) {
        case TEntryKind::EK_Serial:
            if (Silenced(TSimRequest::SR_SerialTable)) break;
            // A serial entry longer than one frame is asked for again by the same request
            // until its last frame has come.
            if (FRead.Request == TSimRequest::SR_SerialTable && FRead.Pending() &&
                FRead.Key == entry)
                SendNextReadFrame(answers);
            else
                StartRead(TSimRequest::SR_SerialTable, SUBCMD_TABLEDATA, entry,
                          DataFrames(TAG_SERIAL, FState.SerialEntries[size_t(ref.Index)]), answers);
            return;
        case TEntryKind::EK_Program:
            if (Silenced(TSimRequest::SR_ProgramTable)) break;
            StartRead(TSimRequest::SR_ProgramTable, SUBCMD_TABLEDATA, entry,
                      DataFrames(TAG_PROGRAM, FState.Programs[size_t(ref.Index)]), answers);
            return;
        case TEntryKind::EK_Extension:
            if (Silenced(TSimRequest::SR_ExtensionTable)) break;
            StartRead(TSimRequest::SR_ExtensionTable, SUBCMD_TABLEDATA, entry,
                      DataFrames(TAG_EXTENSION, FState.Extensions[size_t(ref.Index)]), answers);
            return;
        case TEntryKind::EK_None:
            // An unknown entry is answered with no-table, echoing the first 4 bytes of the entry
            // as the header.
            FRead = {};
            Answer(TSimRequest::SR_None, Message(CMD_READ, SUBCMD_NOTABLE, true, entry.left(4)),
                   answers);
            return;
    }
    ++FCounters.Ignored;
}

void TDeviceSimulator::HandleFileListRequest(uint8_t tag, std::vector<QByteArray>& answers) {
    if (tag != TAG_FILES_INTERN && tag != TAG_FILES_EXTERN) {
        // Only the internal and external file tags name lists; anything else gets a no-table
        // answer.
        FRead = {};
        Answer(TSimRequest::SR_None, Message(CMD_READ, SUBCMD_NOTABLE, true, TagHeader(tag)),
               answers);
        return;
    }
    const bool internal = tag == TAG_FILES_INTERN;
    const TSimRequest request =
        internal ? TSimRequest::SR_InternalFiles : TSimRequest::SR_ExternalFiles;
    if (Silenced(request)) {
        ++FCounters.Ignored;
        return;
    }
    StartRead(request, SUBCMD_TABLEDATA, QByteArray("files") + char(tag),
              FileListFrames(tag, internal ? FState.InternalFiles : FState.ExternalFiles), answers);
}

void TDeviceSimulator::HandleNextFrame(uint8_t subCommand, std::vector<QByteArray>& answers) {
    // A continuation must match the sub-command of the read in progress. Otherwise it gets a
    // no-table answer with the end-mark header.
    if (!FRead.Pending() || FRead.SubCommand != subCommand) {
        // Nothing is being read: there is no table to continue.
        Answer(TSimRequest::SR_None,
               Message(CMD_READ, SUBCMD_NOTABLE, true,
                       Bytes4(MSG_ENDMARK, 0, TAG_MAGICNO, TAG_VERSIID)),
               answers);
        return;
    }
    // While the request is silenced, the read stays pending, so the same continuation resumes it
    // once the silence is lifted.
    if (Silenced(FRead.Request)) {
        ++FCounters.Ignored;
        return;
    }
    SendNextReadFrame(answers);
}

void TDeviceSimulator::HandleWriteFrame(const QByteArray& msg, int length,
                                        std::vector<QByteArray>& answers) {
    const bool last = (ByteAt(msg, 2) & MSG_LASTFRAME) != 0;
    // Refusing drops any write in progress, so later continuations are refused as well.
    const auto refuse = [&](const QByteArray& header) {
        FWrite = {};
        Answer(TSimRequest::SR_None, Message(CMD_WRITE, SUBCMD_NOTABLE, true, header), answers);
    };
    int dataAt = 0;
    if (IsNextFrameHeader(msg)) {
        // A continuation is accepted only while a write is active.
        if (!FWrite.Active) {
            refuse(msg.mid(4, 4));  // a continuation without a first frame
            return;
        }
        if (Silenced(FWrite.Request)) {
            ++FCounters.Ignored;
            return;
        }
        // Continuation payload starts at byte 8, right after the end-mark header.
        dataAt = 8;
    } else {
        // First frame: the memory-table entry of the record, 0xFF, 0, then record bytes.
        if (length < int(TMemory_Get_Ctr::kSize) + 2) {
            refuse(msg.mid(4, 4));
            return;
        }
        const QByteArray entry = msg.mid(4, int(TMemory_Get_Ctr::kSize));
        const TEntryRef ref = FindEntry(entry);
        TWriteTransfer w;
        w.Active = true;
        // The slot is the entry's index in its table; FindEntry only returns entries of the
        // current table.
        w.Slot = ref.Index;
        if (ref.Kind == TEntryKind::EK_Program) {
            w.Request = TSimRequest::SR_ProgramWrite;
            w.Size = FState.RecordSize;
            w.Tag = TAG_PROGRAM;
        } else if (ref.Kind == TEntryKind::EK_Extension) {
            w.Request = TSimRequest::SR_ExtensionWrite;
            w.Size = SIM_EXT_RECORD_SIZE;
            w.Tag = TAG_EXTENSION;
        } else {
            refuse(entry.left(4));  // serial tables and unknown entries cannot be written
            return;
        }
        if (Silenced(w.Request)) {
            ++FCounters.Ignored;
            return;
        }
        FWrite = w;
        // In a first frame, record bytes start at byte 16, after the header, the entry and the two
        // markers.
        dataAt = 16;
    }
    // Bytes beyond the record the device keeps (3760-byte devices get 3776) are dropped.
    const int count = std::max(0, length + 4 - dataAt);
    const int room = FWrite.Size - int(FWrite.Data.size());
    FWrite.Data.append(msg.mid(dataAt, std::min(count, std::max(0, room))));
    // Copied now because StoreWrite clears FWrite, and the acknowledgement below still needs both.
    const uint8_t tag = FWrite.Tag;
    const TSimRequest request = FWrite.Request;
    if (last) {
        StoreWrite();
    } else if (FNonAtomic) {
        // Storage that takes each frame as it comes: the slot holds what has arrived.
        auto& records =
            FWrite.Request == TSimRequest::SR_ProgramWrite ? FState.Programs : FState.Extensions;
        if (FWrite.Slot >= 0 && size_t(FWrite.Slot) < records.size()) {
            QByteArray& target = records[size_t(FWrite.Slot)];
            target.replace(0, std::min(FWrite.Data.size(), target.size()),
                           FWrite.Data.left(target.size()));
            Save();
        }
    }
    // Every accepted frame is acknowledged, the last frame after the record is stored.
    Answer(request, Message(CMD_WRITE, SUBCMD_TABLEDATA, true, TagHeader(tag)), answers);
}

void TDeviceSimulator::StoreWrite() {
    // The record takes effect only once its last frame is in: an interrupted write leaves
    // the slot as it was.
    auto& records =
        FWrite.Request == TSimRequest::SR_ProgramWrite ? FState.Programs : FState.Extensions;
    // The data is written over the start of the record without changing its size, so a short write
    // leaves the tail as it was. A slot that no longer exists is not stored, but the frame is
    // still acknowledged.
    if (FWrite.Slot >= 0 && size_t(FWrite.Slot) < records.size()) {
        QByteArray& target = records[size_t(FWrite.Slot)];
        target.replace(0, std::min(FWrite.Data.size(), target.size()),
                       FWrite.Data.left(target.size()));
        ++FCounters.RecordsStored;
        Save();
    }
    FWrite = {};
}

// ---- bootloader ---------------------------------------------------------------------

void TDeviceSimulator::AnswerBootloader(TSimRequest request, const QByteArray& payload,
                                        std::vector<QByteArray>& answers) {
    // An empty report sends nothing and leaves FAnswerRequest unset, so no delay applies.
    QByteArray report = BootloaderAnswerReport(payload);
    if (report.isEmpty()) return;
    FAnswerRequest = request;
    if (TakeCorruption(request)) {
        // Change the first payload byte (after its escape, if any): the CRC no longer fits.
        const int at = ByteAt(report, 1) == kBLEscapeByte ? 2 : 1;
        report[at] = char(ByteAt(report, at) ^ 0x40);
    }
    answers.push_back(report);
}

bool TDeviceSimulator::ProgramRecords(const QList<QByteArray>& records) {
    // All records are checked before any byte is programmed, so a refused command changes
    // nothing. Placement follows the program's firmware image reader, including its
    // reading of a type 2 record (segment value times 16, as Intel HEX defines it), so that
    // both compute the CRC over the same bytes.
    struct TPlacement {
        size_t Offset;
        QByteArray Data;
    };
    std::vector<TPlacement> placements;
    uint32_t segment = FSegmentBase;
    uint32_t linear = FLinearBase;
    for (const QByteArray& r : records) {
        // A record is count, address high, address low, type, data and checksum, so n + 5 bytes.
        // All its bytes, checksum included, must sum to 0 modulo 256.
        if (r.size() < 5 || r.size() != ByteAt(r, 0) + 5) return false;
        uint8_t sum = 0;
        for (const char c : r) sum = uint8_t(sum + uint8_t(c));
        if (sum != 0) return false;  // record checksum
        const int n = ByteAt(r, 0);
        const uint32_t address = (uint32_t(ByteAt(r, 1)) << 8) | ByteAt(r, 2);
        switch (ByteAt(r, 3)) {
            case HEX_DATA: {
                // The OR maps physical addresses to cached ones, as READ_CRC does. With a linear
                // base of 0x1D000000 and address 0x0100, a = 0x9D000100.
                const uint32_t a = (address + linear + segment) | 0x80000000u;
                if (a >= kHexBootMemoryStart) break;  // boot memory is not programmed here
                // A record outside the image refuses the whole command before any byte is
                // programmed.
                if (a < kHexImageBase || a - kHexImageBase + uint32_t(n) > kHexImageSize)
                    return false;
                placements.push_back({size_t(a - kHexImageBase), r.mid(4, n)});
                break;
            }
            case HEX_END_OF_FILE:
                break;
            case HEX_EXT_SEGMENT_ADDRESS:
                if (n < 2) return false;
                // For example, the bytes 0x12 0x34 give a segment base of 0x1234 × 16 = 0x12340.
                segment = (uint32_t(ByteAt(r, 4)) * 256u + uint32_t(ByteAt(r, 5))) * 16u;
                linear = 0;
                break;
            case HEX_EXT_LINEAR_ADDRESS:
                if (n < 2) return false;
                // For example, the bytes 0x1D 0x00 give a linear base of 0x1D000000.
                linear = (uint32_t(ByteAt(r, 4)) << 24) | (uint32_t(ByteAt(r, 5)) << 16);
                segment = 0;
                break;
            // Every other record type resets both bases.
            default:
                segment = 0;
                linear = 0;
                break;
        }
    }
    for (const auto& p : placements)
        for (qsizetype i = 0; i < p.Data.size(); ++i)
            FFlash[p.Offset + size_t(i)] &= uint8_t(p.Data[i]);  // flash bits only clear
    // The bases carry over to the next program command, because one file's records span many
    // commands; an erase resets them.
    FSegmentBase = segment;
    FLinearBase = linear;
    return true;
}

void TDeviceSimulator::HandleBootloader(const QByteArray& msg, std::vector<QByteArray>& answers) {
    // The assembler gathers reports until a frame is complete. Incomplete frames are neither
    // answered nor counted as ignored.
    const TBLFrameStatus status = FAssembler.Feed(msg);
    if (status == TBLFrameStatus::NoStart || status == TBLFrameStatus::NoEnd) return;
    const TBLDecodeResult& frame = FAssembler.Result();
    if (status != TBLFrameStatus::Valid || frame.PayloadSize() < 1) {
        ++FCounters.Ignored;
        return;
    }
    const auto ignore = [this] { ++FCounters.Ignored; };
    switch (uint8_t(frame.Data.at(0))) {
        case BLCMD_READ_BOOTINFO:
            if (Silenced(TSimRequest::SR_BootInfo)) return ignore();
            AnswerBootloader(TSimRequest::SR_BootInfo,
                             EncodeBootInfoAnswer(FState.BootloaderMajor, FState.BootloaderMinor),
                             answers);
            return;
        case BLCMD_ERASE_FLASH:
            if (Silenced(TSimRequest::SR_Erase)) return ignore();
            // Erasing clears the whole image, the address bases and the programmed flag.
            std::fill(FFlash.begin(), FFlash.end(), uint8_t(0xFF));
            FSegmentBase = 0;
            FLinearBase = 0;
            FFlashProgrammed = false;
            // From now on only new firmware, programmed and started, brings the
            // application back.
            if (!FState.ApplicationErased) {
                FState.ApplicationErased = true;
                Save();
            }
            AnswerBootloader(TSimRequest::SR_Erase, EncodeSimpleAnswer(BLCMD_ERASE_FLASH), answers);
            return;
        case BLCMD_PROGRAM_FLASH: {
            if (Silenced(TSimRequest::SR_ProgramFlash)) return ignore();
            const auto records = SplitProgramRecords(frame);
            // A frame whose records cannot be split or programmed is ignored without an answer,
            // and the flash stays as it was.
            if (!records || !ProgramRecords(*records)) return ignore();
            // This flag makes a later jump and rejoin treat the flash as new firmware.
            FFlashProgrammed = true;
            AnswerBootloader(TSimRequest::SR_ProgramFlash, EncodeSimpleAnswer(BLCMD_PROGRAM_FLASH),
                             answers);
            return;
        }
        case BLCMD_READ_CRC: {
            if (Silenced(TSimRequest::SR_ReadCrc)) return ignore();
            const auto request = ParseReadCrcCommand(frame);
            if (!request) return ignore();
            // Physical and cached addresses name the same flash.
            const uint32_t start = request->Start | 0x80000000u;
            // The range test compares Length with the room left instead of adding it to start, so
            // the sum cannot overflow. At offset 0, any Length up to kHexImageSize is accepted.
            if (start < kHexImageBase || start - kHexImageBase > kHexImageSize ||
                request->Length > kHexImageSize - (start - kHexImageBase))
                return ignore();
            const uint16_t crc =
                CalculateCrc(FFlash.data() + (start - kHexImageBase), request->Length, 0);
            AnswerBootloader(TSimRequest::SR_ReadCrc, EncodeReadCrcAnswer(crc), answers);
            return;
        }
        case BLCMD_JMP_TO_APP:
            // A jump clears the erased mark only if something was programmed since the erase.
            // Otherwise ArrivalMode sends the device back to its bootloader at the rejoin.
            if (FFlashProgrammed && FState.ApplicationErased) {
                FState.ApplicationErased = false;
                Save();
            }
            StartRestart(TSimMode::SM_Application);  // no answer: the device restarts
            return;
        default:
            return ignore();
    }
}

// ---- fault knobs --------------------------------------------------------------------

void TDeviceSimulator::SetSilenced(TSimRequest request, bool silenced) {
    // SR_None and SR_Count are not entries of the table and are ignored.
    if (request != TSimRequest::SR_None && request != TSimRequest::SR_Count)
        FSilenced[size_t(request)] = silenced;
}

// SR_None aims the corruption at the next answer of any request.
void TDeviceSimulator::CorruptNextChecksum(TSimRequest request) {
    FCorruptNext = request;
}

// The erase time and the restart delays are settings, not faults, and stay as they are.
void TDeviceSimulator::ClearFaults() {
    FSilenced.fill(false);
    FCorruptNext.reset();
    FExtensionSub1 = false;
    FUnplugAfter = 0;
    FRefuseAfter = -1;
    FNonAtomic = false;
    FDelayMs.fill(0);
}

// Lists the active knobs in the words of the control commands, or "none".
QString TDeviceSimulator::FaultsText() const {
    QStringList parts;
    for (int i = 1; i < int(TSimRequest::SR_Count); ++i)
        if (FSilenced[size_t(i)])
            parts << QStringLiteral("silence %1").arg(SimRequestName(TSimRequest(i)));
    if (FCorruptNext) parts << QStringLiteral("checksum %1").arg(SimRequestName(*FCorruptNext));
    if (FExtensionSub1) parts << QStringLiteral("extsub1");
    if (FUnplugAfter > 0) parts << QStringLiteral("unplug-after %1").arg(FUnplugAfter);
    if (FRefuseAfter >= 0) parts << QStringLiteral("refuse-write %1").arg(FRefuseAfter);
    if (FNonAtomic) parts << QStringLiteral("non-atomic");
    for (int i = 1; i < int(TSimRequest::SR_Count); ++i)
        if (FDelayMs[size_t(i)] > 0)
            parts << QStringLiteral("delay %1 %2")
                         .arg(SimRequestName(TSimRequest(i)))
                         .arg(FDelayMs[size_t(i)]);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

// ---- control commands ---------------------------------------------------------------

QString TDeviceSimulator::StatusText() const {
    // One "name value" line per property; save-error appears only while the last save has failed.
    QStringList lines;
    lines << QStringLiteral("plugged %1").arg(FPlugged ? "yes" : "no");
    lines << QStringLiteral("mode %1").arg(FMode == TSimMode::SM_Application ? "application"
                                                                             : "bootloader");
    lines << QStringLiteral("restarting %1").arg(FRestartPending ? "yes" : "no");
    lines << QStringLiteral("slots %1").arg(FState.SlotCount());
    lines << QStringLiteral("record-size %1").arg(FState.RecordSize);
    lines << QStringLiteral("extension %1").arg(FState.HasExtension ? "yes" : "no");
    lines << QStringLiteral("application %1").arg(FState.ApplicationErased ? "erased" : "valid");
    lines << QStringLiteral("erase-time %1").arg(FEraseMs);
    lines << QStringLiteral("faults %1").arg(FaultsText());
    lines << QStringLiteral("frames %1 answers %2 ignored %3 stored %4 refused %5")
                 .arg(FCounters.FramesReceived)
                 .arg(FCounters.AnswersSent)
                 .arg(FCounters.Ignored)
                 .arg(FCounters.RecordsStored)
                 .arg(FCounters.WritesRefused);
    if (!FLastSaveError.isEmpty()) lines << QStringLiteral("save-error %1").arg(FLastSaveError);
    return lines.join('\n');
}

QString TDeviceSimulator::HandleControl(const QString& command) {
    // Words are split on any whitespace and the verb is matched case-insensitively. "bootloader"
    // counts only as the second word.
    const QStringList words = command.simplified().split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return Error(QStringLiteral("empty command"));
    const QString verb = words[0].toLower();
    const bool bootloaderArg =
        words.size() > 1 && words[1].toLower() == QLatin1String("bootloader");
    if (verb == QLatin1String("help")) return Ok(QString::fromLatin1(kControlHelp));
    // The first line is "OK", followed by the status lines.
    if (verb == QLatin1String("status")) return QStringLiteral("OK\n") + StatusText();
    if (verb == QLatin1String("plug")) {
        Plug(bootloaderArg ? TSimMode::SM_Bootloader : TSimMode::SM_Application);
        return Ok(QStringLiteral("plugged"));
    }
    if (verb == QLatin1String("unplug")) {
        Unplug();
        return Ok(QStringLiteral("unplugged"));
    }
    if (verb == QLatin1String("restart")) {
        // Goes through the restart timers even when the device is unplugged, so it arrives after
        // the rejoin delay.
        StartRestart(bootloaderArg ? TSimMode::SM_Bootloader : TSimMode::SM_Application);
        return Ok(QStringLiteral("restarting"));
    }
    if (verb == QLatin1String("fault")) return ControlFault(words);
    if (verb == QLatin1String("set")) return ControlSet(words);
    if (verb == QLatin1String("file")) return ControlFile(words);
    if (verb == QLatin1String("slot")) return ControlSlot(words);
    return Error(QStringLiteral("unknown command \"%1\" (try \"help\")").arg(words[0]));
}

QString TDeviceSimulator::ControlFault(const QStringList& words) {
    const QString what = words.value(1).toLower();
    if (what == QLatin1String("clear")) {
        ClearFaults();
        return Ok(QStringLiteral("faults cleared"));
    }
    if (what == QLatin1String("silence") || what == QLatin1String("checksum")) {
        std::optional<TSimRequest> request;
        // Without a request, a checksum corruption hits the next answer of any request; a silence
        // requires one.
        if (words.size() >= 3) {
            request = SimRequestFromName(words[2]);
            if (!request) return Error(QStringLiteral("unknown request \"%1\"").arg(words[2]));
        } else if (what == QLatin1String("silence")) {
            return Error(QStringLiteral("fault silence needs a request"));
        }
        if (what == QLatin1String("silence")) {
            SetSilenced(*request, true);
            return Ok(QStringLiteral("silencing %1").arg(SimRequestName(*request)));
        }
        CorruptNextChecksum(request.value_or(TSimRequest::SR_None));
        return Ok(QStringLiteral("next answer to %1 corrupted")
                      .arg(SimRequestName(request.value_or(TSimRequest::SR_None))));
    }
    if (what == QLatin1String("extsub1")) {
        SetExtensionAnswersSub1(true);
        return Ok(QStringLiteral("extension memory table answered with sub-command 1"));
    }
    if (what == QLatin1String("unplug-after")) {
        const auto n = NumberOf(words.value(2));
        if (!n || *n < 1) return Error(QStringLiteral("fault unplug-after needs a number >= 1"));
        UnplugAfterFrames(*n);
        return Ok(QStringLiteral("unplugging after %1 frames").arg(*n));
    }
    if (what == QLatin1String("non-atomic")) {
        SetNonAtomicStorage(true);
        return Ok(QStringLiteral("record writes stored frame by frame"));
    }
    if (what == QLatin1String("delay")) {
        const auto request = SimRequestFromName(words.value(2));
        const auto ms = NumberOf(words.value(3));
        if (!request || !ms || *ms < 0)
            return Error(QStringLiteral("fault delay takes a request and a number of ms >= 0"));
        SetAnswerDelay(*request, *ms);
        return Ok(QStringLiteral("answers to %1 delayed by %2 ms")
                      .arg(SimRequestName(*request))
                      .arg(*ms));
    }
    if (what == QLatin1String("refuse-write")) {
        // Without a number the count is 0, so the next report is refused.
        const auto n = words.size() >= 3 ? NumberOf(words[2]) : std::optional<int>(0);
        if (!n || *n < 0) return Error(QStringLiteral("fault refuse-write takes a number >= 0"));
        RefuseWritesAfter(*n);
        return Ok(QStringLiteral("refusing writes after %1 more").arg(*n));
    }
    return Error(QStringLiteral("unknown fault \"%1\"").arg(words.value(1)));
}

QString TDeviceSimulator::ControlSet(const QStringList& words) {
    const QString what = words.value(1).toLower();
    const QString rest = words.mid(2).join(' ');
    // Changes are made to a copy that ReplaceState validates and saves. Driver, erase time and
    // restart delays are not saved state and return before that step.
    TSimDeviceState state = FState;
    if (what == QLatin1String("device-id")) {
        if (rest.isEmpty()) return Error(QStringLiteral("set device-id needs a text"));
        if (state.SerialEntries.empty()) state.SerialEntries.push_back({});
        // Serial entry 0 holds the device ID; an empty table gets that entry first.
        state.SerialEntries[0] = SimDeviceIDEntry(rest);
    } else if (what == QLatin1String("firmware") || what == QLatin1String("update-firmware")) {
        QByteArray entry;
        if (!(what == QLatin1String("update-firmware") &&
              rest.toLower() == QLatin1String("none"))) {
            entry = SimFirmwareEntry(words.value(2), words.mid(3).join(' '));
            // SimFirmwareEntry returns an empty entry when the version and date cannot be read.
            if (entry.isEmpty())
                return Error(QStringLiteral("firmware must read like \"1.3a Jan 01 2017\""));
        }
        if (what == QLatin1String("firmware")) {
            while (state.SerialEntries.size() < 3) state.SerialEntries.push_back({});
            state.SerialEntries[2] = entry;
        } else {
            state.UpdatedFirmwareEntry = entry;
        }
    } else if (what == QLatin1String("product")) {
        state.ProductString = rest;
    } else if (what == QLatin1String("driver")) {
        const QString v = words.value(2).toLower();
        if (v != QLatin1String("yes") && v != QLatin1String("no"))
            return Error(QStringLiteral("set driver takes yes or no"));
        FHasDriver = v == QLatin1String("yes");
        // The presence notice is sent again so that listeners learn of the driver change.
        NotifyPresence();
        return Ok(QStringLiteral("driver %1").arg(v));
    } else if (what == QLatin1String("erase-time")) {
        const auto ms = NumberOf(words.value(2));
        if (!ms || *ms < 0)
            return Error(QStringLiteral("set erase-time takes a number of milliseconds"));
        SetEraseTime(*ms);
        return Ok(QStringLiteral("erase time %1 ms").arg(*ms));
    } else if (what == QLatin1String("application")) {
        const QString v = words.value(2).toLower();
        if (v != QLatin1String("erased") && v != QLatin1String("valid"))
            return Error(QStringLiteral("set application takes erased or valid"));
        state.ApplicationErased = v == QLatin1String("erased");
    } else if (what == QLatin1String("restart-delays")) {
        const auto leave = NumberOf(words.value(2));
        const auto rejoin = NumberOf(words.value(3));
        if (!leave || !rejoin || *leave < 0 || *rejoin < 0)
            return Error(QStringLiteral("set restart-delays takes two numbers of milliseconds"));
        SetRestartDelays(*leave, *rejoin);
        return Ok(QStringLiteral("restart delays %1 ms, %2 ms").arg(*leave).arg(*rejoin));
    } else {
        return Error(QStringLiteral("unknown setting \"%1\"").arg(words.value(1)));
    }
    QString why;
    if (!ReplaceState(std::move(state), &why)) return Error(why);
    // The product string reaches listeners only after the state has been accepted and saved.
    if (what == QLatin1String("product")) NotifyPresence();
    return Ok(QStringLiteral("%1 set").arg(what));
}

QString TDeviceSimulator::ControlFile(const QStringList& words) {
    const QString action = words.value(1).toLower();
    const QString where = words.value(2).toLower();
    if (where != QLatin1String("internal") && where != QLatin1String("external"))
        return Error(QStringLiteral("file %1 needs internal or external").arg(action));
    TSimDeviceState state = FState;
    auto& files = where == QLatin1String("internal") ? state.InternalFiles : state.ExternalFiles;
    // Names go through ToAnsi, and an empty short name, including a missing one, is refused by
    // add.
    const QByteArray shortName = ToAnsi(words.value(3));
    if (action == QLatin1String("add")) {
        if (shortName.isEmpty()) return Error(QStringLiteral("file add needs a short name"));
        // Adding does not check for duplicates; a name may appear more than once.
        files.push_back({shortName, ToAnsi(words.mid(4).join(' '))});
    } else if (action == QLatin1String("remove")) {
        const auto before = files.size();
        // Removes every file whose short name matches case-insensitively, and reports an error if
        // none did.
        std::erase_if(files, [&](const TSimFileName& f) {
            return FromAnsi(f.Short).compare(FromAnsi(shortName), Qt::CaseInsensitive) == 0;
        });
        if (files.size() == before)
            return Error(
                QStringLiteral("no file \"%1\" in the %2 list").arg(words.value(3), where));
    } else if (action == QLatin1String("clear")) {
        files.clear();
    } else {
        return Error(QStringLiteral("unknown file action \"%1\"").arg(words.value(1)));
    }
    // Counted before the state is moved into ReplaceState.
    const auto count = files.size();
    QString why;
    if (!ReplaceState(std::move(state), &why)) return Error(why);
    return Ok(QStringLiteral("%1 list has %2 files").arg(where).arg(count));
}

QString TDeviceSimulator::ControlSlot(const QStringList& words) {
    if (words.value(1).toLower() != QLatin1String("clear"))
        return Error(QStringLiteral("unknown slot action \"%1\"").arg(words.value(1)));
    TSimDeviceState state = FState;
    const QString which = words.value(2).toLower();
    // Clearing a slot also clears its extension record when the device has an extension.
    const auto clearSlot = [&state](size_t k) {
        state.Programs[k] = EmptyProgramRecord(state.RecordSize);
        if (state.HasExtension) state.Extensions[k] = EmptyExtensionRecord();
    };
    if (which == QLatin1String("all")) {
        for (size_t k = 0; k < state.Programs.size(); ++k) clearSlot(k);
    } else {
        const auto k = NumberOf(which);
        // Slots are numbered from 0; "all" clears every slot.
        if (!k || *k < 0 || *k >= state.SlotCount())
            return Error(QStringLiteral("slot must be 0 to %1 or all").arg(state.SlotCount() - 1));
        clearSlot(size_t(*k));
    }
    QString why;
    if (!ReplaceState(std::move(state), &why)) return Error(why);
    return Ok(QStringLiteral("cleared"));
}

}  // namespace velquin::devsim
