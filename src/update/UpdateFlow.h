#pragma once
// The update flow without widgets: once per run, shortly after the main window is first
// shown, the manifest is fetched from the update source of "update.ini"; a newer program
// version is offered to the user, firmware files for the device's hardware versions are
// fetched without asking; a fetched installer can be started at once. The main window owns
// one, forwards its first showing, its timer and its posted messages, and shows the
// software download window through ISWDownloadView.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "DownLTd.h"
#include "SWUpdate_u.h"
#include "TimerSource.h"

namespace velquin {

class TMessageBoxes;

/// What the flow shows of the software download window.
class ISWDownloadView {
public:
    virtual ~ISWDownloadView() = default;
    virtual void SetVersionText(const QString& text) = 0;
    /// Shows the window (not modally) with its bar at 0.
    virtual void ShowWindow() = 0;
    virtual void CloseWindow() = 0;
    virtual bool WindowVisible() const = 0;
    virtual int Position() const = 0;
    virtual void SetPosition(int position) = 0;
};

/// How a downloaded installer is started.
struct TInstallerCommand {
    QString Program;
    QStringList Arguments;
};

struct TUpdateFlowOptions {
    /// The program file whose version an offer is compared with.
    QString ProgramFile;
    /// The program folder: every update file is saved and read there.
    QString ProgramDir;
    /// The working folder: "update.ini" is looked up there.
    QString WorkingDir;
    /// [Update] AutomaticSWInstall of the settings file.
    bool AutomaticSWInstall = false;
    TMessageBoxes* Boxes = nullptr;
    /// Posts MSG_UPDATE_INFO_READY / MSG_UPDATE_DOWNLOADED to the main window.
    std::function<void(int code)> PostMessage;
    /// Ends the program (after the installer was started).
    std::function<void()> EndProgram;
    /// Starts a process without waiting for it; null: QProcess::startDetached.
    std::function<bool(const QString& program, const QStringList& args, const QString& dir)>
        StartDetached;
    /// Finds a program on the PATH; null: QStandardPaths::findExecutable.
    std::function<QString(const QString& name)> FindExecutable;
    /// Certificate authorities for HTTPS update sources; empty: the system's.
    QString CABundle;
};

class TUpdateFlow {
public:
    /// `timer`: the one-shot update timer (1000 ms); `downloaded`: DownloadedFirmware as
    /// read at the program's start.
    TUpdateFlow(TUpdateFlowOptions options, std::unique_ptr<ITimerSource> timer,
                TFirmwareInfoList downloaded);
    ~TUpdateFlow();
    TUpdateFlow(const TUpdateFlow&) = delete;
    TUpdateFlow& operator=(const TUpdateFlow&) = delete;

    void SetView(ISWDownloadView* view) { FView = view; }

    /// The main window's first showing: with an update source, the download thread is made
    /// and the timer started.
    void FormFirstShown();
    /// The timer fired: the manifest is fetched.
    void UpdateTimerTimer();
    /// The download thread reached the end of its queue.
    void DownloadEnded();
    /// MSG_UPDATE_INFO_READY: the manifest is evaluated and the files it offers are queued.
    void UpdateInfoReady();
    /// MSG_UPDATE_DOWNLOADED: the firmware is taken over and the installer offered.
    void UpdateDownloaded();
    /// Progress of a download (only the software download window shows it).
    void DownloadProgress(int index, int32_t progress, int32_t size);

    /// A close request must ask first.
    bool UpdateInProgress() const { return FThread && FUpdatePhase != 0; }
    void CancelDownloads();

    /// The firmware hand-over: newer firmware than the device's is on disk for its hardware
    /// version.
    bool NewerFirmwareFor(const TFirmware& device, int hw) const;
    /// The DownloadedFirmware entry of hardware version `hw` (1..10); null outside.
    const TDLFirmwareInfo* DownloadedFirmwareFor(int hw) const;

    int UpdatePhase() const { return FUpdatePhase; }
    bool SWDownload() const { return FSWDownload; }
    const QString& DownloadFolder() const { return FDownloadFolder; }
    const TSWUpdateInfo& UpdateInfo() const { return FUpdateInfo; }
    const TSoftwareInfo& SoftwareInfo() const { return FSoftwareInfo; }
    const TFirmwareInfoList& FirmwareOffers() const { return FFirmwareOffers; }
    const TFirmwareInfoList& DownloadedFirmware() const { return FDownloadedFirmware; }
    TDLThread* Thread() const { return FThread.get(); }
    ITimerSource& UpdateTimer() { return *FUpdateTimer; }

    /// The command that installs `file` without questions: our Debian package through the
    /// system's administrator prompt (pkexec) and apt-get, any other file started with
    /// "/SILENT".
    static TInstallerCommand InstallerCommand(
        const QString& file, const std::function<QString(const QString&)>& findExecutable);

private:
    void StartDownloads();
    TDLConnType LinkType() const;
    QString Address(const QString& url) const;

    TUpdateFlowOptions FOptions;
    std::unique_ptr<ITimerSource> FUpdateTimer;
    ISWDownloadView* FView = nullptr;
    std::unique_ptr<TDLThread> FThread;
    int FUpdatePhase = 0;
    bool FSWDownload = false;
    QString FDownloadFolder;
    TSWUpdateInfo FUpdateInfo;
    TSoftwareInfo FSoftwareInfo;
    TFirmwareInfoList FFirmwareOffers;
    TFirmwareInfoList FDownloadedFirmware;
};

}  // namespace velquin
