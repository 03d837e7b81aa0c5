#include "ProgramManager.h"

#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

#include "AboutFrm.h"
#include "ClientFrm.h"
#include "CopyProgFrm.h"
#include "DBData.h"
#include "Data_def.h"
#include "FileVersion.h"
#include "NewProgFrm.h"
#include "PwdFrm.h"
#include "QtMessageBoxes.h"
#include "SWUpdate_u.h"
#include "Sqlite.h"
#include "StartupSupport.h"
#include "Strings.h"
#include "Translations.h"
#include "User_u.h"

namespace velquin {

TVelquinApplication::TVelquinApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVelquinApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const TDbError& e) {
        if (FBoxes) FBoxes->Error(StrF(S::DatabaseErrorFmt, {e.Text()}));
    } catch (const std::exception& e) {
        if (FBoxes) FBoxes->Error(QString::fromUtf8(e.what()));
    }
    return false;
}

TProgramManager::TProgramManager(TStartupOptions options) : FOptions(std::move(options)) {
    if (!FOptions.Clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        FOptions.Clock = [timer] { return timer->elapsed(); };
    }
    if (!FOptions.Sleep) FOptions.Sleep = [](qint64 ms) { QThread::msleep(ms); };
    if (!FOptions.ErrorOutput)
        FOptions.ErrorOutput = [](const QString& text) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        };
    if (!FOptions.Boxes) {
        FOwnBoxes = std::make_unique<TQtMessageBoxes>();
        FOptions.Boxes = FOwnBoxes.get();
    }
    FCtx.Boxes = FOptions.Boxes;
}

TProgramManager::~TProgramManager() {
    FMainFrm.reset();
    FDb.reset();
}

TProgramManager::TStartResult TProgramManager::Start() {
    QCoreApplication::setApplicationName(Str(S::AppTitle));
    FCtx.Folders = TFolders::Resolve(FOptions.ProgramDir);
    if (!FOptions.WorkingDir.isEmpty()) FCtx.Folders.WorkingDir = FOptions.WorkingDir;
    const QString programFile = FOptions.MainFrm.ProgramFile.isEmpty()
                                    ? QCoreApplication::applicationFilePath()
                                    : FOptions.MainFrm.ProgramFile;

    // The splash: painted at once, before the slow part of the start-up. Nothing else
    // exists yet, so letting the window system show it cannot run any of our handlers.
    auto splash = std::make_unique<TAboutForm>(VersionStringOf(programFile), false);
    splash->setObjectName(QStringLiteral("SplashForm"));
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const qint64 splashStart = FOptions.Clock();
    Step(QStringLiteral("Splash"));

    FSingleInstance = std::make_unique<TSingleInstance>(Str(S::AppTitle), FOptions.LockDir);
    Step(QStringLiteral("SingleInstance"));
    if (!FSingleInstance->Acquire()) {
        splash->hide();
        splash.reset();
        FCtx.Boxes->Information(Str(S::AlreadyOpened));
        return TStartResult::AlreadyOpened;
    }

    const TCommandLineResult cmd = ParseCommandLine(FOptions.Arguments);
    FCtx.CheckContentFile = cmd.CheckContentFile;
    if (cmd.Rejected) FOptions.ErrorOutput(StrF(S::BadArgument, {*cmd.Rejected}));
    Step(QStringLiteral("CommandLine"));

    FDataDef = std::make_unique<TDataDef>();
    FUser = std::make_unique<TUserSession>();
    FCtx.DataDef = FDataDef.get();
    FCtx.User = FUser.get();
    FDb = std::make_unique<TDBDataModule>(FCtx.Folders, *FCtx.Boxes, *FDataDef);
    FDb->DataModuleCreate();  // a failure was shown; the window starts without data
    FCtx.Db = FDb.get();
    Step(QStringLiteral("DataModule"));

    // The firmware fetched in an earlier run, before any window exists: a device can be
    // offered it without a new fetch.
    if (!FOptions.MainFrm.DownloadedFirmware)
        FOptions.MainFrm.DownloadedFirmware = ReadDownloadedFirmware(FCtx.Folders.ProgramDir);
    FMainFrm = std::make_unique<TMainFrm>(FCtx, FOptions.MainFrm);
    if (auto* qtBoxes = dynamic_cast<TQtMessageBoxes*>(FCtx.Boxes))
        qtBoxes->SetFallbackParent(FMainFrm.get());
    Step(QStringLiteral("MainFrm"));

    // The secondary windows, hidden until their callers show them; the main window owns
    // them and the pages find them by name.
    new TPwdForm(FMainFrm.get());
    Step(QStringLiteral("PwdForm"));
    new TNewProgForm(FCtx, FMainFrm.get());
    Step(QStringLiteral("NewProgForm"));
    new TClientForm(FCtx, FMainFrm.get());
    Step(QStringLiteral("ClientForm"));
    new TCopyProgForm(FMainFrm.get());
    Step(QStringLiteral("CopyProgForm"));

    const qint64 elapsed = FOptions.Clock() - splashStart;
    if (elapsed < FOptions.SplashMinimumMs) FOptions.Sleep(FOptions.SplashMinimumMs - elapsed);
    Step(QStringLiteral("SplashWait"));

    splash->hide();
    splash.reset();
    FMainFrm->show();
    Step(QStringLiteral("MainShown"));
    return TStartResult::Running;
}

int TProgramManager::Main(int argc, char** argv) {
    TVelquinApplication app(argc, argv);
    // The window belongs to the launcher installed as org.velquin.ProgramManager.desktop: the
    // desktop file name is told to the window system, and the entry's StartupWMClass names
    // the window's class instance (the executable's name).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velquin.ProgramManager"));
    // The texts in the system's language (LANG, LC_ALL, LC_MESSAGES), before any window or
    // message box is made; English where the program has no translation.
    InstallTranslations(QLocale());
    TStartupOptions options;
    options.Arguments = QCoreApplication::arguments().mid(1);
    TProgramManager manager(std::move(options));
    app.SetBoxes(manager.Context().Boxes);
    if (manager.Start() == TStartResult::AlreadyOpened) return 0;
    const int result = QApplication::exec();
    app.SetBoxes(nullptr);
    return result;
}

}  // namespace velquin
