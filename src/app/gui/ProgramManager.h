#pragma once
// The program's entry sequence: splash, single instance, command line, database module,
// main window, the hidden secondary windows, the splash's minimum time, and the message
// loop. The application owns every long-lived object and destroys the windows before the
// database module.

#include <QApplication>
#include <QStringList>
#include <functional>
#include <memory>

#include "AppContext.h"
#include "MainFrm.h"

namespace velquin {

class TAboutForm;
class TDBDataModule;
class TDataDef;
class TMessageBoxes;
class TSingleInstance;
class TUserSession;

/// The GUI application. A failure that escapes an event handler ends up here and is shown
/// as an error box instead of crossing Qt's event dispatch.
class TVelquinApplication : public QApplication {
public:
    TVelquinApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    void SetBoxes(TMessageBoxes* boxes) { FBoxes = boxes; }

private:
    TMessageBoxes* FBoxes = nullptr;
};

struct TStartupOptions {
    /// The command-line arguments without the program name.
    QStringList Arguments;
    /// Program folder; empty = $VELQUIN_PROGRAM_DIR or the executable's folder.
    QString ProgramDir;
    /// Working folder (bare file names); empty = the process's current folder.
    QString WorkingDir;
    /// Folder of the single-instance lock; empty = the user's runtime folder.
    QString LockDir;
    /// The splash stays at least this long (whole milliseconds of the start-up clock).
    qint64 SplashMinimumMs = 3000;
    /// Start-up clock in milliseconds and the wait that does not process messages.
    std::function<qint64()> Clock;
    std::function<void(qint64)> Sleep;
    /// Message boxes; null = real ones.
    TMessageBoxes* Boxes = nullptr;
    /// Where a rejected command-line argument is reported; null = standard error.
    std::function<void(const QString&)> ErrorOutput;
    TMainFrmOptions MainFrm;
};

class TProgramManager {
public:
    enum class TStartResult { Running, AlreadyOpened };

    explicit TProgramManager(TStartupOptions options = {});
    ~TProgramManager();

    /// Everything up to the message loop; the main window is shown when it returns Running.
    /// AlreadyOpened: another instance runs, the user was told, nothing else was created.
    TStartResult Start();
    /// The start-up steps in the order they ran.
    const QStringList& StartupSteps() const { return FSteps; }

    TAppContext& Context() { return FCtx; }
    TMainFrm* MainFrm() const { return FMainFrm.get(); }
    TDBDataModule* DataModule() const { return FDb.get(); }

    /// main(): the application, real boxes, start-up and the message loop.
    static int Main(int argc, char** argv);

private:
    void Step(const QString& name) { FSteps << name; }

    TStartupOptions FOptions;
    QStringList FSteps;
    std::unique_ptr<TMessageBoxes> FOwnBoxes;
    std::unique_ptr<TSingleInstance> FSingleInstance;  // held until the process ends
    std::unique_ptr<TDataDef> FDataDef;
    std::unique_ptr<TUserSession> FUser;
    TAppContext FCtx;
    std::unique_ptr<TDBDataModule> FDb;
    // Declared last: the windows go before the database module they use.
    std::unique_ptr<TMainFrm> FMainFrm;
};

}  // namespace velquin
