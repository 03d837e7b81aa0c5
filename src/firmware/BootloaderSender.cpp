#include "BootloaderSender.h"

#include <cmath>

namespace velquin {

TBootloaderSender::TBootloaderSender(THexFile& hexFile, ITimerSource& timer,
                                     IBootloaderTransport& transport)
    : FHexFile(hexFile), FTimer(timer), FTransport(transport) {}

void TBootloaderSender::EnterBootloaderMode() {
    FLastBootloaderCmd = BLCMD_NONE;
    FAwaitingAnswer = false;
}

bool TBootloaderSender::NextRecord(QByteArray& record, bool& failed) {
    failed = false;
    if (!FPendingRecord.isEmpty()) {
        record = FPendingRecord;
        FPendingRecord.clear();
        return true;
    }
    const int n = FHexFile.ReadHexRecord(record);
    if (n < 0) {
        failed = true;
        FHexFileFailed = true;
        if (OnError) OnError(FHexFile.LastError());
    }
    return n > 0;
}

bool TBootloaderSender::BuildProgramPayload(QByteArray& payload) {
    if (FResetHexFileFlag) {
        FPendingRecord.clear();
        FHexFileFailed = false;
        if (!FHexFile.RewindHexFile()) {
            if (OnError) OnError(FHexFile.LastError());
            return false;
        }
    }
    if (FHexFileFailed) return false;
    TProgramPayload program;
    QByteArray record;
    bool failed = false;
    while (program.RecordCount() < kBootloaderRecordsPerCommand) {
        if (!NextRecord(record, failed)) break;
        if (!program.TryAppend(record)) {
            // Long records: this one waits for the next command, so the framed command
            // never outgrows the link's buffer.
            FPendingRecord = record;
            break;
        }
    }
    // A damaged record never reaches the device, nor do the records of its group.
    if (failed || program.RecordCount() == 0) return false;
    payload = program.Payload();
    return true;
}

bool TBootloaderSender::SendBootloaderCommand(TBootloaderCmds cmd, uint16_t retries,
                                              uint16_t delayInMs) {
    FLastBootloaderCmd = cmd;
    FAwaitingAnswer = false;
    FTimer.SetInterval(kTickMs);

    QByteArray payload;
    switch (cmd) {
        case BLCMD_NONE:
            return false;
        case BLCMD_READ_BOOTINFO:
        case BLCMD_ERASE_FLASH:
        case BLCMD_JMP_TO_APP:
            payload = BootloaderCommandPayload(cmd);
            break;
        case BLCMD_PROGRAM_FLASH:
            if (!BuildProgramPayload(payload)) return false;
            break;
        case BLCMD_READ_CRC: {
            THexImageInfo info;
            if (!FHexFile.GetHexImageInfo(info)) {
                if (OnError) OnError(FHexFile.LastError());
                return false;
            }
            payload = ReadCrcPayload(info.Start, info.Length, info.Crc);
            break;
        }
        default:
            return false;
    }

    if (cmd == BLCMD_JMP_TO_APP) {
        // One transmission after one tick; the device restarts instead of answering.
        FBootloaderSndRetries = 1;
        FBootloaderRetryDelay = 0;
        FBootLoaderRetryCounter = 1;
    } else {
        FBootloaderSndRetries = retries;
        FBootloaderRetryDelay = delayInMs;
        FBootLoaderRetryCounter = delayInMs / kTickMs;
    }
    FBootloaderSndData = EncodeBootloaderFrame(payload, kBootloaderSndDataSize);
    if (FBootloaderSndData.isEmpty()) return false;
    FBootloaderFirstSend = cmd != BLCMD_JMP_TO_APP;
    FBootloaderSndMaxRetries = FBootloaderSndRetries;
    FAwaitingAnswer = cmd != BLCMD_JMP_TO_APP;
    // A command with a delay below one tick still goes out at the first tick.
    if (FBootLoaderRetryCounter > 0 || FBootloaderFirstSend) FTimer.SetEnabled(true);
    return true;
}

void TBootloaderSender::BootloaderTimerTick() {
    if (FLastBootloaderCmd == BLCMD_NONE) {
        FTimer.SetEnabled(false);
        return;
    }
    if (FBootLoaderRetryCounter >= 1 && !FBootloaderFirstSend) {
        --FBootLoaderRetryCounter;  // waiting for the answer
        return;
    }
    if (FBootloaderSndRetries > 0 || FBootloaderFirstSend) {
        FTimer.SetEnabled(false);
        --FBootloaderSndRetries;
        FBootLoaderRetryCounter = FBootloaderRetryDelay / kTickMs;
        // Without a bound device nothing is written: the transmission counts as made and
        // stays unanswered, so the command ends the ordinary way, reported as unanswered.
        if (FTransport.DeviceBound()) {
            const bool reportError = FLastBootloaderCmd != BLCMD_JMP_TO_APP;
            for (const QByteArray& report : SplitBootloaderReports(FBootloaderSndData))
                if (!FTransport.WriteBootloaderReport(report, reportError)) break;
        }
        FBootloaderFirstSend = false;
        FTimer.SetEnabled(true);
        return;
    }
    BootloaderNoResponse();
}

void TBootloaderSender::BootloaderNoResponse() {
    // The timer stops before the event: its handler may start the next command.
    FTimer.SetEnabled(false);
    FAwaitingAnswer = false;
    const TBootloaderCmds cmd = FLastBootloaderCmd;
    if (cmd >= BLCMD_READ_BOOTINFO && cmd <= BLCMD_READ_CRC && OnBLNoResponse) OnBLNoResponse(cmd);
}

void TBootloaderSender::BootloaderData(const QByteArray& report) {
    const TBLDecodeResult frame = DecodeBootloaderFrame(report);
    if (frame.Status != TBLFrameStatus::Valid) return;
    // Only the answer to the pending command counts. A late or repeated answer would
    // otherwise stop the resend of the command that is really pending (and a stray
    // programming answer would send records ahead of the device).
    if (!FAwaitingAnswer || uint8_t(frame.Data.at(0)) != FLastBootloaderCmd) return;
    FAwaitingAnswer = false;
    FTimer.SetEnabled(false);
    FBootLoaderRetryCounter = 0;
    FBootloaderSndRetries = 0;
    BootloaderResponse(frame.Data);
}

void TBootloaderSender::BootloaderResponse(const QByteArray& data) {
    const auto cmd = TBootloaderCmds(uint8_t(data.at(0)));
    switch (cmd) {
        case BLCMD_READ_BOOTINFO:
        case BLCMD_ERASE_FLASH:
        case BLCMD_READ_CRC:
            if (OnBLOKResponse) OnBLOKResponse(cmd, data);
            break;
        case BLCMD_PROGRAM_FLASH: {
            // The group was written: the next one goes out at once, and only when the file
            // has no record left is programming reported as done.
            FResetHexFileFlag = false;
            if (!SendBootloaderCommand(BLCMD_PROGRAM_FLASH, 2, 500) && OnBLOKResponse)
                OnBLOKResponse(BLCMD_PROGRAM_FLASH, data);
            if (OnProgress && FHexFile.HexLineCount() > 0) {
                // Rounded half to even.
                const double percent = FHexFile.HexLinesRead() * 100.0 / FHexFile.HexLineCount();
                OnProgress(int(std::nearbyint(percent)));
            }
            FResetHexFileFlag = true;
            break;
        }
        default:
            break;
    }
}

}  // namespace velquin
