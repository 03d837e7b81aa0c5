#include "BootloaderState.h"

#include "Strings.h"

namespace velquin {

TBootloaderStateMachine::TBootloaderStateMachine(THexFile& hexFile, ITimerSource& bootloaderTimer,
                                                 ITimerSource& progressTimer)
    : FHexFile(hexFile), FBootloaderTimer(bootloaderTimer), FProgresstimer(progressTimer) {
    FBootloaderTimer.SetEnabled(false);
    FProgresstimer.SetEnabled(false);
    FProgresstimer.SetInterval(kProgressTimerMs);
    FBootloaderTimer.OnTimer = [this] { BootloaderTimerTimer(); };
    FProgresstimer.OnTimer = [this] { ProgresstimerTimer(); };
}

TBootloaderStateMachine::~TBootloaderStateMachine() {
    FBootloaderTimer.SetEnabled(false);
    FProgresstimer.SetEnabled(false);
    FBootloaderTimer.OnTimer = nullptr;
    FProgresstimer.OnTimer = nullptr;
}

// ---- view state ----------------------------------------------------------------------

void TBootloaderStateMachine::ClearLog() {
    FLog.clear();
    if (FView) FView->LogCleared();
}

void TBootloaderStateMachine::AddLog(const QString& line) {
    FLog.append(line);
    if (FView) FView->LogAdded(line);
}

void TBootloaderStateMachine::SetStatus(const QString& text) {
    FStatus = text;
    if (FView) FView->StatusChanged(text);
}

void TBootloaderStateMachine::SetProgress(int position, bool marquee) {
    FProgressPosition = position;
    FProgressMarquee = marquee;
    if (FView) FView->ProgressChanged(position, marquee);
}

void TBootloaderStateMachine::SetCloseBox(bool enabled) {
    FCloseBox = enabled;
    if (FView) FView->CloseBoxChanged(enabled);
}

void TBootloaderStateMachine::SetStartEnabled(bool enabled) {
    FStartEnabled = enabled;
    if (FView) FView->StartEnabledChanged(enabled);
}

void TBootloaderStateMachine::StopProgress() {
    SetProgress(0, true);
    FProgresstimer.SetEnabled(false);
}

void TBootloaderStateMachine::ProgresstimerTimer() {
    // A stepping bar starts over from the beginning once it passes its end.
    int next = FProgressPosition + kProgressStep;
    if (next > 100) next -= 100;
    SetProgress(next, FProgressMarquee);
}

// The download stopped (failed or could not start): the window can be closed again and the
// download started anew.
void TBootloaderStateMachine::ComeToRest() {
    FBLState = BL_NONE;
    SetCloseBox(true);
}

void TBootloaderStateMachine::TimerOn() {
    FBootloaderTimer.SetEnabled(true);
}

// ---- link ----------------------------------------------------------------------------

bool TBootloaderStateMachine::Send(TBootloaderCmds cmd, uint16_t retries, uint16_t delayInMs) {
    if (FLink) return FLink->SendBootloaderCommand(cmd, retries, delayInMs);
    // Without a link nothing can go out and no answer can come: the command is reported
    // unanswered, which every state handles.
    if (cmd >= BLCMD_READ_BOOTINFO && cmd <= BLCMD_READ_CRC) FDeferredNoAnswer.push_back(cmd);
    return cmd != BLCMD_NONE;
}

void TBootloaderStateMachine::DeliverDeferred() {
    if (FDelivering) return;
    FDelivering = true;
    while (!FDeferredNoAnswer.empty()) {
        const TBootloaderCmds cmd = FDeferredNoAnswer.front();
        FDeferredNoAnswer.pop_front();
        OnBLNoResponse(cmd);
    }
    FDelivering = false;
}

// ---- window --------------------------------------------------------------------------

void TBootloaderStateMachine::FormShow(const QString& versionText, const QString& firmwareFile) {
    ClearLog();
    SetCloseBox(true);
    SetStatus({});
    FVersionText = versionText;
    if (FView) FView->VersionChanged(versionText);
    FBLState = BL_NONE;
    FResult = TBootloadResult::None;

    if (!FHexFile.OpenHexFile(firmwareFile)) {
        SetStatus(StrF(S::BLErrorOpening, {firmwareFile}));
        AddLog(StrF(S::BLErrorOpeningLog, {firmwareFile}));
        SetStartEnabled(false);
        return;
    }
    // The whole file is checked before anything is started: a file that cannot be
    // verified must never get as far as erasing the device.
    THexImageInfo info;
    if (!FHexFile.GetHexImageInfo(info)) {
        SetStatus(FHexFile.LastError());
        AddLog(StrF(S::BLErrorOpeningLog, {firmwareFile}));
        AddLog(FHexFile.LastError());
        SetStartEnabled(false);
        return;
    }
    if (FLink) FLink->SetBootloaderMode(true);
    SetStartEnabled(true);
    if (AutoStart) DownloadFirmwareClick();
}

void TBootloaderStateMachine::DownloadFirmwareClick() {
    if (!FStartEnabled || Running()) return;
    ClearLog();
    SetCloseBox(false);
    FBLRetryCount = 1;
    FBLState = BL_NOTCONNECTED;
    StopProgress();
    SetStatus(Str(S::BLConnecting));
    FProgresstimer.SetEnabled(true);
    // Unanswered by design: in application mode the device restarts into its bootloader.
    Send(BLCMD_READ_BOOTINFO, 2, 200);
    DeliverDeferred();
}

void TBootloaderStateMachine::FormClose() {
    AutoStart = false;
    FBootloaderTimer.SetEnabled(false);
    FProgresstimer.SetEnabled(false);
    FDeferredNoAnswer.clear();
    FBLState = BL_NONE;
    if (FResult != TBootloadResult::OK) FResult = TBootloadResult::Cancel;
    // Leaving bootloader mode makes the link identify the device again.
    if (FLink && FLink->BootloaderMode()) FLink->SetBootloaderMode(false);
}

// ---- link events ---------------------------------------------------------------------

void TBootloaderStateMachine::OnBLNoResponse(TBootloaderCmds cmd) {
    if (cmd == BLCMD_READ_BOOTINFO) {
        if (FBLState != BL_NOTCONNECTED && FBLState != BL_REOPENED) {
            AddLog(Str(S::BLErrorBootInfoCmd));
        } else if (FBLRetryCount < 1) {
            SetStatus(Str(S::BLCannotConnect));
            StopProgress();
            ComeToRest();
        } else {
            if (FBLState == BL_REOPENED) --FBLRetryCount;
            FBLState = BL_CONNECTED1;
            // Time for the device to come back as bootloader.
            FBootloaderTimer.SetInterval(5000);
            TimerOn();
        }
    } else if (FBLState != BL_NONE) {
        // The command pending in these states is the one after the one they name.
        if (FBLState == BL_ERASED) AddLog(Str(S::BLErrorErasing));
        if (FBLState == BL_PROGRAMMED) AddLog(Str(S::BLErrorProgramming));
        FBLState = BL_ERROR;
        TimerOn();
    }
    DeliverDeferred();
}

void TBootloaderStateMachine::OnBLOKResponse(TBootloaderCmds cmd, const QByteArray& data) {
    // data holds the payload and two CRC bytes: payload byte i exists when i + 2 < size.
    const bool hasTwoArgs = data.size() >= 5;
    const auto arg = [&](int i) { return int(uint8_t(data.at(i))); };
    switch (cmd) {
        case BLCMD_READ_BOOTINFO:
            if (hasTwoArgs) AddLog(StrF(S::BLBootloaderVersion, {arg(1), arg(2)}));
            if (FBLState == BL_CONNECTED1 || FBLState == BL_REOPENED) {
                FBLState = BL_CONNECTED2;
                TimerOn();
            } else if (FBLState == BL_NOTCONNECTED) {
                // Only a bootloader answers this command: the device is in its bootloader
                // already (an update was cut short, or its application is erased). There is
                // no restart to wait for; the download goes on from the erase, paced like
                // the steps after a reconnection.
                FBLState = BL_CONNECTED2;
                FBootloaderTimer.SetInterval(1000);
                TimerOn();
            }
            break;
        case BLCMD_ERASE_FLASH:
            AddLog(Str(S::BLFlashErased));
            if (FBLState == BL_CONNECTED2) {
                FBLState = BL_ERASED;
                TimerOn();
            }
            break;
        case BLCMD_PROGRAM_FLASH:
            AddLog(Str(S::BLFlashProgrammed));
            if (FBLState == BL_ERASED) {
                FBLState = BL_PROGRAMMED;
                TimerOn();
            }
            break;
        case BLCMD_READ_CRC: {
            THexImageInfo info;
            const bool imageOk = FHexFile.GetHexImageInfo(info);
            if (!imageOk) AddLog(FHexFile.LastError());
            // An answer without the two CRC bytes can never verify.
            const bool equal = imageOk && hasTwoArgs && (arg(1) + arg(2) * 256) == info.Crc;
            if (!equal) AddLog(Str(S::BLVerifyError));
            if (FBLState == BL_PROGRAMMED) {
                FBLState = equal ? BL_VERIFIED : BL_ERROR;
                TimerOn();
            }
            break;
        }
        default:
            AddLog(Str(S::BLUnknownAnswer));
            break;
    }
    DeliverDeferred();
}

void TBootloaderStateMachine::OnProgress(int percent) {
    SetProgress(qBound(0, percent, 100), FProgressMarquee);
}

// ---- the steps -----------------------------------------------------------------------

void TBootloaderStateMachine::BootloaderTimerTimer() {
    FBootloaderTimer.SetEnabled(false);
    switch (FBLState) {
        case BL_CONNECTED1:
            SetStatus(Str(S::BLConnecting));
            FBootloaderTimer.SetInterval(1000);
            if (FLink && FLink->Reopen()) {
                FBLState = BL_REOPENED;
                TimerOn();
            } else if (FBLRetryCount <= 0) {
                SetStatus(Str(S::BLCannotConnect));
                AddLog(Str(S::BLCantConnect));
                StopProgress();
                ComeToRest();
            } else {
                --FBLRetryCount;
                FBLState = BL_NOTCONNECTED;
                Send(BLCMD_READ_BOOTINFO, 2, 500);
            }
            break;
        case BL_REOPENED:
            SetStatus(Str(S::BLConnecting));
            Send(BLCMD_READ_BOOTINFO, 2, 500);
            break;
        case BL_CONNECTED2:
            AddLog(Str(S::BLErasing));
            SetStatus(Str(S::BLErasing));
            Send(BLCMD_ERASE_FLASH, 2, 5000);
            break;
        case BL_ERASED:
            AddLog(Str(S::BLProgramming));
            SetStatus(Str(S::BLDownloading));
            SetProgress(0, false);
            FProgresstimer.SetEnabled(false);
            if (!Send(BLCMD_PROGRAM_FLASH, 2, 500)) {
                AddLog(Str(S::BLNoFlashinfo));
                StopProgress();
                ComeToRest();
            }
            break;
        case BL_PROGRAMMED:
            StopProgress();
            FProgresstimer.SetEnabled(true);
            AddLog(Str(S::BLVerifying));
            SetStatus(Str(S::BLVerifying));
            if (!Send(BLCMD_READ_CRC, 2, 500)) {
                // No usable image to ask for: the verification cannot succeed.
                AddLog(Str(S::BLVerifyError));
                FBLState = BL_ERROR;
                TimerOn();
            }
            break;
        case BL_VERIFIED:
            AddLog(Str(S::BLProgrammedSuccessful));
            SetStatus(Str(S::BLDownloadSuccessful));
            Send(BLCMD_JMP_TO_APP, 1, 500);
            FBLState = BL_JUMPEDTOAPP;
            FBootloaderTimer.SetInterval(5000);
            TimerOn();
            break;
        case BL_JUMPEDTOAPP:
            FBLState = BL_NONE;
            StopProgress();
            FBootloaderTimer.SetEnabled(false);
            FProgresstimer.SetEnabled(false);
            FResult = TBootloadResult::OK;
            SetCloseBox(true);
            if (FView) FView->CloseRequested();
            break;
        case BL_ERROR:
            StopProgress();
            SetStatus(Str(S::BLErrorDownloading));
            ComeToRest();
            break;
        case BL_NONE:
        case BL_NOTCONNECTED:
        case BL_RETRY:
            break;
    }
    DeliverDeferred();
}

}  // namespace velquin
