#pragma once
// The device link's bootloader mode without the link: it prepares framed commands, sends
// them on the link's timer, sends them again when no answer comes, decodes the answers and
// raises the link's bootloader events. The device link owns one and wires it:
//
//   link timer tick in bootloader mode  -> BootloaderTimerTick()
//   input report in bootloader mode     -> BootloaderData(report)      (64 bytes)
//   SetBootloaderMode(true)             -> EnterBootloaderMode()
//   SendBootloaderCommand(...)          -> SendBootloaderCommand(...)
//   OnBLNoResponse / OnBLOKResponse / OnProgress / OnError  -> the link's events
//
// It writes through IBootloaderTransport (the link's bound device) and drives the link's
// timer through ITimerSource (it never sets the timer's OnTimer: the link routes ticks by
// its mode). Everything runs on one thread; it never blocks and never throws.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "BootloaderProtocol.h"
#include "HexFormat_u.h"
#include "TimerSource.h"

namespace velquin {

/// What the bootloader sender needs from the device link.
class IBootloaderTransport {
public:
    virtual ~IBootloaderTransport() = default;
    /// True while a device is bound to the link.
    virtual bool DeviceBound() const = 0;
    /// Writes one 65-byte output report (report ID 0 and 64 bytes), blocking. False when
    /// the write failed; when `reportError` is set the link raises its write error message
    /// ("Error writing to device - %s (%d)") through its OnError.
    virtual bool WriteBootloaderReport(const QByteArray& report, bool reportError) = 0;
};

class TBootloaderSender {
public:
    /// The link's timer runs every 10 ms in bootloader mode.
    static constexpr int kTickMs = 10;

    TBootloaderSender(THexFile& hexFile, ITimerSource& timer, IBootloaderTransport& transport);

    /// Switching the link to bootloader mode: no command is pending any more.
    void EnterBootloaderMode();
    /// Prepares a command; the timer sends it on its next tick and then `retries` times in
    /// all, each followed by a wait of `delayInMs` for the answer. BLCMD_JMP_TO_APP goes
    /// out once, after one tick, and is never reported unanswered. False when nothing is to
    /// be sent: BLCMD_NONE, no firmware record left (or a broken one) for
    /// BLCMD_PROGRAM_FLASH, no usable image for BLCMD_READ_CRC.
    bool SendBootloaderCommand(TBootloaderCmds cmd, uint16_t retries, uint16_t delayInMs);
    /// One tick of the link's timer in bootloader mode.
    void BootloaderTimerTick();
    /// One input report in bootloader mode. Reports without a valid frame, and answers that
    /// are not the answer to the pending command, are ignored (the resend goes on).
    void BootloaderData(const QByteArray& report);

    /// All transmissions of command 1 to 4 stayed unanswered.
    std::function<void(TBootloaderCmds cmd)> OnBLNoResponse;
    /// A valid answer; `data` is the answer's bytes, its two CRC bytes included (so
    /// data[0] is the command and data.size() >= 3).
    std::function<void(TBootloaderCmds cmd, const QByteArray& data)> OnBLOKResponse;
    /// Programming progress in percent of the firmware file's lines.
    std::function<void(int percent)> OnProgress;
    /// The firmware file failed while a command was built (LastError of the reader).
    std::function<void(const QString& text)> OnError;

    TBootloaderCmds LastBootloaderCmd() const { return FLastBootloaderCmd; }
    int BootLoaderRetryCounter() const { return FBootLoaderRetryCounter; }
    int BootloaderSndRetries() const { return FBootloaderSndRetries; }
    int BootloaderSndMaxRetries() const { return FBootloaderSndMaxRetries; }
    int BootloaderRetryDelay() const { return FBootloaderRetryDelay; }
    /// The framed command being sent (at most kBootloaderSndDataSize bytes).
    const QByteArray& BootloaderSndData() const { return FBootloaderSndData; }
    bool ResetHexFileFlag() const { return FResetHexFileFlag; }
    bool AwaitingAnswer() const { return FAwaitingAnswer; }

private:
    bool BuildProgramPayload(QByteArray& payload);
    bool NextRecord(QByteArray& record, bool& failed);
    void BootloaderResponse(const QByteArray& data);
    void BootloaderNoResponse();

    THexFile& FHexFile;
    ITimerSource& FTimer;
    IBootloaderTransport& FTransport;

    TBootloaderCmds FLastBootloaderCmd = BLCMD_NONE;
    int FBootLoaderRetryCounter = 0;
    int FBootloaderSndRetries = 0;
    int FBootloaderSndMaxRetries = 0;
    int FBootloaderRetryDelay = 0;
    QByteArray FBootloaderSndData;
    bool FResetHexFileFlag = true;
    bool FBootloaderFirstSend = false;
    bool FAwaitingAnswer = false;
    // A record read from the file that did not fit the previous programming command.
    QByteArray FPendingRecord;
    // A broken record stops programming until the file is rewound.
    bool FHexFileFailed = false;
};

}  // namespace velquin
