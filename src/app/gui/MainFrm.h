#pragma once
// TMainFrm: the program's one working window. A row of page buttons over the pages
// (Programs, Devices, Program Configuration, Tools, About), the status bar with the device
// state and the access level, the transfer progress with its clear timer, the logon, and the
// messages the window posts to itself so that work runs after the current handler.
//
// The window reads the settings file, the list-names library, the side data files and the
// password table while it is created, in the order the program has always used; the
// application (TProgramManager) creates it after the database module.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "AppContext.h"
#include "LinkTiming.h"
#include "PostedMessages.h"
#include "SWUpdate_u.h"
#include "StartupSupport.h"
#include "TimerSource.h"
#include "User_u.h"

class QAction;
class QProgressBar;
class QStackedWidget;
class QTimer;

namespace velquin {

class TMainStatusBar;
class TPageTabBar;
class TPwdForm;
class TDevicesPage;
class TProgramConfigPage;
class TToolsPage;
class TClientProgramsPage;
class HidBackend;
class THID_VelquinController;
class TUpdateFlow;
class TSWDownloadForm;

struct TMainFrmOptions {
    /// The program file whose version the About page shows; empty = the running executable.
    QString ProgramFile;
    /// Makes the HID transport of the device link; null = the real one (hidapi, or the
    /// simulator socket named by VELQUIN_DEVICE_SIM).
    std::function<std::unique_ptr<HidBackend>()> CreateBackend;
    /// Timing of the device link; null = real timer and local time.
    std::function<TLinkTiming()> CreateLinkTiming;
    /// Timers of the update check and of the firmware download window; null = real ones.
    std::function<std::unique_ptr<ITimerSource>()> CreateTimer;
    /// The firmware fetched in earlier runs, read at the program's start; nullopt = read by
    /// the window from the program folder.
    std::optional<TFirmwareInfoList> DownloadedFirmware;
    /// Certificate authorities for an HTTPS update source; empty = the system's.
    QString UpdateCABundle;
    /// How often the window looks whether another program changed or replaced the database
    /// (milliseconds; 0 = never).
    int DatabaseWatchMs = 1000;
};

class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    enum TPage : int {
        PG_Programs = 0,
        PG_Devices,
        PG_ProgramConfiguration,
        PG_Tools,
        PG_About,
        PG_Count
    };
    static constexpr int kClientWidth = 1008;
    static constexpr int kClientHeight = 689;

    explicit TMainFrm(TAppContext& ctx, TMainFrmOptions options = {}, QWidget* parent = nullptr);
    ~TMainFrm() override;

    TAppContext& Context() { return FCtx; }
    /// "Version %d.%d.%d" of the program file; empty when it carries no version.
    const QString& VersionString() const { return FVersionString; }
    bool AutomaticSWInstallFlag() const { return FAutomaticSWInstallFlag; }
    /// The seven list titles: built-in captions, or those of the list-names library.
    const TPMListNames& ListTitles() const { return FListTitles; }

    // ---- Pages -------------------------------------------------------------------------
    int ActivePage() const;
    /// Changes the page through the page-change rule (the Devices page may ask about its
    /// unposted edits). False when the change was refused or the page does not exist.
    bool SetActivePage(int page);
    QWidget* PageSheet(int page) const;
    /// The Devices page; null when the database is not available.
    TDevicesPage* DevicesPage() const { return FDevicesPage; }
    TProgramConfigPage* ProgramConfigPage() const { return FProgramConfigPage; }
    TToolsPage* ToolsPage() const { return FToolsPage; }
    /// The Programs page's content: the page, or the text that says it is not available.
    QWidget* ProgramsPage() const { return FProgramsPage; }
    /// The Programs page; null when the database is not available.
    TClientProgramsPage* ClientProgramsPage() const { return FClientProgramsPage; }

    // ---- Actions -----------------------------------------------------------------------
    QAction* ProgramsAction() const { return FProgramsAction; }
    QAction* DeviceEditAction() const { return FDeviceEditAction; }
    QAction* TherapyEditAction() const { return FTherapyEditAction; }
    QAction* ReportAction() const { return FReportAction; }
    QAction* LogonAction() const { return FLogonAction; }
    QAction* AboutAction() const { return FAboutAction; }
    QAction* ExitAction() const { return FExitAction; }

    /// The logon: password dialog; on OK the level of the password (a wrong one gives
    /// Level 1), applied when it changed.
    void LogonActionExecute();
    /// Modal About window with its close button.
    void AboutActionExecute();
    /// Applies the current access level to the status bar and the pages.
    void ApplyAccessLevel();
    TPwdForm* PwdForm();

    /// The device link, owned by the window; null only while it is being created.
    THID_VelquinController* VelquinController() const;

    // ---- Status bar and progress -------------------------------------------------------
    TMainStatusBar* MainStatusBar() const { return FStatusBar; }
    void RefreshStatusBar();
    /// Name of the connected device as the device link reports it; empty when none.
    QString ConnectedDeviceName() const;
    /// The device link ignores attached devices (settings file).
    bool DevicesIgnored() const;
    /// The transfer progress bar and its one-second clear timer, both on the Programs
    /// page, which moves the bar with the link's progress; null without a database.
    QProgressBar* ProgressBar() const;
    QTimer* ClearProgressTimer() const;

    // ---- The database and other programs ----------------------------------------------
    /// One look whether another program committed to the database or replaced its file (a
    /// restore from the command line): a replaced file is opened again and said so once;
    /// then the shown page reads its lists anew, keeping the user's selection. Put off while
    /// an editor, a dialog or unposted edits are open: false then, and the next look sees it.
    bool CheckDatabaseChanges();
    QTimer* DatabaseWatchTimer() const { return FDbWatchTimer; }

    // ---- Posted messages ---------------------------------------------------------------
    /// Posts one of the window's messages to itself; it runs after the current handler.
    void PostMessage(int code, void* node = nullptr, void* tree = nullptr);
    /// Who handles a posted code; a code without handler is dropped.
    void SetMessageHandler(int code, std::function<void(const TPostedMessage&)> handler);

    // ---- Closing -----------------------------------------------------------------------
    /// The update flow tells whether a download is under way and how to cancel it; a close
    /// request asks first while one is.
    void SetUpdateDownload(std::function<bool()> inProgress, std::function<void()> cancel);

    // ---- Updates -----------------------------------------------------------------------
    /// The update flow (update check, downloads, firmware hand-over).
    TUpdateFlow* UpdateFlow() const { return FUpdateFlow.get(); }
    TSWDownloadForm* SWDownloadForm() const { return FSWDownloadForm; }
    /// MSG_DEVICE_STATUS: newer firmware for the connected device is on disk; the firmware
    /// download window is shown modally.
    void DeviceStatusMessage(const TPostedMessage& msg);

    /// The window's frame rectangle after fitting it to the work area, or nullopt when it
    /// stays: only when a task bar takes height and the rest of the screen is below 768
    /// pixels, the window gets that height and moves to the top.
    static std::optional<QRect> FitToWorkAreaRect(const QRect& screen, const QRect& available,
                                                  const QRect& frame);
    void FitToWorkArea();
    /// Where the window's frame goes so that all of it, title bar included, lies in the
    /// available area: smaller where it must be, moved in from the edges.
    static QRect KeptOnScreenRect(const QRect& available, const QRect& frame, const QSize& client);
    void KeepOnScreen();

signals:
    void ActivePageChanged(int page);
    void AccessLevelApplied(velquin::TAccessLevel level);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreatePages();
    QWidget* CreateProgramsContent(QWidget* sheet);
    void ReadSettings();
    void LoadListNames();
    void PageLeft(int page);
    void PageShown(int page);
    /// Runs a UI step and turns a database or other failure into an error box; nothing
    /// is ever thrown across Qt.
    bool Guarded(const std::function<void()>& step);
    bool DatabaseAvailable() const;
    bool UserIsEditing() const;
    void ReloadShownPage();
    void CreateDeviceLink();
    void CreateUpdateFlow();

    TAppContext& FCtx;
    TMainFrmOptions FOptions;
    QString FVersionString;
    bool FAutomaticSWInstallFlag = false;
    TListNamesLibrary FListNames;
    TPMListNames FListTitles;
    bool FFirstShown = false;

    TPageTabBar* FTabBar = nullptr;
    QStackedWidget* FPageStack = nullptr;
    std::vector<QWidget*> FSheets;  ///< the pages' sheets, in page order
    QWidget* FProgramsPage = nullptr;
    TDevicesPage* FDevicesPage = nullptr;
    TProgramConfigPage* FProgramConfigPage = nullptr;
    TToolsPage* FToolsPage = nullptr;
    TClientProgramsPage* FClientProgramsPage = nullptr;
    TMainStatusBar* FStatusBar = nullptr;
    QTimer* FDbWatchTimer = nullptr;
    bool FCheckingDb = false;
    bool FReopenFailed = false;  ///< a replaced database could not be opened; tried again

    QAction* FProgramsAction = nullptr;
    QAction* FDeviceEditAction = nullptr;
    QAction* FTherapyEditAction = nullptr;
    QAction* FReportAction = nullptr;
    QAction* FLogonAction = nullptr;
    QAction* FAboutAction = nullptr;
    QAction* FExitAction = nullptr;

    std::map<int, std::function<void(const TPostedMessage&)>> FMessageHandlers;
    std::function<bool()> FUpdateInProgress;
    std::function<void()> FCancelUpdate;

    struct TDeviceLink;
    std::unique_ptr<TDeviceLink> FDevice;
    std::unique_ptr<TUpdateFlow> FUpdateFlow;
    TSWDownloadForm* FSWDownloadForm = nullptr;
    // A firmware offer waits for the program read that runs.
    QMetaObject::Connection FFirmwareWaitReceived, FFirmwareWaitError;
};

}  // namespace velquin
