#pragma once
// The firmware download as a state machine without widgets: everything the firmware
// window does except drawing. The window shows what the machine reports through
// IBootloadView, forwards its clicks, and lets the machine run its two timers.
//
// Wiring by the owner:
//   link events      OnBLNoResponse / OnBLOKResponse / OnProgress  -> the same methods here
//   window           FormShow(...) when shown, DownloadFirmwareClick() for the panel, its
//                    label and the picture button, FormClose() when it closes
//   timers           the machine takes both timers' OnTimer itself
//
// Steps: restart the device into its bootloader (an information request it does not answer
// in application mode), reconnect, read the bootloader version, erase, program every
// record, compare the CRC, start the new application.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>

#include "BootloaderProtocol.h"
#include "HexFormat_u.h"
#include "TimerSource.h"

namespace velquin {

enum TBootloaderState {
    BL_NONE = 0,
    BL_NOTCONNECTED = 1,
    BL_CONNECTED1 = 2,
    BL_REOPENED = 3,
    BL_CONNECTED2 = 4,
    BL_ERASED = 5,
    BL_PROGRAMMED = 6,
    BL_VERIFIED = 7,
    BL_JUMPEDTOAPP = 8,
    BL_ERROR = 9,
    BL_RETRY = 10,  // never entered
};

/// What the download needs from the device link. Its events come back through
/// TBootloaderStateMachine::OnBLNoResponse / OnBLOKResponse / OnProgress.
class IBootloaderLink {
public:
    virtual ~IBootloaderLink() = default;
    /// Prepares a bootloader command that the link sends `retries` times, waiting
    /// `delayInMs` after each for the answer. False when there is nothing to send.
    virtual bool SendBootloaderCommand(TBootloaderCmds cmd, uint16_t retries,
                                       uint16_t delayInMs) = 0;
    /// Enumerates again and binds the first matching device without identifying it.
    /// True when a device is bound afterwards.
    virtual bool Reopen() = 0;
    virtual bool BootloaderMode() const = 0;
    virtual void SetBootloaderMode(bool on) = 0;
};

/// What the firmware window shows. Every method has an empty default.
class IBootloadView {
public:
    virtual ~IBootloadView() = default;
    virtual void LogCleared() {}
    virtual void LogAdded(const QString& line) {}
    virtual void StatusChanged(const QString& text) {}
    /// Position 0..100; marquee: the bar only shows that something is going on.
    virtual void ProgressChanged(int position, bool marquee) {}
    virtual void CloseBoxChanged(bool enabled) {}
    /// The panel, its label and the picture button that start the download.
    virtual void StartEnabledChanged(bool enabled) {}
    virtual void VersionChanged(const QString& text) {}
    /// The download is complete: close the window with the result OK.
    virtual void CloseRequested() {}
};

enum class TBootloadResult { None, OK, Cancel };

class TBootloaderStateMachine {
public:
    static constexpr int kProgressStep = 10;
    static constexpr int kProgressTimerMs = 1000;

    TBootloaderStateMachine(THexFile& hexFile, ITimerSource& bootloaderTimer,
                            ITimerSource& progressTimer);
    ~TBootloaderStateMachine();
    TBootloaderStateMachine(const TBootloaderStateMachine&) = delete;
    TBootloaderStateMachine& operator=(const TBootloaderStateMachine&) = delete;

    /// The link may be absent: every command is then reported unanswered.
    void SetLink(IBootloaderLink* link) { FLink = link; }
    void SetView(IBootloadView* view) { FView = view; }

    /// Start at once when shown (the update flow's automatic offer).
    bool AutoStart = false;

    /// The window is shown: opens and checks the firmware file, switches the link to
    /// bootloader mode when the file is usable.
    void FormShow(const QString& versionText, const QString& firmwareFile);
    /// Click on the start panel, its label or the picture button. Does nothing while a
    /// download runs or when the file is not usable.
    void DownloadFirmwareClick();
    /// The window closes: timers off, AutoStart off, the link back in its normal mode.
    /// The result is Cancel unless the download completed.
    void FormClose();

    void OnBLNoResponse(TBootloaderCmds cmd);
    /// `data`: the answer's bytes with its two CRC bytes, as the link delivers them.
    void OnBLOKResponse(TBootloaderCmds cmd, const QByteArray& data);
    void OnProgress(int percent);

    void BootloaderTimerTimer();
    void ProgresstimerTimer();

    TBootloaderState BLState() const { return FBLState; }
    int BLRetryCount() const { return FBLRetryCount; }
    bool Running() const { return FBLState != BL_NONE; }
    const QStringList& Log() const { return FLog; }
    const QString& Status() const { return FStatus; }
    int ProgressPosition() const { return FProgressPosition; }
    bool ProgressMarquee() const { return FProgressMarquee; }
    bool CloseBox() const { return FCloseBox; }
    bool StartEnabled() const { return FStartEnabled; }
    const QString& VersionText() const { return FVersionText; }
    TBootloadResult Result() const { return FResult; }

private:
    bool Send(TBootloaderCmds cmd, uint16_t retries, uint16_t delayInMs);
    void DeliverDeferred();
    void StopProgress();
    void SetProgress(int position, bool marquee);
    void ClearLog();
    void AddLog(const QString& line);
    void SetStatus(const QString& text);
    void SetCloseBox(bool enabled);
    void SetStartEnabled(bool enabled);
    void ComeToRest();
    void TimerOn();

    THexFile& FHexFile;
    ITimerSource& FBootloaderTimer;
    ITimerSource& FProgresstimer;
    IBootloaderLink* FLink = nullptr;
    IBootloadView* FView = nullptr;

    TBootloaderState FBLState = BL_NONE;
    int FBLRetryCount = 0;
    QStringList FLog;
    QString FStatus;
    int FProgressPosition = 0;
    bool FProgressMarquee = true;
    bool FCloseBox = true;
    bool FStartEnabled = false;
    QString FVersionText;
    TBootloadResult FResult = TBootloadResult::None;
    // Commands sent while no link is there, reported unanswered once the current handler
    // has finished (as a link reports them after its resend delays).
    std::deque<TBootloaderCmds> FDeferredNoAnswer;
    bool FDelivering = false;
};

}  // namespace velquin
