#include "MainFrm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "AboutFrm.h"
#include "AccessibleNames.h"
#include "BootLoadFrm.h"
#include "ChangePwdFrm.h"
#include "ClientProgramsPage.h"
#include "DBData.h"
#include "Data_def.h"
#include "DevicesPage.h"
#include "ExportLevelFrm.h"
#include "FileVersion.h"
#include "HID_USBVelquin.h"
#include "HidBackend.h"
#include "MainStatusBar.h"
#include "MessageBox.h"
#include "PMData_u.h"
#include "PageTabBar.h"
#include "PageWidgets.h"
#include "ProgramConfigPage.h"
#include "PwdFrm.h"
#include "SWDownloadFrm.h"
#include "Sqlite.h"
#include "Strings.h"
#include "ToolsPage.h"
#include "UpdateFlow.h"

namespace velquin {

namespace {

/// The text a page shows in place of its content when the database is not available.
QWidget* NothingAvailablePage(QWidget* parent) {
    auto* label = new QLabel(Str(S::NothingAvailable), parent);
    label->setObjectName(QStringLiteral("NothingAvailableLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

/// A page of the window inside a scroll area: the window can always take the size of the
/// client area or of a small screen's work area, and a page that needs more room scrolls.
QScrollArea* SheetScroller(const QString& name, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name + QStringLiteral("Scroll"));
    // Tab moves the page to the control it reaches; the scroll area itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* sheet = new QWidget(scroll);
    sheet->setObjectName(name);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(2, 2, 2, 2);
    scroll->setWidget(sheet);
    return scroll;
}

}  // namespace

struct TMainFrm::TDeviceLink {
    std::unique_ptr<THID_VelquinController> Controller;
};

TMainFrm::TMainFrm(TAppContext& ctx, TMainFrmOptions options, QWidget* parent)
    : QMainWindow(parent), FCtx(ctx), FOptions(std::move(options)) {
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(Str(S::AppTitle));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    FListTitles = {
        Str(S::ListTitleSRPrograms), Str(S::ListTitleERPrograms), Str(S::ListTitleCUSTOMPrograms),
        Str(S::ListTitleSR),         Str(S::ListTitleER),         Str(S::ListTitleCUSTOM)};

    // The version of the program file.
    FVersionString =
        VersionStringOf(FOptions.ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath()
                                                       : FOptions.ProgramFile);

    // The device link comes before the settings, which then tell it whether to ignore
    // attached devices.
    CreateDeviceLink();

    ReadSettings();
    if (THID_VelquinController* link = VelquinController()) {
        link->SetIgnoreHIDDevice(FCtx.Settings.IgnoreVelquinDevice);
        link->SetContentFiles(FCtx.Folders.WorkingDir, FCtx.CheckContentFile, FCtx.Boxes);
    }
    LoadListNames();
    CreateUpdateFlow();

    // Side data files and the password table; the level starts at Level 4.
    if (FCtx.DataDef) {
        ReadTriggerFiles(*FCtx.DataDef, FCtx.Folders.ProgramDir);
        LoadStandardSort(*FCtx.DataDef,
                         FCtx.Folders.InWorkingDir(QString::fromLatin1(STANDARD_SORT_FILE)));
    }
    if (FCtx.User) {
        FCtx.User->Passwords.Load(FCtx.Folders.InWorkingDir(QStringLiteral("udat.dat")));
        FCtx.User->CurrentAccessLevel = LEVEL_4;
    }

    CreateActions();
    CreatePages();

    TStatusSource source;
    source.DeviceName = [this] { return ConnectedDeviceName(); };
    source.DevicesIgnored = [this] { return DevicesIgnored(); };
    source.DeviceWithoutPermission = [this] {
        const THID_VelquinController* link = VelquinController();
        return link &&
               !NodeWithoutPermission(link->HIDDevList(), kVelquinVendorID, kVelquinProductID)
                    .isEmpty();
    };
    source.DeviceInBootloader = [this] {
        const THID_VelquinController* link = VelquinController();
        return link && link->DeviceInBootloader();
    };
    source.Level = [this] { return FCtx.User ? FCtx.User->CurrentAccessLevel : LEVEL_4; };
    FStatusBar = new TMainStatusBar(std::move(source), FLogonAction, this);
    setStatusBar(FStatusBar);

    // Other programs (the command line, a second workstation's window) commit to the same
    // file or put a restored one in its place: a cheap look every second notices it.
    if (DatabaseAvailable() && FOptions.DatabaseWatchMs > 0) {
        FDbWatchTimer = new QTimer(this);
        FDbWatchTimer->setObjectName(QStringLiteral("DatabaseWatchTimer"));
        FDbWatchTimer->setInterval(FOptions.DatabaseWatchMs);
        connect(FDbWatchTimer, &QTimer::timeout, this, [this] { CheckDatabaseChanges(); });
        FDbWatchTimer->start();
    }

    // Client area 1008 x 689, centred on the screen. A screen that has less room (a small
    // one, or a large scale) gets a window as large as it holds; the pages scroll.
    resize(kClientWidth, kClientHeight);
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        if (!avail.isEmpty())
            resize(std::min(kClientWidth, avail.width()), std::min(kClientHeight, avail.height()));
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }

    // The Programs page is the page the window opens with.
    FTabBar->setCurrentIndex(PG_Programs);
    FPageStack->setCurrentIndex(PG_Programs);

    // Everything that listens to the device link exists now: look for a device.
    if (THID_VelquinController* link = VelquinController()) link->Start();
}

TMainFrm::~TMainFrm() {
    // Destruction order of the program: the list-names library, the download (owned by the
    // update flow, which stops it itself), then the device link.
    FListNames.Unload();
    FCtx.PMDataLoaded = false;
    QObject::disconnect(FFirmwareWaitReceived);
    QObject::disconnect(FFirmwareWaitError);
    FUpdateFlow.reset();
    FDevice.reset();
    FCtx.Controller = nullptr;
}

void TMainFrm::CreateDeviceLink() {
    FDevice = std::make_unique<TDeviceLink>();
    std::unique_ptr<HidBackend> backend =
        FOptions.CreateBackend ? FOptions.CreateBackend() : CreateHidBackend(nullptr);
    TLinkTiming timing = FOptions.CreateLinkTiming ? FOptions.CreateLinkTiming() : TLinkTiming{};
    // A device this user may not open changes no state of the link; the status bar says so
    // once the link has looked at the changed device list.
    if (backend)
        connect(
            backend.get(), &HidBackend::DevicesChanged, this, [this] { RefreshStatusBar(); },
            Qt::QueuedConnection);
    FDevice->Controller =
        std::make_unique<THID_VelquinController>(std::move(backend), std::move(timing));
    FDevice->Controller->setObjectName(QStringLiteral("VelquinController"));
    FCtx.Controller = FDevice->Controller.get();
    THID_VelquinController* link = FDevice->Controller.get();
    // The window's own part of the link's events is the status bar. The device column of
    // the Programs page (registration, content, transfer progress with its clear timer, error
    // boxes) attaches its handlers to the same link.
    connect(link, &THID_VelquinController::OnStatusChanged, this, [this] { RefreshStatusBar(); });
    // A connected device is registered in the device table by the Programs page's handler;
    // the Devices page shows the table again once that has run.
    connect(
        link, &THID_VelquinController::OnStatusChanged, this,
        [this] {
            if (FDevicesPage && ActivePage() == PG_Devices) FDevicesPage->Refresh();
        },
        Qt::QueuedConnection);
}

THID_VelquinController* TMainFrm::VelquinController() const {
    return FDevice ? FDevice->Controller.get() : nullptr;
}

void TMainFrm::ReadSettings() {
    FCtx.Settings = TSettings::Read(FCtx.Folders.SettingsFile());
    FAutomaticSWInstallFlag = FCtx.Settings.AutomaticSWInstall;
}

void TMainFrm::LoadListNames() {
    FCtx.PMDataLoaded = false;
    if (FCtx.Settings.PMDataDllName.trimmed().isEmpty()) return;
    FCtx.PMDataLoaded = FListNames.Load(FCtx.Settings.PMDataDllName, FCtx.Folders.ProgramDir);
    if (!FCtx.PMDataLoaded) return;
    if (const auto names = FListNames.GetNames()) FListTitles = *names;
}

void TMainFrm::CreateActions() {
    auto make = [this](const char* name, S caption, std::optional<S> hint) {
        auto* a = new QAction(Str(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (hint) {
            a->setToolTip(Str(*hint));
            a->setStatusTip(Str(*hint));
        }
        addAction(a);
        return a;
    };
    FProgramsAction = make("ProgramsAction", S::ActPrograms, S::ActProgramsHint);
    FDeviceEditAction = make("DeviceEditAction", S::ActDevices, S::ActDevicesHint);
    FTherapyEditAction = make("TherapyEditAction", S::ActTherapyEdit, S::ActTherapyEditHint);
    FReportAction = make("ReportAction", S::ActReport, S::ActReportHint);
    FReportAction->setEnabled(false);
    FLogonAction = make("LogonAction", S::ActLogon, S::ActLogonHint);
    FAboutAction = make("AboutAction", S::ActAbout, std::nullopt);
    FExitAction = make("ExitAction", S::ActExit, std::nullopt);
    // Ctrl+Q ends the program the way closing the window does, with the same questions.
    FExitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    connect(FProgramsAction, &QAction::triggered, this, [this] { SetActivePage(PG_Programs); });
    connect(FDeviceEditAction, &QAction::triggered, this, [this] { SetActivePage(PG_Devices); });
    connect(FTherapyEditAction, &QAction::triggered, this,
            [this] { SetActivePage(PG_ProgramConfiguration); });
    connect(FLogonAction, &QAction::triggered, this, &TMainFrm::LogonActionExecute);
    connect(FAboutAction, &QAction::triggered, this, &TMainFrm::AboutActionExecute);
    connect(FExitAction, &QAction::triggered, this, &QWidget::close);
}

bool TMainFrm::DatabaseAvailable() const {
    return FCtx.Db && FCtx.Db->Connected();
}

namespace {
/// An item view's state is protected; every grid and tree of the window is asked the same
/// way, whoever made it.
struct TViewState : QAbstractItemView {
    static bool Editing(const QAbstractItemView* view) {
        constexpr State (QAbstractItemView::*state)() const = &TViewState::state;
        return (view->*state)() == EditingState;
    }
};
}  // namespace

bool TMainFrm::UserIsEditing() const {
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return true;
    if (FDevicesPage && FDevicesPage->HasUnpostedEdits()) return true;
    // A reload under an open cell editor would lose or write the user's edit.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (const QAbstractItemView* view : top->findChildren<QAbstractItemView*>())
            if (TViewState::Editing(view)) return true;
    return false;
}

bool TMainFrm::CheckDatabaseChanges() {
    if (!FCtx.Db || FCheckingDb || UserIsEditing()) return false;
    FCheckingDb = true;
    const QString path = FCtx.Db->DatabasePath();
    bool reload = false, reopened = false;
    if (FReopenFailed) {
        // The file that replaced the database could not be opened: look again, quietly.
        reopened = FCtx.Db->ReopenDatabase();
        FReopenFailed = !reopened;
    } else {
        switch (FCtx.Db->PollExternalChange()) {
            case TDBDataModule::TExternalChange::None:
                break;
            case TDBDataModule::TExternalChange::Committed:
                reload = true;
                break;
            case TDBDataModule::TExternalChange::Replaced: {
                QString error;
                reopened = FCtx.Db->ReopenDatabase(&error);
                FReopenFailed = !reopened;
                if (!reopened && FCtx.Boxes)
                    FCtx.Boxes->Error(StrF(S::DatabaseReplacedNotOpened, {path, error}));
                break;
            }
        }
    }
    if (reload || reopened) ReloadShownPage();
    // Said once, after the lists already show the file now in use.
    if (reopened && FCtx.Boxes) FCtx.Boxes->Information(StrF(S::DatabaseReplacedReopened, {path}));
    FCheckingDb = false;
    return true;
}

void TMainFrm::ReloadShownPage() {
    // The other pages read their lists when they are shown.
    switch (ActivePage()) {
        case PG_Programs:
            if (FClientProgramsPage) FClientProgramsPage->ReloadFromDatabase();
            break;
        case PG_Devices:
            if (FDevicesPage) FDevicesPage->Refresh();
            break;
        case PG_ProgramConfiguration:
            if (FProgramConfigPage) FProgramConfigPage->ReloadFromDatabase();
            break;
        case PG_Tools:
            if (FToolsPage) FToolsPage->ReloadFromDatabase();
            break;
        default:
            break;
    }
}

QWidget* TMainFrm::CreateProgramsContent(QWidget* sheet) {
    if (!DatabaseAvailable()) return NothingAvailablePage(sheet);
    auto* page = new TClientProgramsPage(FCtx, sheet);
    if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("ClientProgramsPage"));
    FClientProgramsPage = page;
    if (FCtx.PMDataLoaded)
        page->SetListTitles(FListTitles.ShortSR, FListTitles.ShortCUSTOM, FListTitles.ShortER);
    connect(page, &TClientProgramsPage::DeviceStateChanged, this, &TMainFrm::RefreshStatusBar);
    connect(page, &TClientProgramsPage::FirmwareUpgradeDue, this,
            [this] { PostMessage(MSG_DEVICE_STATUS); });
    // The firmware hand-over test: newer firmware for the device's hardware version is on
    // disk, whole.
    page->SetFirmwareCheck([this] {
        const THID_VelquinController* link = VelquinController();
        return link && FUpdateFlow &&
               FUpdateFlow->NewerFirmwareFor(link->ConnectedDeviceFirmware(),
                                             link->ConnectedDeviceHWVersion());
    });
    Guarded([&] {
        page->AttachController(VelquinController());
        page->ShowDevConnStatus();
    });
    return page;
}

void TMainFrm::CreatePages() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralWidget"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FTabBar = new TPageTabBar(central);
    FPageStack = new QStackedWidget(central);
    FPageStack->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(FTabBar);
    layout->addWidget(FPageStack, 1);

    const struct {
        const char* Sheet;
        S Caption;
        char Key;  ///< Alt and this letter shows the page
    } pages[PG_Count] = {
        {"ProgramsTabSheet", S::PagePrograms, 'p'},
        {"DevicesTabSheet", S::PageDevices, 'd'},
        {"TherapyTabSheet", S::PageProgramConfiguration, 'g'},
        {"ToolsTabSheet", S::PageTools, 't'},
        {"AboutTabSheet", S::PageAbout, 'b'},
    };
    for (const auto& p : pages) {
        FTabBar->addTab(WithMnemonic(Str(p.Caption), p.Key));
        QScrollArea* scroll = SheetScroller(QString::fromLatin1(p.Sheet), FPageStack);
        scroll->setAccessibleName(Str(p.Caption));
        FSheets.push_back(scroll->widget());
        FPageStack->addWidget(scroll);
    }
    FTabBar->OnPageRequest = [this](int index) { SetActivePage(index); };

    // Programs
    QWidget* programs = PageSheet(PG_Programs);
    FProgramsPage = CreateProgramsContent(programs);
    programs->layout()->addWidget(FProgramsPage);

    // Devices
    QWidget* devices = PageSheet(PG_Devices);
    if (DatabaseAvailable()) {
        FDevicesPage = new TDevicesPage(FCtx, devices);
        devices->layout()->addWidget(FDevicesPage);
    } else {
        devices->layout()->addWidget(NothingAvailablePage(devices));
    }

    // Program Configuration.
    QWidget* configuration = PageSheet(PG_ProgramConfiguration);
    if (DatabaseAvailable()) {
        FProgramConfigPage = new TProgramConfigPage(FCtx, configuration);
        configuration->layout()->addWidget(FProgramConfigPage);
        FProgramConfigPage->SetListTitles(
            {FListTitles.LongSR, FListTitles.LongER, FListTitles.LongCUSTOM});
        // The program file's own version (0 and 0 when unreadable) goes into exported files.
        TFileVersion version;
        version.GetFileVersion(FOptions.ProgramFile.isEmpty()
                                   ? QCoreApplication::applicationFilePath()
                                   : FOptions.ProgramFile);
        FProgramConfigPage->SetProgramVersion(version.Major, version.Minor);
        FProgramConfigPage->BuiltInDialogs()->ExportLevel = [](QWidget* parent,
                                                               TAccessLevel current) {
            TLevel4ExportFrm form(current, parent);
            form.exec();
            // Closing the dialog with its close box also exports with the chosen level.
            return form.SelectedUser();
        };
        connect(FProgramConfigPage, &TProgramConfigPage::ExitRequested, this,
                [this] { SetActivePage(PG_Programs); });
    } else {
        configuration->layout()->addWidget(NothingAvailablePage(configuration));
    }

    // Tools: backup, restore and import.
    QWidget* tools = PageSheet(PG_Tools);
    if (DatabaseAvailable()) {
        FToolsPage = new TToolsPage(FCtx, tools);
        tools->layout()->addWidget(FToolsPage);
    } else {
        tools->layout()->addWidget(NothingAvailablePage(tools));
    }

    // About: the program picture, the version and the licences.
    QWidget* about = PageSheet(PG_About);
    auto* picture = new TProgramPicture(about);
    picture->setObjectName(QStringLiteral("AboutPicture"));
    auto* version = new QLabel(about);
    version->setObjectName(QStringLiteral("AboutVersionLabel"));
    version->setAlignment(Qt::AlignCenter);
    // The parts the program ships or links, each with its licence.
    auto* licences = new QLabel(Str(S::AboutLicences), about);
    licences->setObjectName(QStringLiteral("AboutLicencesLabel"));
    licences->setAlignment(Qt::AlignCenter);
    licences->setWordWrap(true);
    about->layout()->addWidget(picture);
    about->layout()->addWidget(version);
    about->layout()->addWidget(licences);

    setCentralWidget(central);
    NameControls(central);
}

// ------------------------------------------------------------------------------ pages

int TMainFrm::ActivePage() const {
    return FPageStack->currentIndex();
}

QWidget* TMainFrm::PageSheet(int page) const {
    return page >= 0 && page < static_cast<int>(FSheets.size()) ? FSheets[page] : nullptr;
}

bool TMainFrm::Guarded(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const TDbError& e) {
        if (FCtx.Boxes) FCtx.Boxes->Error(StrF(S::DatabaseErrorFmt, {e.Text()}));
    } catch (const std::exception& e) {
        if (FCtx.Boxes) FCtx.Boxes->Error(QString::fromUtf8(e.what()));
    }
    return false;
}

bool TMainFrm::SetActivePage(int page) {
    if (page < 0 || page >= PG_Count) return false;
    const int current = ActivePage();
    if (page == current) return true;

    // Leaving the Devices page with unposted edits asks first.
    if (current == PG_Devices && FDevicesPage && FDevicesPage->HasUnpostedEdits()) {
        const MsgButton answer =
            FCtx.Boxes ? FCtx.Boxes->Show(MsgKind::Information, Str(S::DataChangedApply),
                                          MB_Yes | MB_No | MB_Cancel)
                       : MB_No;
        if (answer == MB_Cancel) return false;
        if (answer == MB_Yes && !FDevicesPage->PostEdits()) return false;
    }
    // (The day editor's copy templates are discarded here once that page exists.)

    PageLeft(current);
    FTabBar->setCurrentIndex(page);
    FPageStack->setCurrentIndex(page);
    PageShown(page);
    emit ActivePageChanged(page);
    return true;
}

void TMainFrm::PageLeft(int page) {
    if (page == PG_Devices && FDevicesPage) FDevicesPage->PageLeft();
    if (page == PG_Programs && FClientProgramsPage)
        Guarded([&] { FClientProgramsPage->PageHidden(); });
}

void TMainFrm::PageShown(int page) {
    switch (page) {
        case PG_Programs:
            if (FClientProgramsPage) Guarded([&] { FClientProgramsPage->PageShown(); });
            break;
        case PG_Devices:
            if (FDevicesPage) FDevicesPage->PageShown();
            break;
        case PG_ProgramConfiguration:
            if (FProgramConfigPage) FProgramConfigPage->PageShown();
            break;
        case PG_Tools:
            if (FToolsPage) Guarded([&] { FToolsPage->PageShown(); });
            break;
        case PG_About:
            if (auto* label =
                    PageSheet(PG_About)->findChild<QLabel*>(QStringLiteral("AboutVersionLabel")))
                label->setText(FVersionString);
            break;
        default:
            break;
    }
}

// ------------------------------------------------------------------------------ level

TPwdForm* TMainFrm::PwdForm() {
    auto* form = findChild<TPwdForm*>(QString(), Qt::FindDirectChildrenOnly);
    if (!form) form = new TPwdForm(this);
    return form;
}

void TMainFrm::LogonActionExecute() {
    if (!FCtx.User) return;
    TPwdForm* form = PwdForm();
    // Only the administrator sets the practice's passwords, from the logon dialog.
    QPushButton* change = form->ChangePwdButton();
    change->setVisible(FCtx.User->CurrentAccessLevel == LEVEL_ADMIN);
    const auto changeClicked = connect(change, &QPushButton::clicked, form, [this, form] {
        TChangePwdForm changeForm(FCtx.User->Passwords,
                                  FCtx.Folders.InWorkingDir(QStringLiteral("udat.dat")),
                                  *FCtx.Boxes, form);
        changeForm.exec();
    });
    const int result = form->exec();
    disconnect(changeClicked);
    if (result != QDialog::Accepted) return;
    const bool changed = FCtx.User->Logon(form->Password());
    form->PasswordEdit()->clear();  // the password is not kept around
    if (changed) ApplyAccessLevel();
}

void TMainFrm::ApplyAccessLevel() {
    const TAccessLevel level = FCtx.User ? FCtx.User->CurrentAccessLevel : LEVEL_4;
    RefreshStatusBar();
    FTherapyEditAction->setEnabled(level >= LEVEL_3);
    FTabBar->setTabVisible(PG_ProgramConfiguration, level > LEVEL_0);
    if (FClientProgramsPage) Guarded([&] { FClientProgramsPage->ApplyAccessLevel(); });
    if (FProgramConfigPage) Guarded([&] { FProgramConfigPage->ApplyAccessLevel(); });
    if (ActivePage() == PG_ProgramConfiguration && level < LEVEL_3) SetActivePage(PG_Programs);
    emit AccessLevelApplied(level);
}

void TMainFrm::AboutActionExecute() {
    TAboutForm about(FVersionString, true, this);
    about.exec();
}

// ------------------------------------------------------------------------------ status

void TMainFrm::RefreshStatusBar() {
    if (FStatusBar) FStatusBar->Refresh();
}

QString TMainFrm::ConnectedDeviceName() const {
    const THID_VelquinController* link = VelquinController();
    return link ? link->GetConnectedDeviceName() : QString();
}

bool TMainFrm::DevicesIgnored() const {
    const THID_VelquinController* link = VelquinController();
    return link ? link->IgnoreHIDDevice() : FCtx.Settings.IgnoreVelquinDevice;
}

QProgressBar* TMainFrm::ProgressBar() const {
    return FClientProgramsPage ? FClientProgramsPage->ProgressBar() : nullptr;
}

QTimer* TMainFrm::ClearProgressTimer() const {
    return FClientProgramsPage
               ? FClientProgramsPage->findChild<QTimer*>(QStringLiteral("ClearProgressTimer"))
               : nullptr;
}

// ------------------------------------------------------------------------------ messages

void TMainFrm::PostMessage(int code, void* node, void* tree) {
    QCoreApplication::postEvent(this, new TPostedMessage(code, node, tree));
}

void TMainFrm::SetMessageHandler(int code, std::function<void(const TPostedMessage&)> handler) {
    if (handler)
        FMessageHandlers[code] = std::move(handler);
    else
        FMessageHandlers.erase(code);
}

bool TMainFrm::event(QEvent* event) {
    const int type = static_cast<int>(event->type());
    if (type >= QEvent::User && type <= QEvent::MaxUser) {
        if (auto* msg = dynamic_cast<TPostedMessage*>(event)) {
            const auto it = FMessageHandlers.find(type);
            if (it != FMessageHandlers.end()) {
                const auto handler = it->second;  // the handler may replace itself
                Guarded([&] { handler(*msg); });
            }
            return true;
        }
    }
    if (event->type() == QEvent::WindowActivate) {
        FitToWorkArea();
        KeepOnScreen();
    }
    return QMainWindow::event(event);
}

// ------------------------------------------------------------------------------ window

void TMainFrm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FFirstShown) return;
    FFirstShown = true;
    // First showing: the source list titles and prefixes, then the level on the pages.
    if (FCtx.DataDef)
        ReadSourceListFilters(*FCtx.DataDef, FCtx.Folders.InProgramDir(
                                                 QString::fromLatin1(SOURCE_LIST_FILTERS_FILE)));
    ApplyAccessLevel();
    // The page the window opens with is shown now.
    PageShown(ActivePage());
    // The update check: the manifest is fetched a second later.
    if (FUpdateFlow) FUpdateFlow->FormFirstShown();
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    if (FUpdateInProgress && FUpdateInProgress()) {
        const bool cancel = FCtx.Boxes && FCtx.Boxes->ConfirmYesNo(Str(S::UpdateDownloadCancel));
        if (!cancel) {
            event->ignore();
            return;
        }
        if (FCancelUpdate) FCancelUpdate();
    }
    event->accept();
}

void TMainFrm::SetUpdateDownload(std::function<bool()> inProgress, std::function<void()> cancel) {
    FUpdateInProgress = std::move(inProgress);
    FCancelUpdate = std::move(cancel);
}

// ------------------------------------------------------------------------------ updates

void TMainFrm::CreateUpdateFlow() {
    TUpdateFlowOptions o;
    o.ProgramFile = FOptions.ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath()
                                                   : FOptions.ProgramFile;
    o.ProgramDir = FCtx.Folders.ProgramDir;
    o.WorkingDir = FCtx.Folders.WorkingDir;
    o.AutomaticSWInstall = FAutomaticSWInstallFlag;
    o.Boxes = FCtx.Boxes;
    o.PostMessage = [this](int code) { PostMessage(code); };
    // Ending the program is closing its window (nothing is being downloaded any more).
    o.EndProgram = [this] { close(); };
    o.CABundle = FOptions.UpdateCABundle;
    TFirmwareInfoList downloaded = FOptions.DownloadedFirmware
                                       ? *FOptions.DownloadedFirmware
                                       : ReadDownloadedFirmware(FCtx.Folders.ProgramDir);
    FUpdateFlow = std::make_unique<TUpdateFlow>(
        std::move(o), FOptions.CreateTimer ? FOptions.CreateTimer() : nullptr,
        std::move(downloaded));
    FSWDownloadForm = new TSWDownloadForm(this);
    FUpdateFlow->SetView(FSWDownloadForm);
    TUpdateFlow* flow = FUpdateFlow.get();
    SetUpdateDownload([flow] { return flow->UpdateInProgress(); },
                      [flow] { flow->CancelDownloads(); });
    SetMessageHandler(MSG_UPDATE_INFO_READY,
                      [flow](const TPostedMessage&) { flow->UpdateInfoReady(); });
    SetMessageHandler(MSG_UPDATE_DOWNLOADED,
                      [flow](const TPostedMessage&) { flow->UpdateDownloaded(); });
    SetMessageHandler(MSG_DEVICE_STATUS,
                      [this](const TPostedMessage& msg) { DeviceStatusMessage(msg); });
}

void TMainFrm::DeviceStatusMessage(const TPostedMessage& msg) {
    THID_VelquinController* link = VelquinController();
    if (!link || !FUpdateFlow) return;
    const TDLFirmwareInfo* fw =
        FUpdateFlow->DownloadedFirmwareFor(link->ConnectedDeviceHWVersion());
    if (!fw || fw->URL.isEmpty() || !QFileInfo(fw->URL).isFile()) return;
    TClientProgramsPage* page = FClientProgramsPage;
    if (page && page->GettingPrograms()) {
        // The program read that runs ends first; the offer comes back after it.
        QObject::disconnect(FFirmwareWaitReceived);
        QObject::disconnect(FFirmwareWaitError);
        const auto again = [this] {
            QObject::disconnect(FFirmwareWaitReceived);
            QObject::disconnect(FFirmwareWaitError);
            PostMessage(MSG_DEVICE_STATUS);
        };
        FFirmwareWaitReceived = connect(link, &THID_VelquinController::OnProgramsReceived, this,
                                        again, Qt::QueuedConnection);
        FFirmwareWaitError =
            connect(link, &THID_VelquinController::OnError, this, again, Qt::QueuedConnection);
        return;
    }
    TBootloadForm form(link, FOptions.CreateTimer, this);
    // The word parameter of the message asks for an automatic start; no post sets it.
    form.SetAutoStart(msg.Node != nullptr);
    form.SetFirmware(fw->Vers.FullTxt, fw->URL);
    const int result = form.exec();
    if (result != QDialog::Accepted && page) page->SetDisableFlashDownload(true);
    // Leaving bootloader mode makes the link identify the device again.
    if (link->BootloaderMode()) link->SetBootloaderMode(false);
    if (page) Guarded([&] { page->ResumeAfterFirmwareOffer(); });
}

std::optional<QRect> TMainFrm::FitToWorkAreaRect(const QRect& screen, const QRect& available,
                                                 const QRect& frame) {
    // The task bar is what the work area leaves out of the screen's height; one at the
    // side takes none.
    const int taskBarHeight = screen.height() - available.height();
    if (taskBarHeight <= 0 || screen.height() - taskBarHeight >= 768) return std::nullopt;
    return QRect(frame.left(), available.top(), frame.width(), screen.height() - taskBarHeight);
}

void TMainFrm::FitToWorkArea() {
    const QScreen* s = screen();
    if (!s) return;
    const QRect frame = frameGeometry();
    const auto fitted = FitToWorkAreaRect(s->geometry(), s->availableGeometry(), frame);
    if (!fitted) return;
    const int decoration = frame.height() - height();
    resize(width(), std::max(0, fitted->height() - decoration));
    move(frame.left(), fitted->top());
}

QRect TMainFrm::KeptOnScreenRect(const QRect& available, const QRect& frame, const QSize& client) {
    if (available.contains(frame)) return frame;
    // The title bar and the borders stay what the window manager makes them: the client
    // area gives up what does not fit.
    const QSize decoration = frame.size() - client;
    const QSize fitted(std::min(frame.width(), available.width()),
                       std::min(frame.height(), available.height()));
    QRect r(frame.topLeft(), fitted.expandedTo(decoration));
    // Within the area where it fits; at its top-left corner where even the decoration does not.
    r.moveLeft(std::max(available.left(), std::min(r.left(), available.right() - r.width() + 1)));
    r.moveTop(std::max(available.top(), std::min(r.top(), available.bottom() - r.height() + 1)));
    return r;
}

void TMainFrm::KeepOnScreen() {
    const QScreen* s = screen();
    if (!s || isMaximized() || isFullScreen()) return;
    const QRect frame = frameGeometry();
    const QRect kept = KeptOnScreenRect(s->availableGeometry(), frame, size());
    if (kept == frame) return;
    resize(kept.size() - (frame.size() - size()));
    move(kept.topLeft());
}

}  // namespace velquin
