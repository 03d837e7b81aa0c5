/*
 * Runs a program and firmware update in phases kept in FUpdatePhase: 0 idle, 1 fetching the
 * manifest, 2 fetching the installer and firmware files. FormFirstShown makes a TDLThread and arms
 * a one-shot timer when update.ini names a source. UpdateTimerTimer then queues the manifest, and
 * the end of that queue posts MSG_UPDATE_INFO_READY. UpdateInfoReady reads the manifest, queues
 * what is newer or missing and starts phase 2. The end of phase 2 posts MSG_UPDATE_DOWNLOADED only
 * when the thread reports DLT_OK, and UpdateDownloaded then records the firmware files and may
 * start the installer and end the program.
 */
#include "UpdateFlow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>

#include "MessageBox.h"
#include "PostedMessages.h"
#include "Strings.h"

namespace velquin {

TUpdateFlow::TUpdateFlow(TUpdateFlowOptions options, std::unique_ptr<ITimerSource> timer,
                         TFirmwareInfoList downloaded)
    : FOptions(std::move(options)),
      FUpdateTimer(timer ? std::move(timer) : std::make_unique<TQtTimerSource>()),
      FDownloadedFirmware(std::move(downloaded)) {
    // The timer stays off until FormFirstShown finds an update source; it then fires once, a
    // second later, because UpdateTimerTimer switches it off again.
    FUpdateTimer->SetEnabled(false);
    FUpdateTimer->SetInterval(1000);
    FUpdateTimer->OnTimer = [this] { UpdateTimerTimer(); };
    FDownloadFolder = FOptions.ProgramDir;
    for (TDLFirmwareInfo& o : FFirmwareOffers) ClearFirmwareInfo(o);
}

TUpdateFlow::~TUpdateFlow() {
    FUpdateTimer->SetEnabled(false);
    // Cleared so that no tick can call into this object once it is gone.
    FUpdateTimer->OnTimer = nullptr;
    // The worker is told to end; a transfer under way is broken off.
    FThread.reset();
}

void TUpdateFlow::FormFirstShown() {
    FUpdatePhase = 0;
    const QString ini = QDir(FOptions.WorkingDir).filePath(QString::fromLatin1(kUpdateIniName));
    // Without update.ini, or with a blank Link, no thread is made; every other entry point checks
    // FThread and then does nothing.
    if (!ReadUpdateSource(ini, FUpdateInfo) || FUpdateInfo.Link.trimmed().isEmpty()) return;
    FThread = std::make_unique<TDLThread>();
    FThread->CABundle = FOptions.CABundle;
    FThread->OnDownloadEnd = [this] { DownloadEnded(); };
    FUpdatePhase = 1;
    FUpdateTimer->SetEnabled(true);
}

TDLConnType TUpdateFlow::LinkType() const {
    const QString link = FUpdateInfo.Link.trimmed();
    if (link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) return DLC_HTTPS;
    if (link.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) return DLC_FTP;
    return DLC_HTTP;
}

QString TUpdateFlow::Address(const QString& url) const {
    return FUpdateInfo.Link.trimmed() + u'\\' + url;
}

void TUpdateFlow::UpdateTimerTimer() {
    FUpdateTimer->SetEnabled(false);
    if (FUpdatePhase != 1 || !FThread) return;
    FThread->ClearDownloadList();
    // The manifest fetch reports neither status nor progress, only its end through OnDownloadEnd.
    FThread->OnStatusChange = nullptr;
    FThread->OnProgress = nullptr;
    FDownloadFolder = FOptions.ProgramDir;
    if (!FUpdateInfo.Link.isEmpty())
        FThread->AddDownload(QStringLiteral("Info"),
                             QDir(FDownloadFolder).filePath(QString::fromLatin1(kManifestName)),
                             LinkType(), -1, Address(QString::fromLatin1(kManifestName)));
    if (FThread->DLCount() > 0) {
        FThread->StartDownload();
    } else {
        FUpdatePhase = 0;
    }
}

void TUpdateFlow::DownloadEnded() {
    // This runs as the worker's end report, when the queue may be refilled only by posted work.
    // Phase 1 therefore only posts, and the reading and queueing happen in UpdateInfoReady.
    if (FUpdatePhase == 1) {
        FUpdatePhase = 0;
        if (FOptions.PostMessage) FOptions.PostMessage(MSG_UPDATE_INFO_READY);
    } else if (FUpdatePhase == 2) {
        FUpdatePhase = 0;
        if (FView) FView->CloseWindow();
        // When a file failed or was cancelled, DLT_OK is not reported and nothing is recorded or
        // installed.
        if (FThread && FThread->DLStatus() == DLT_OK && FOptions.PostMessage)
            FOptions.PostMessage(MSG_UPDATE_DOWNLOADED);
    }
}

void TUpdateFlow::UpdateInfoReady() {
    if (!FThread) return;
    FThread->ClearDownloadList();
    FSWDownload = false;
    // The manifest just fetched, or the one of an earlier run when the fetch failed.
    const QString manifest = QDir(FDownloadFolder).filePath(QString::fromLatin1(kManifestName));

    const bool softwareRead = ReadSoftwareInfo(manifest, FSoftwareInfo);
    // Empty for a refused file name, so no installer is offered even when the version is newer.
    const QString installer = LocalUpdateFile(FDownloadFolder, FSoftwareInfo.URL);
    if (softwareRead && !FSoftwareInfo.URL.isEmpty() && !installer.isEmpty() &&
        SoftwareIsNewer(FOptions.ProgramFile, FSoftwareInfo)) {
        // Without a message box service, the answer counts as no.
        const bool yes =
            FOptions.Boxes &&
            FOptions.Boxes->ConfirmYesNo(StrF(S::UpdFoundNewVersion,
                                              {(long long)FSoftwareInfo.MajVers,
                                               (long long)FSoftwareInfo.MinVers,
                                               (long long)FSoftwareInfo.Release}));
        if (yes) {
            FThread->AddDownload(QStringLiteral("Software"), installer, LinkType(),
                                 FSoftwareInfo.Size, Address(FSoftwareInfo.URL));
            FSWDownload = true;
        }
    }

    if (ReadFirmwareOffers(manifest, FFirmwareOffers)) {
        for (const TDLFirmwareInfo& o : FFirmwareOffers) {
            if (o.URL.isEmpty()) continue;
            const QString local = LocalUpdateFile(FDownloadFolder, o.URL);
            // A firmware file already present at its offered size is not fetched again. Firmware
            // is queued whether or not the program update was accepted.
            if (local.isEmpty() || LocalFirmwareReady(local, o.Size)) continue;
            FThread->AddDownload(QStringLiteral("Firmware"), local, LinkType(), o.Size,
                                 Address(o.URL));
        }
    }

    // With nothing to fetch, the flow goes back to idle without showing the window.
    if (FThread->DLCount() == 0) {
        FUpdatePhase = 0;
        return;
    }
    // The window only accompanies a program download; firmware alone is fetched without it.
    if (FSWDownload && FView) {
        FView->SetVersionText(StrF(S::UpdVersionLabel, {(long long)FSoftwareInfo.MajVers,
                                                        (long long)FSoftwareInfo.MinVers,
                                                        (long long)FSoftwareInfo.Release}));
        FView->ShowWindow();
    }
    StartDownloads();
}

void TUpdateFlow::StartDownloads() {
    FUpdatePhase = 2;
    // Entries are reset between queues, before the worker starts, as SetAllStatus requires.
    FThread->SetAllStatus(DL_None);
    FThread->OnProgress = [this](int index, int32_t progress, int32_t size) {
        DownloadProgress(index, progress, size);
    };
    FThread->OnStatusChange = [](int) {};
    FThread->StartDownload();
}

void TUpdateFlow::DownloadProgress(int, int32_t progress, int32_t size) {
    if (!FView || !FView->WindowVisible()) return;
    if (size <= 0) {
        // Unknown size: the bar only shows that something is going on.
        const int next = FView->Position() + 10;
        // From 90 the bar reaches 100; from 95 the next step would be 105, so it starts again at
        // 0.
        FView->SetPosition(next > 100 ? 0 : next);
    } else {
        // Example: 32768 of 65536 bytes shows 50.
        FView->SetPosition(int(std::lround(double(progress) * 100.0 / double(size))));
    }
}

void TUpdateFlow::UpdateDownloaded() {
    // All offers are recorded, including those skipped because their file was already there;
    // NewerFirmwareFor still checks each file before offering it.
    FDownloadedFirmware = FFirmwareOffers;
    for (TDLFirmwareInfo& o : FDownloadedFirmware)
        if (!o.URL.isEmpty()) o.URL = LocalUpdateFile(FDownloadFolder, o.URL);

    if (!FSWDownload || !FOptions.AutomaticSWInstall || !FOptions.Boxes) return;
    if (FOptions.Boxes->Show(MsgKind::Confirmation, Str(S::UpdInstallNow), MB_Yes | MB_Cancel) !=
        MB_Yes)
        return;
    const QString installer = LocalUpdateFile(FDownloadFolder, FSoftwareInfo.URL);
    const auto find = FOptions.FindExecutable ? FOptions.FindExecutable : [](const QString& name) {
        return QStandardPaths::findExecutable(name);
    };
    const TInstallerCommand cmd = InstallerCommand(installer, find);
    const auto start = FOptions.StartDetached
                           ? FOptions.StartDetached
                           : [](const QString& program, const QStringList& args,
                                const QString& dir) {
                                 return QProcess::startDetached(program, args, dir);
                             };
    // The installer is started in the download folder, detached, so it keeps running after this
    // program ends.
    if (installer.isEmpty() || !start(cmd.Program, cmd.Arguments, FDownloadFolder)) {
        // The program stays open: the user can install by hand.
        FOptions.Boxes->Error(StrF(S::UpdInstallerNotStarted, {installer}));
        return;
    }
    // Reached only after the installer has started.
    if (FOptions.EndProgram) FOptions.EndProgram();
}

TInstallerCommand TUpdateFlow::InstallerCommand(
    const QString& file, const std::function<QString(const QString&)>& findExecutable) {
    if (file.endsWith(QLatin1String(".deb"), Qt::CaseInsensitive)) {
        // Our package installs through the package manager; the system asks for the
        // administrator's password (pkexec), not the program.
        const QString pkexec = findExecutable ? findExecutable(QStringLiteral("pkexec")) : QString();
        QString aptGet = findExecutable ? findExecutable(QStringLiteral("apt-get")) : QString();
        // When the search finds nothing, the usual path is used.
        if (aptGet.isEmpty()) aptGet = QStringLiteral("/usr/bin/apt-get");
        const QStringList install{QStringLiteral("install"), QStringLiteral("-y"),
                                  QFileInfo(file).absoluteFilePath()};
        // With pkexec found, the command is pkexec running "<apt-get> install -y <absolute file>";
        // without it, apt-get is started directly.
        if (!pkexec.isEmpty()) return {pkexec, QStringList{aptGet} + install};
        return {aptGet, install};
    }
    // Any other installer runs as it is, told to ask nothing; a downloaded file carries no
    // permission to run, so it is given one.
    QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner);
    return {QFileInfo(file).absoluteFilePath(), {QStringLiteral("/SILENT")}};
}

void TUpdateFlow::CancelDownloads() {
    if (FThread) FThread->CancelDownload();
}

const TDLFirmwareInfo* TUpdateFlow::DownloadedFirmwareFor(int hw) const {
    // The pointer goes into FDownloadedFirmware and stays valid while the flow lives;
    // UpdateDownloaded replaces the contents it points at.
    if (hw < 1 || hw > kFirmwareHWCount) return nullptr;
    return &FDownloadedFirmware[size_t(hw - 1)];
}

bool TUpdateFlow::NewerFirmwareFor(const TFirmware& device, int hw) const {
    // Hardware version 10 is never newer here, because FirmwareIsNewer accepts only 1..9.
    if (!FirmwareIsNewer(device, hw, FDownloadedFirmware)) return false;
    const TDLFirmwareInfo* fw = DownloadedFirmwareFor(hw);
    // The file must be there, whole: a firmware file that failed is never offered.
    return fw && LocalFirmwareReady(fw->URL, fw->Size);
}

}  // namespace velquin
