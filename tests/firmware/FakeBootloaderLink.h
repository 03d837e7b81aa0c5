#pragma once
// A device with a bootloader behind a link built on TBootloaderSender, all on virtual time.
// The device decodes what the program sends with the device-side framing functions,
// keeps its own flash (placing records with its own address arithmetic) and answers after
// a short delay, as a real device's input reports arrive on the reader thread.

#include <QList>
#include <cstring>
#include <utility>
#include <vector>

#include "BootloaderProtocol.h"
#include "BootloaderSender.h"
#include "BootloaderState.h"
#include "HexFormat_u.h"
#include "HexTestData.h"
#include "TimerSource.h"

namespace velquin::test {

class TFakeBootloaderDevice {
public:
    enum class TMode { Application, Bootloader };
    TMode Mode = TMode::Application;

    // Fault knobs.
    bool Silent = false;                 // the bootloader answers nothing
    QList<TBootloaderCmds> NeverAnswer;  // the bootloader answers these commands never
    bool CorruptAnswers = false;         // answers carry a wrong CRC
    int IgnoreCommands = 0;              // this many complete commands go unanswered first
    bool ComesBack = true;               // found again after restarting into the bootloader
    bool FlipOneByte = false;            // programming stores one byte wrong
    uint8_t Major = 2;
    uint8_t Minor = 7;

    std::vector<uint8_t> Flash = std::vector<uint8_t>(kHexImageSize, 0x00);
    QList<QByteArray> Commands;  // payload of every complete command received
    QList<int> RecordsPerProgramCommand;
    int FramesWithErrors = 0;
    bool Jumped = false;

    /// One output report (65 bytes). Returns the answer report to send back, if any.
    QByteArray Receive(const QByteArray& report) {
        const TBLFrameStatus status = FIn.Feed(report.mid(1));
        if (status == TBLFrameStatus::NoEnd || status == TBLFrameStatus::NoStart) return {};
        if (status != TBLFrameStatus::Valid) {
            ++FramesWithErrors;
            return {};
        }
        const TBLDecodeResult frame = FIn.Result();
        Commands.append(frame.Payload());
        const auto cmd = TBootloaderCmds(uint8_t(frame.Data.at(0)));
        if (Mode == TMode::Application) {
            // The application takes the information request as the order to restart into
            // the bootloader: it leaves the bus without answering.
            if (cmd == BLCMD_READ_BOOTINFO) {
                Mode = TMode::Bootloader;
                Restarted = true;
            }
            return {};
        }
        QByteArray answer = Handle(cmd, frame);
        if (IgnoreCommands > 0) {
            --IgnoreCommands;
            return {};
        }
        if (Silent || NeverAnswer.contains(cmd) || answer.isEmpty()) return {};
        QByteArray report64 = BootloaderAnswerReport(answer);
        if (CorruptAnswers) {
            const int end = int(report64.indexOf(char(kBLEndByte)));
            report64[end - 1] = char(uint8_t(report64[end - 1]) ^ 0x20);
        }
        return report64;
    }

    /// Set when the device left the bus to restart; the link forgets it.
    bool Restarted = false;

private:
    QByteArray Handle(TBootloaderCmds cmd, const TBLDecodeResult& frame) {
        switch (cmd) {
            case BLCMD_READ_BOOTINFO:
                return EncodeBootInfoAnswer(Major, Minor);
            case BLCMD_ERASE_FLASH:
                std::fill(Flash.begin(), Flash.end(), uint8_t(0xFF));
                return EncodeSimpleAnswer(cmd);
            case BLCMD_PROGRAM_FLASH: {
                const auto records = SplitProgramRecords(frame);
                if (!records) return {};
                RecordsPerProgramCommand.append(int(records->size()));
                for (const QByteArray& r : *records) Program(r);
                return EncodeSimpleAnswer(cmd);
            }
            case BLCMD_READ_CRC: {
                const auto req = ParseReadCrcCommand(frame);
                if (!req || req->Start < kHexImageBase ||
                    uint64_t(req->Start) + req->Length > uint64_t(kHexImageBase) + kHexImageSize)
                    return {};
                const QByteArray range(
                    reinterpret_cast<const char*>(Flash.data()) + (req->Start - kHexImageBase),
                    req->Length);
                return EncodeReadCrcAnswer(ReferenceCrc(range));
            }
            case BLCMD_JMP_TO_APP:
                Jumped = true;
                Mode = TMode::Application;
                return {};
            default:
                return {};
        }
    }

    void Program(const QByteArray& r) {
        const auto* b = reinterpret_cast<const uint8_t*>(r.constData());
        const int n = b[0];
        const uint32_t address = uint32_t(b[1]) << 8 | b[2];
        if (b[3] == 4) FUpper = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16;
        if (b[3] != 0) return;
        const uint32_t a = (FUpper + address) | 0x80000000u;
        if (a < kHexImageBase || a >= kHexBootMemoryStart) return;
        std::memcpy(Flash.data() + (a - kHexImageBase), b + 4, n);
        if (FlipOneByte && n > 0) {
            Flash[a - kHexImageBase] ^= 0x01;
            FlipOneByte = false;
        }
    }

    TBootloaderFrameAssembler FIn;
    uint32_t FUpper = 0;
};

/// The device link's bootloader side: a TBootloaderSender writing to the fake device,
/// answers coming back 2 ms later on their own timer.
class TFakeBootloaderLink final : public IBootloaderLink, public IBootloaderTransport {
public:
    TFakeBootloaderLink(THexFile& hex, TVirtualClock& clock, TFakeBootloaderDevice& device)
        : FClock(clock),
          FLinkTimer(clock),
          FReaderTimer(clock),
          Sender(hex, FLinkTimer, *this),
          Device(device) {
        FLinkTimer.OnTimer = [this] { Sender.BootloaderTimerTick(); };
        FReaderTimer.SetInterval(2);
        FReaderTimer.OnTimer = [this] {
            FReaderTimer.SetEnabled(false);
            const QList<QByteArray> pending = std::exchange(FAnswers, {});
            for (const QByteArray& a : pending) Sender.BootloaderData(a);
        };
    }

    // IBootloaderLink
    bool SendBootloaderCommand(TBootloaderCmds cmd, uint16_t retries, uint16_t delay) override {
        return Sender.SendBootloaderCommand(cmd, retries, delay);
    }
    bool Reopen() override {
        ++Reopens;
        Bound = Device.ComesBack;
        return Bound;
    }
    bool BootloaderMode() const override { return FMode; }
    void SetBootloaderMode(bool on) override {
        if (on == FMode) return;
        FMode = on;
        if (on) Sender.EnterBootloaderMode();
        ModeChanges.append(on);
    }

    // IBootloaderTransport
    bool DeviceBound() const override { return Bound; }
    bool WriteBootloaderReport(const QByteArray& report, bool reportError) override {
        Writes.append({FClock.Now(), report});
        if (FailWrites) {
            if (reportError) ++WriteErrors;
            return false;
        }
        const QByteArray answer = Device.Receive(report);
        if (Device.Restarted) {
            Device.Restarted = false;
            Bound = false;  // the device left the bus
        }
        if (!answer.isEmpty()) {
            FAnswers.append(answer);
            FReaderTimer.SetEnabled(true);
        }
        return true;
    }

    struct TWrite {
        long long At;
        QByteArray Report;
    };

    TVirtualClock& FClock;
    TManualTimerSource FLinkTimer;
    TManualTimerSource FReaderTimer;
    TBootloaderSender Sender;
    TFakeBootloaderDevice& Device;
    bool Bound = true;
    bool FailWrites = false;
    int WriteErrors = 0;
    int Reopens = 0;
    QList<TWrite> Writes;
    QList<bool> ModeChanges;

private:
    bool FMode = false;
    QList<QByteArray> FAnswers;
};

}  // namespace velquin::test
