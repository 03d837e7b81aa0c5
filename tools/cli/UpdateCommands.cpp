// check-update and download: the update source of a practice checked, and single files
// fetched, through the program's own download thread (for an office PC that fetches updates
// for a practice without internet, or a nightly check).
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

#include "Commands.h"
#include "DownLTd.h"
#include "FileVersion.h"
#include "Folders.h"
#include "SWUpdate_u.h"
#include "Strings.h"

namespace velquin::cli {
namespace {

TDLConnType TypeOf(const QString& url) {
    if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) return DLC_HTTPS;
    if (url.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) return DLC_FTP;
    return DLC_HTTP;
}

/// Fetches one file through the download thread; a progress line while standard output is
/// a terminal. On failure `error` holds the cause in one line.
bool Fetch(const QString& url, const QString& dest, bool ranged, const QString& caFile,
           const QString& ftpUser, const QString& ftpPassword, QString& error) {
    TDLThread thread;
    // The time a crawling transfer is given; only the tests shorten it, to stay quick.
    bool stallGiven = false;
    const int stall =
        qEnvironmentVariableIntValue("VELQUIN_TEST_DOWNLOAD_STALL_SECONDS", &stallGiven);
    if (stallGiven && stall > 0) thread.StallSeconds = stall;
    thread.AllAtOnce = !ranged;
    thread.CABundle = caFile;
    thread.FTPUser = ftpUser;
    thread.FTPPwd = ftpPassword;
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    QEventLoop loop;
    thread.OnDownloadEnd = [&] { loop.quit(); };
    if (terminal)
        thread.OnProgress = [](int, int32_t progress, int32_t size) {
            if (size > 0)
                std::printf("\r%3d%% %d of %d bytes", int(qint64(progress) * 100 / size),
                            progress, size);
            else
                std::printf("\r%d bytes", progress);
            std::fflush(stdout);
        };
    thread.AddDownload(QStringLiteral("File"), dest, TypeOf(url), -1, url);
    thread.StartDownload();
    loop.exec();
    if (terminal) std::printf("\n");
    if (thread.DLStatus() == DLT_OK) return true;
    error = thread.GetDLError(0);
    return false;
}

/// A text of the manifest or the command line as one printable line: control characters
/// become "?", so none can split the line or reach the terminal as a sequence.
QByteArray Printable(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = u'?';
    return out.toLocal8Bit();
}

QString ProgramDirOf(QStringList& args) {
    return TFolders::Resolve(TakeOption(args, "--program-dir")).ProgramDir;
}

}  // namespace

int CmdDownload(const QStringList& argsIn) {
    QStringList args = argsIn;
    const bool givenDir = args.contains(QStringLiteral("--program-dir"));
    const QString programDir = ProgramDirOf(args);
    const bool ranged = TakeFlag(args, "--ranged");
    const QString caFile = TakeOption(args, "--cacert");
    const QString ftpUser = TakeOption(args, "--ftp-user");
    const QString ftpPassword = TakeOption(args, "--ftp-password");
    if (args.size() != 2)
        return Fail("usage: download [--program-dir DIR] URL DEST [--ranged] [--cacert FILE] "
                    "[--ftp-user USER --ftp-password PASSWORD]");
    const QString url = args[0];
    // A relative destination lies in the program folder when one is named.
    const QString dest = givenDir ? QDir(programDir).absoluteFilePath(args[1])
                                  : QFileInfo(args[1]).absoluteFilePath();
    QString error;
    if (!Fetch(url, dest, ranged, caFile, ftpUser, ftpPassword, error))
        return Fail(StrF(S::DlCouldNotFetch, {url, error}));
    std::printf("saved %s (%lld bytes)\n", Printable(dest).constData(),
                QFileInfo(dest).size());
    return 0;
}

int CmdCheckUpdate(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString programDir = ProgramDirOf(args);
    const QString caFile = TakeOption(args, "--cacert");
    if (!args.isEmpty()) return Fail(QStringLiteral("unexpected argument \"%1\"").arg(args[0]));
    // update.ini: the working folder's, as the program reads it, else the program folder's.
    TSWUpdateInfo source;
    const QString ini = QString::fromLatin1(kUpdateIniName);
    if (!ReadUpdateSource(QDir::current().filePath(ini), source) &&
        !ReadUpdateSource(QDir(programDir).filePath(ini), source))
        return Fail(QStringLiteral("no %1 in the working folder or in %2").arg(ini, programDir));
    const QString link = source.Link.trimmed();
    if (link.isEmpty()) return Fail(QStringLiteral("%1 names no update source").arg(ini));
    const QString manifest = QDir(programDir).filePath(QString::fromLatin1(kManifestName));
    const QString address = link + u'/' + QString::fromLatin1(kManifestName);
    QString error;
    if (!Fetch(address, manifest, false, caFile, source.User, source.Pwd, error))
        return Fail(StrF(S::DlCouldNotFetch, {address, error}));

    int offers = 0;
    TSoftwareInfo software;
    if (ReadSoftwareInfo(manifest, software) && !software.URL.isEmpty() &&
        SoftwareIsNewer(TFileVersion::Compiled(), software)) {
        std::printf("software %d.%d.%d %s\n", software.MajVers, software.MinVers,
                    software.Release,
                    Printable(link + u'/' + QString(software.URL).replace(u'\\', u'/')).constData());
        ++offers;
    }
    TFirmwareInfoList firmware;
    ReadFirmwareOffers(manifest, firmware);
    for (int hw = 1; hw <= kFirmwareHWCount; ++hw) {
        const TDLFirmwareInfo& o = firmware[size_t(hw - 1)];
        const QString local = LocalUpdateFile(programDir, o.URL);
        // Only what the program would still fetch: a file it has whole is no offer.
        if (o.URL.isEmpty() || local.isEmpty() || LocalFirmwareReady(local, o.Size)) continue;
        std::printf("firmware %d %s %s\n", hw,
                    Printable(o.Vers.FullTxt).constData(),
                    Printable(UpdateFileName(o.URL)).constData());
        ++offers;
    }
    if (offers == 0) std::printf("up-to-date\n");
    return 0;
}

}  // namespace velquin::cli
