#pragma once
// A small scripted stand-in for the device behind a HidBackend: it answers the requests of
// the normal protocol from its own tables, records every output report, and can be told to
// misbehave (bad checksum, wrong answer, silence, failing writes, unplug after N writes).
// Answers are queued and handed over by Pump(), never from inside Write().

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "HID_Msg.h"
#include "HidBackend.h"
#include "LinkTiming.h"

namespace velquin::test {

struct TFakeFile {
    uint8_t Location;
    QString Short;
    QString Long;
};

class TFakeBackend final : public HidBackend {
    Q_OBJECT
public:
    // ---- What the fake device holds --------------------------------------------------
    std::vector<QByteArray> SerialEntries;
    std::vector<TAPP_Program_Control> Programs;
    std::optional<std::vector<TAPP_ExtProgram_Control>> Extensions;  // nullopt: no table
    std::vector<TFakeFile> Files;
    /// getLength the program memory table announces for each program record.
    uint16_t ProgramLength = TAPP_Program_Control::kSize;

    // ---- Presence ----------------------------------------------------------------------
    std::vector<THidDeviceInfo> Present;
    static THidDeviceInfo VelquinDevice(const QString& path = QStringLiteral("/dev/hidraw0"),
                                        const QString& product = QStringLiteral("Velquin"));
    void Plug(const THidDeviceInfo& dev);
    void Unplug(const QString& path);

    // ---- Faults ------------------------------------------------------------------------
    /// Answer number N (1-based, counted over all answers) gets a wrong checksum.
    int CorruptAnswerNo = 0;
    /// Answer number N is replaced by a message of another command pair.
    int WrongAnswerNo = 0;
    /// Requests of this first byte / sub-command / tag are never answered.
    std::function<bool(const THidMessage&)> Silence;
    /// Write number N (1-based) and every later one fail.
    int FailFromWrite = 0;
    /// After write number N the device is unplugged (the write itself succeeds).
    int UnplugAfterWrite = 0;
    /// Open() fails as if the device node were not accessible.
    bool FailOpen = false;
    /// Memory tables are cut into frames of at most this many entries.
    int EntriesPerFrame = 5;

    // ---- What happened -----------------------------------------------------------------
    std::vector<QByteArray> Written;  ///< every output report that was written, 65 bytes
    int AnswersSent = 0;
    std::vector<THidMessage> WrittenMessages() const;

    // ---- HidBackend --------------------------------------------------------------------
    std::vector<THidDeviceInfo> Enumerate() override { return Present; }
    bool Open(const QString& path) override;
    void Close() override { FOpenPath.clear(); }
    bool IsOpen() const override { return !FOpenPath.isEmpty(); }
    bool Write(const QByteArray& report65) override;
    QString LastErrorText() const override { return FError; }
    int LastErrorCode() const override { return FErrorCode; }

    /// Hands over one queued answer; false when none is queued.
    bool DeliverOne();
    bool HasPending() const { return !FPending.empty(); }
    /// Queues a raw input report as if the device had sent it.
    void Inject(const QByteArray& report64) { FPending.push_back(report64); }

private:
    void Answer(const THidMessage& msg);
    void Queue(THidMessage msg);
    void AnswerMemTable(uint8_t tag, const std::vector<TMemory_Get_Ctr>& entries);
    void AnswerRecordFrame();
    std::vector<TMemory_Get_Ctr> MemTable(uint8_t tag) const;

    QString FOpenPath;
    QString FError;
    int FErrorCode = 0;
    std::deque<QByteArray> FPending;

    // Transfer in progress on the device side.
    std::vector<TMemory_Get_Ctr> FMemCursor;  // rest of a memory table being sent
    uint8_t FMemTag = 0;
    QByteArray FReadData;  // record being read out
    int FReadPos = 0;
    std::vector<TFakeFile> FFileCursor;
    size_t FFilePos = 0;
    uint8_t* FWriteTarget = nullptr;
    size_t FWriteSize = 0, FWritePos = 0;
};

/// Pumps the link until nothing is left to do: hands over queued answers, else lets the
/// manual timer fire. Stops after maxSteps (a device that never answers leaves the timer
/// off and the pump idle).
int PumpUntilIdle(TFakeBackend& fake, TManualTimerSource& timer, int maxSteps = 100000);

/// A program record with `days` used days of `sessions` sessions each, made recognisable.
TAPP_Program_Control MakeProgram(uint32_t id, int days, int sessions);
TAPP_ExtProgram_Control MakeExtension(uint32_t id, int days, int sessions);

}  // namespace velquin::test
