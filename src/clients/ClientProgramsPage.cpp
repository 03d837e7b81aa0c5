/*
 * Runs the Programs page: three template lists (SR, Custom, ER), the chosen client's programs
 * tree, transfer options, the device content tree, and below them a session grid for the day of
 * the chosen node. The constructor creates the models, builds the widgets and then hooks page
 * methods into the model callbacks for drops, cell edit permission and commits. User actions
 * arrive through signal connections and one event filter, and most run inside Guarded, so database
 * and standard exceptions end as error boxes. FShownProgID, FShownDay and FMode name the day in
 * the grid: ShowDay and ResetSessionInfo set them, and edits, reloads and deletions read them.
 * PageShown refills everything each time the page appears.
 */
#include "ClientProgramsPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "AppContext.h"
#include "CellEditDelegate.h"
#include "ClientChoice.h"
#include "ClientProgramsBuiltInDialogs.h"
#include "DBData.h"
#include "Data_def.h"
#include "DeviceContentModel.h"
#include "GridData.h"
#include "MessageBox.h"
#include "PMData_u.h"
#include "PageWidgets.h"
#include "PostedMessages.h"
#include "ProgramListModel.h"
#include "ProgramListViewState.h"
#include "ProgramTransfer.h"
#include "ProgramTreeDelegate.h"
#include "SessionCellWrite.h"
#include "SessionGridView.h"
#include "SessionInfoModel.h"
#include "Strings.h"

namespace velquin {

namespace {

// Indexes into FLists, FListViews and FTitlePanels; the order SR, Custom, ER matches the kinds
// array in the constructor and the titles in BuildTemplateColumn.
constexpr int LIST_SR = 0, LIST_CUSTOM = 1, LIST_ER = 2;
// A fourth colour slot after the three lists, used by the session panel while it shows a client
// program's day.
constexpr int COLOUR_CLIENT = 3;
// Panel colours: the session information panel takes the colour of the list it shows.
const QColor kListColours[4] = {QColor(214, 228, 247), QColor(218, 240, 214), QColor(250, 228, 206),
                                QColor(246, 242, 206)};
// Prefixes of the object names of the panels and views, e.g. "SR" gives "SRTitlePanel" and
// "SRList".
const char* const kListNames[3] = {"SR", "Custom", "ER"};
// Starting pixel width of each session grid column; BuildSessionInfo reads one entry per column up
// to SESSION_INFO_COLUMN_COUNT.
const int kSessionInfoWidths[SESSION_INFO_COLUMN_COUNT] = {15, 25, 40, 200, 50, 120,
                                                           60, 50, 50, 203, 50, 50};
// Minutes of each session time radio, indexed by its tag; SessionTimeMinutes maps the checked tag
// back through this table.
const int kSessionMinutes[4] = {10, 15, 20, 30};

}  // namespace

// =============================================================================== construction

TClientProgramsPage::TClientProgramsPage(TAppContext& ctx, QWidget* parent)
    : QWidget(parent), FCtx(ctx) {
    setObjectName(QStringLiteral("ProgramsPage"));
    // The page owns a built-in dialog set; FDialogs points at it until SetDialogs supplies
    // another, and SetDialogs(nullptr) returns to this one.
    FOwnDialogs = std::make_unique<TBuiltInClientProgramsDialogs>(ctx);
    FDialogs = FOwnDialogs.get();
    const TProgramListKind kinds[3] = {TProgramListKind::SR, TProgramListKind::CUSTOM,
                                       TProgramListKind::ER};
    // One model per template list, in the LIST_ order; they stay empty until FillTemplateLists
    // runs.
    for (int i = 0; i < 3; ++i)
        FLists[i] = std::make_unique<TProgramListModel>(kinds[i], *ctx.Db, *ctx.DataDef);
    FClientModel =
        std::make_unique<TProgramListModel>(TProgramListKind::Client, *ctx.Db, *ctx.DataDef);
    FSessionModel = std::make_unique<TSessionInfoModel>(*ctx.DataDef, SESSION_INFO_COLUMN_COUNT);
    FDeviceModel = std::make_unique<TDeviceContentModel>(*ctx.Db);
    // The widgets are built only after every model exists, because BuildUi attaches views to them.
    BuildUi();

    // Database errors raised inside the models go to the message box service; without one they are
    // dropped.
    auto report = [this](const QString& text) {
        if (FCtx.Boxes) FCtx.Boxes->Error(text);
    };
    for (auto& l : FLists) connect(l.get(), &TProgramListModel::DatabaseError, this, report);
    connect(FClientModel.get(), &TProgramListModel::DatabaseError, this, report);
    connect(FDeviceModel.get(), &TDeviceContentModel::DatabaseError, this, report);

    // Drops on the client programs tree and on the device.
    FClientModel->CanDropHandler = [this](const TProgramDragData& d, const QModelIndex& t) {
        // Only answers whether the drop is allowed; unlike the drop itself it runs outside
        // Guarded.
        return CanDropOnClientTree(d, t);
    };
    FClientModel->DropHandler = [this](const TProgramDragData& d, const QModelIndex& t,
                                       bool below) {
        // The drop runs guarded, so an exception reports its error and leaves done false, and the
        // model sees the drop as not done.
        bool done = false;
        Guarded([&] { done = DropOnClientTree(d, t, below); });
        return done;
    };
    // The SR list gets the standard reordering with a callback that reads the access level at each
    // use, so a level change needs no new wiring.
    InstallStandardReordering(
        *FLists[LIST_SR], [this] { return FCtx.User->CurrentAccessLevel; }, *FCtx.DataDef,
        [this](const QString& error) { FCtx.Boxes->Error(error); });
    FDeviceModel->DropHandler = [this](const TProgramDragData& d, const QModelIndex& t) {
        bool done = false;
        Guarded([&] { done = DropOnDevice(d, t); });
        return done;
    };

    // The session information tree: who may edit, and what an edit stores.
    FSessionModel->EditPermission = [this](const TGridData& row, int column) {
        // Decides for each cell whether the delegate may open an editor, from the grid mode,
        // whether a day is shown and the access level.
        return SessionCellEditable(row, column);
    };
    FSessionModel->CommitHandler = [this](int row, int column, const QVariant& value) {
        bool done = false;
        // A commit that throws reports its error and counts as not stored.
        Guarded([&] { done = CommitSessionCell(row, column, value); });
        return done;
    };

    // Single-shot timer of one second; its timeout calls EndProgress(true).
    FClearProgressTimer = new QTimer(this);
    FClearProgressTimer->setObjectName(QStringLiteral("ClearProgressTimer"));
    FClearProgressTimer->setSingleShot(true);
    FClearProgressTimer->setInterval(1000);
    connect(FClearProgressTimer, &QTimer::timeout, this, [this] { EndProgress(true); });
    // Single-shot timer of ten seconds; if it fires, DeviceDoesNotAnswer runs.
    FNoAnswerTimer = new QTimer(this);
    FNoAnswerTimer->setObjectName(QStringLiteral("NoAnswerTimer"));
    FNoAnswerTimer->setSingleShot(true);
    FNoAnswerTimer->setInterval(10000);
    connect(FNoAnswerTimer, &QTimer::timeout, this, [this] { DeviceDoesNotAnswer(); });

    // The grid starts empty, and the access level is applied once, which also shows the SR list
    // and sets whether 30 minutes is offered.
    ResetSessionInfo();
    ApplyAccessLevel();
}

TClientProgramsPage::~TClientProgramsPage() {
    // The views go before the models they show.
    for (QTreeView* v : FListViews) v->setModel(nullptr);
    FClientTree->setModel(nullptr);
    FSessionView->setModel(nullptr);
    FDeviceTree->setModel(nullptr);
}

// Stretch factors share the width 3:4:2:3 among the template, client, option and device columns;
// the top row takes three fifths of the height, the session panel two fifths.
void TClientProgramsPage::BuildUi() {
    auto* top = new QHBoxLayout;
    top->addWidget(BuildTemplateColumn(), 3);
    top->addWidget(BuildClientColumn(), 4);
    top->addWidget(BuildOptions(), 2);
    top->addWidget(BuildDeviceColumn(), 3);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top, 3);
    page->addWidget(BuildSessionInfo(), 2);
}

QWidget* TClientProgramsPage::BuildTemplateColumn() {
    FTemplateFrame = new QFrame(this);
    FTemplateFrame->setObjectName(QStringLiteral("TemplateListsFrame"));
    auto* col = new QVBoxLayout(FTemplateFrame);
    auto* panels = new QHBoxLayout;
    const QString titles[3] = {Str(S::ListTitleSR), Str(S::ListTitleCUSTOM), Str(S::ListTitleER)};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(titles[i], FTemplateFrame);
        panel->setObjectName(QString::fromLatin1(kListNames[i]) + QStringLiteral("TitlePanel"));
        panel->setAlignment(Qt::AlignCenter);
        panel->setAutoFillBackground(true);
        panel->setFrameShape(QFrame::Panel);
        panel->setCursor(Qt::PointingHandCursor);
        // The filter turns a mouse press on the panel into TitlePanelClicked and swallows the
        // press.
        panel->installEventFilter(this);
        FTitlePanels[i] = panel;
        panels->addWidget(panel);
    }
    col->addLayout(panels);
    for (int i = 0; i < 3; ++i) {
        QTreeView* v = ProgramTree(FTemplateFrame,
                                   QString::fromLatin1(kListNames[i]) + QStringLiteral("List"));
        v->setModel(FLists[i].get());
        // The viewport is filtered, not only the view, so eventFilter sees the mouse press before
        // the click and records FPressWasSelected and the modifiers.
        v->viewport()->installEventFilter(this);
        // The list index i is captured, so one handler shape serves each list.
        connect(v, &QTreeView::clicked, this, [this, i](const QModelIndex& index) {
            Guarded([&] { TemplateListClicked(i, index); });
        });
        connect(v, &QTreeView::expanded, this, [this, v, i](const QModelIndex& index) {
            TreeExpanded(v, FLists[i].get(), index);
        });
        // A key move resets FPressWasSelected, so the state of an earlier Ctrl+press cannot clear
        // the selection as if it were a Ctrl+click.
        FollowKeys(v, [this, i](const QModelIndex& index) {
            FPressWasSelected = false;
            TemplateListClicked(i, index);
        });
        FListViews[i] = v;
        col->addWidget(v, 1);
    }
    // Only SR is visible at start; TitlePanelClicked switches which view shows.
    FListViews[LIST_ER]->hide();
    FListViews[LIST_CUSTOM]->hide();
    // The title panels work as tabs: Ctrl+PgDown and Ctrl+PgUp show the next or the previous
    // list, as a click on its panel does, and give it the focus.
    const auto step = [this](int by) {
        // Steps at most three times and skips hidden panels; e.g. from SR (0) with by = -1, (0 - 1
        // + 3) % 3 gives ER (2). If each panel were hidden, the loop ends on the list it started
        // from.
        int list = FActiveList;
        for (int n = 0; n < 3; ++n) {
            list = (list + by + 3) % 3;
            if (!FTitlePanels[list]->isHidden()) break;
        }
        TitlePanelClicked(list);
        FListViews[list]->setFocus(Qt::TabFocusReason);
    };
    // Both shortcuts sit on the template frame with WidgetWithChildrenShortcut, so they fire only
    // while the focus is inside the template column.
    for (const auto& [key, by] : {std::pair{Qt::Key_PageDown, 1}, std::pair{Qt::Key_PageUp, -1}}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), FTemplateFrame);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [step, by = by] { step(by); });
    }
    FCopyBtn = PictureButton(FTemplateFrame, "CopyBtn", QStyle::SP_ArrowRight, Str(S::CPCopyHint));
    // Accepts drops; eventFilter accepts only template program drags here and gives the dropped
    // program to the client.
    FCopyBtn->setAcceptDrops(true);
    FCopyBtn->installEventFilter(this);
    connect(FCopyBtn, &QToolButton::clicked, this, [this] { Guarded([this] { CopyBtnClick(); }); });
    col->addWidget(FCopyBtn, 0, Qt::AlignRight);
    return FTemplateFrame;
}

QWidget* TClientProgramsPage::BuildClientColumn() {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("ClientFrame"));
    auto* col = new QVBoxLayout(frame);
    QLabel* clientTitle =
        TitleLabel(frame, "ClientTitle", WithMnemonic(Str(S::CPTitleClient), 'i'));
    col->addWidget(clientTitle);
    auto* clientRow = new QHBoxLayout;
    FClientCombo = new TClientChoice(frame);
    clientTitle->setBuddy(FClientCombo);
    // Every change of the combo index runs ClientChosen unless a QSignalBlocker holds the combo,
    // as in FillClientList.
    connect(FClientCombo, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { ClientChosen(); }); });
    clientRow->addWidget(FClientCombo, 1);
    FAddClientBtn = PictureButton(frame, "AddClientBtn", QStyle::SP_FileDialogNewFolder,
                                  Str(S::CPAddClientHint));
    connect(FAddClientBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { AddClientBtnClick(); }); });
    FDelClientBtn =
        PictureButton(frame, "DelClientBtn", QStyle::SP_TrashIcon, Str(S::CPDelClientHint));
    connect(FDelClientBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { DelClientBtnClick(); }); });
    clientRow->addWidget(FAddClientBtn);
    clientRow->addWidget(FDelClientBtn);
    col->addLayout(clientRow);

    QLabel* programsTitle = TitleLabel(frame, "ClientProgramsTitle", Str(S::CPTitleClientPrograms));
    col->addWidget(programsTitle);
    FClientTree = ProgramTree(frame, QStringLiteral("ClientProgsTree"));
    programsTitle->setBuddy(FClientTree);
    // Drops here go through FClientModel's CanDropHandler and DropHandler, set in the constructor.
    FClientTree->setAcceptDrops(true);
    FClientTree->setDropIndicatorShown(true);
    FClientTree->setModel(FClientModel.get());
    FClientTree->viewport()->installEventFilter(this);
    connect(FClientTree, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { Guarded([&] { ClientProgsTreeClicked(index); }); });
    connect(FClientTree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        TreeExpanded(FClientTree, FClientModel.get(), index);
    });
    // Moving by keys shows the node's day as a click does.
    FollowKeys(FClientTree, [this](const QModelIndex& index) { ClientProgsTreeClicked(index); });
    col->addWidget(FClientTree, 1);
    FDelClientProgBtn = PictureButton(frame, "DelClientProgBtn", QStyle::SP_DialogDiscardButton,
                                      Str(S::CPDelProgHint));
    // eventFilter accepts only drags from this client tree here and deletes the dragged node.
    FDelClientProgBtn->setAcceptDrops(true);
    FDelClientProgBtn->installEventFilter(this);
    connect(FDelClientProgBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { DelClientProgBtnClick(); }); });
    col->addWidget(FDelClientProgBtn, 0, Qt::AlignRight);
    return frame;
}

QWidget* TClientProgramsPage::BuildOptions() {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("TransferOptionsFrame"));
    auto* col = new QVBoxLayout(frame);
    // The options are many; kept tight so that the page fits the window without scrolling.
    col->setSpacing(2);
    const auto tight = [](QLayout* l) {
        l->setContentsMargins(6, 2, 6, 2);
        l->setSpacing(0);
    };

    auto* headset = new QGroupBox(Str(S::CPHeadsetType), frame);
    headset->setObjectName(QStringLiteral("HeadsetTypeGroup"));
    auto* hl = new QVBoxLayout(headset);
    FWired = new QRadioButton(WithMnemonic(Str(S::CPWired), 'w'), headset);
    FWired->setObjectName(QStringLiteral("WiredRadio"));
    FWireless = new QRadioButton(WithMnemonic(Str(S::CPWireless), 'r'), headset);
    FWireless->setObjectName(QStringLiteral("WirelessRadio"));
    // Defaults: wired headset, 30 minutes, forward play and session time count.
    FWired->setChecked(true);
    tight(hl);
    hl->addWidget(FWired);
    hl->addWidget(FWireless);
    col->addWidget(headset);

    auto* time = new QGroupBox(Str(S::CPSessionTime), frame);
    time->setObjectName(QStringLiteral("SessionTimeGroup"));
    auto* tl = new QGridLayout(time);
    tight(tl);
    // Each tag gets a picture button and a radio in grid row tag; the button only checks its
    // radio, through SessionTimeClicked.
    for (int tag = 0; tag < 4; ++tag) {
        const QString minutes = QString::number(kSessionMinutes[tag]);
        FSessionTimeBtn[tag] =
            PictureButton(time, "SessionTimeBtn", QStyle::SP_MediaPlay, QString());
        // The shared name from PictureButton is replaced by one per tag, e.g. SessionTime15Btn.
        FSessionTimeBtn[tag]->setObjectName(QStringLiteral("SessionTime%1Btn").arg(minutes));
        FSessionTimeBtn[tag]->setIconSize(QSize(16, 16));
        // The picture only repeats its radio button: Tab goes to the radio button alone.
        FSessionTimeBtn[tag]->setFocusPolicy(Qt::NoFocus);
        // Alt and the number's last digit other than 0 (Alt+0 for 10).
        const QChar digit = minutes.endsWith(QLatin1Char('0')) && minutes != QLatin1String("10")
                                ? minutes.front()
                                : minutes.back();
        // With the digit chosen above, 15 takes '5'; 20 and 30 take their first digit '2' and '3';
        // only 10 keeps '0'.
        FSessionTime[tag] = new QRadioButton(
            WithMnemonic(StrF(S::CPMinutesFmt, {static_cast<long long>(kSessionMinutes[tag])}),
                         digit),
            time);
        FSessionTime[tag]->setObjectName(QStringLiteral("SessionTime%1Radio").arg(minutes));
        FSessionTime[tag]->setProperty("Tag", tag);
        connect(FSessionTimeBtn[tag], &QToolButton::clicked, this,
                [this, tag] { SessionTimeClicked(tag); });
        tl->addWidget(FSessionTimeBtn[tag], tag, 0);
        tl->addWidget(FSessionTime[tag], tag, 1);
    }
    // 30 minutes is the starting choice; ApplyAccessLevel moves it to 20 when 30 is not offered.
    FSessionTime[3]->setChecked(true);
    col->addWidget(time);

    auto* play = new QGroupBox(Str(S::CPPlayMode), frame);
    play->setObjectName(QStringLiteral("PlayModeGroup"));
    auto* pl = new QVBoxLayout(play);
    tight(pl);
    // The order matters: PlayMode returns the index of the checked radio, 0 forward, 1 replay, 2
    // random.
    const S playTexts[3] = {S::CPForward, S::CPReplay, S::CPRandom};
    const char playKeys[3] = {'f', 'y', 'm'};
    const char* playNames[3] = {"PlayForwardRadio", "PlayReplayRadio", "PlayRandomRadio"};
    for (int i = 0; i < 3; ++i) {
        FPlayMode[i] = new QRadioButton(WithMnemonic(Str(playTexts[i]), playKeys[i]), play);
        FPlayMode[i]->setObjectName(QString::fromLatin1(playNames[i]));
        pl->addWidget(FPlayMode[i]);
    }
    FPlayMode[0]->setChecked(true);
    col->addWidget(play);

    auto* count = new QGroupBox(Str(S::CPTimeCount), frame);
    count->setObjectName(QStringLiteral("TimeCountGroup"));
    auto* cl = new QVBoxLayout(count);
    tight(cl);
    FTimeCount[0] = new QRadioButton(WithMnemonic(Str(S::CPTimeSession), 's'), count);
    FTimeCount[0]->setObjectName(QStringLiteral("TimeCountSessionRadio"));
    FTimeCount[1] = new QRadioButton(WithMnemonic(Str(S::CPTimeTrack), 'k'), count);
    FTimeCount[1]->setObjectName(QStringLiteral("TimeCountTrackRadio"));
    // TimeCountSession reports whether index 0, the session radio, is checked.
    FTimeCount[0]->setChecked(true);
    cl->addWidget(FTimeCount[0]);
    cl->addWidget(FTimeCount[1]);
    col->addWidget(count);

    FExcelBtn =
        PictureButton(frame, "ExcelBtn", QStyle::SP_FileDialogDetailedView, Str(S::CPExcelHint));
    // eventFilter handles its drags and drops itself, taking program list drags or device content
    // drags.
    FExcelBtn->setAcceptDrops(true);
    FExcelBtn->installEventFilter(this);
    connect(FExcelBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { ExcelBtnClick(); }); });
    col->addWidget(FExcelBtn, 0, Qt::AlignLeft);
    col->addStretch(1);
    return frame;
}

QWidget* TClientProgramsPage::BuildDeviceColumn() {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("DeviceFrame"));
    auto* col = new QVBoxLayout(frame);
    QLabel* deviceTitle =
        TitleLabel(frame, "DeviceTitle", WithMnemonic(Str(S::CPTitleDevice), 'v'));
    col->addWidget(deviceTitle);
    FDeviceCombo = new QComboBox(frame);
    deviceTitle->setBuddy(FDeviceCombo);
    FDeviceCombo->setObjectName(QStringLiteral("DeviceComboBox"));
    // activated fires only on a user's choice, not on setCurrentIndex, so binding the combo to the
    // client's device in ClientChosen never writes the device back.
    connect(FDeviceCombo, &QComboBox::activated, this,
            [this](int row) { Guarded([&] { DeviceChoiceActivated(row); }); });
    col->addWidget(FDeviceCombo);
    // The state label is kept for its texts; the user sees the device state in the status bar.
    FStatusLabel = new QLabel(Str(S::CPNoDeviceConnected), frame);
    FStatusLabel->setObjectName(QStringLiteral("DeviceStatusLabel"));
    // Red text, for the texts the label keeps while hidden.
    FStatusLabel->setStyleSheet(QStringLiteral("color: rgb(255,0,0)"));
    FStatusLabel->hide();
    col->addWidget(FStatusLabel);

    QLabel* contentTitle = TitleLabel(frame, "DeviceContentTitle", Str(S::CPTitleDeviceContent));
    col->addWidget(contentTitle);
    FDeviceTree = new QTreeView(frame);
    FDeviceTree->setObjectName(QStringLiteral("DeviceContentVTree"));
    contentTitle->setBuddy(FDeviceTree);
    FDeviceTree->setHeaderHidden(true);
    FDeviceTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FDeviceTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FDeviceTree->setDragEnabled(true);
    FDeviceTree->setAcceptDrops(true);
    FDeviceTree->setDragDropMode(QAbstractItemView::DragDrop);
    FDeviceTree->setDefaultDropAction(Qt::CopyAction);
    FDeviceTree->setDropIndicatorShown(true);
    FDeviceTree->setItemDelegate(new TProgramTreeDelegate(FDeviceTree));
    FDeviceTree->setModel(FDeviceModel.get());
    FDeviceTree->viewport()->installEventFilter(this);
    connect(FDeviceTree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // Expanding a program expands its whole subtree.
        if (FDeviceModel->Level(index) == TNodeLevel::Program)
            FDeviceTree->expandRecursively(index);
    });
    // Keys show the device node's session info; the device tree has no clicked connection, and its
    // mouse presses are handled in eventFilter.
    FollowKeys(FDeviceTree, [this](const QModelIndex& index) { ShowDeviceSessionInfo(index); });
    col->addWidget(FDeviceTree, 1);

    auto* buttons = new QHBoxLayout;
    FDownloadBtn =
        PictureButton(frame, "DownloadSpeedBtn1", QStyle::SP_ArrowDown, Str(S::CPDownloadHint));
    FDownloadBtn->setAcceptDrops(true);
    FDownloadBtn->installEventFilter(this);
    connect(FDownloadBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { DownloadBtnClick(); }); });
    FDelOnDeviceBtn = PictureButton(frame, "DelProgOnDeviceSpeedBtn", QStyle::SP_TrashIcon,
                                    Str(S::CPDelOnDeviceHint));
    FDelOnDeviceBtn->setAcceptDrops(true);
    FDelOnDeviceBtn->installEventFilter(this);
    FDelOnDeviceBtn->setEnabled(false);
    FDelMenu = new QMenu(FDelOnDeviceBtn);
    FDelMenu->setObjectName(QStringLiteral("DeldeviceProgramPopupMenu"));
    QAction* delSelected = FDelMenu->addAction(Str(S::CPDeleteSelectedOnDevice));
    delSelected->setObjectName(QStringLiteral("DelSelectedOnDeviceAction"));
    QAction* delAll = FDelMenu->addAction(Str(S::CPDeleteAllOnDevice));
    delAll->setObjectName(QStringLiteral("DelAllOnDeviceAction"));
    connect(delSelected, &QAction::triggered, this,
            [this] { Guarded([this] { DeleteSelectedOnDevice(); }); });
    connect(delAll, &QAction::triggered, this,
            [this] { Guarded([this] { DeleteAllOnDevice(); }); });
    FDelOnDeviceBtn->setMenu(FDelMenu);
    // MenuButtonPopup: a click on the button runs DelProgOnDeviceBtnClick, and its arrow opens the
    // delete-selected and delete-all menu.
    FDelOnDeviceBtn->setPopupMode(QToolButton::MenuButtonPopup);
    connect(FDelOnDeviceBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { DelProgOnDeviceBtnClick(); }); });
    buttons->addWidget(FDownloadBtn);
    buttons->addWidget(FDelOnDeviceBtn);
    buttons->addStretch(1);
    col->addLayout(buttons);

    // The bar, its label and the cancel button keep their place while hidden, so nothing
    // around them moves when a transfer starts.
    auto keepPlace = [](QWidget* w) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
        w->hide();
    };
    auto* progress = new QHBoxLayout;
    FProgressBar = new QProgressBar(frame);
    FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    FProgressBar->setFixedWidth(84);
    // The bar counts in percent, from 0 to 100.
    FProgressBar->setRange(0, 100);
    keepPlace(FProgressBar);
    FProgressLabel = new QLabel(frame);
    FProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    keepPlace(FProgressLabel);
    FCancelTransferBtn = new QToolButton(frame);
    FCancelTransferBtn->setObjectName(QStringLiteral("CancelTransferBtn"));
    FCancelTransferBtn->setText(WithMnemonic(Str(S::CPCancelTransfer), 'a'));
    keepPlace(FCancelTransferBtn);
    connect(FCancelTransferBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { CancelTransferBtnClick(); }); });
    progress->addWidget(FProgressBar);
    progress->addWidget(FProgressLabel, 1);
    progress->addWidget(FCancelTransferBtn);
    col->addLayout(progress);
    // What the last transfer wrote where stays until the next one starts: the bar goes after
    // a moment, and a transfer started from the keyboard has no other sign of its end.
    FTransferResultLabel = new QLabel(frame);
    FTransferResultLabel->setObjectName(QStringLiteral("TransferResultLabel"));
    // One line whether it says something or not, so that nothing above it moves; a long
    // text does not widen the column.
    FTransferResultLabel->setMinimumHeight(FTransferResultLabel->fontMetrics().lineSpacing());
    // Ignored horizontally, so the label's text never widens the column; Fixed vertically at the
    // one line set above.
    FTransferResultLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    col->addWidget(FTransferResultLabel);
    return frame;
}

QWidget* TClientProgramsPage::BuildSessionInfo() {
    FSessionPanel = new QFrame(this);
    FSessionPanel->setObjectName(QStringLiteral("SessionInfoPanel"));
    FSessionPanel->setAutoFillBackground(true);
    auto* col = new QVBoxLayout(FSessionPanel);
    FDayTitle = new QLabel(Str(S::CPAvailablePrograms), FSessionPanel);
    FDayTitle->setObjectName(QStringLiteral("ProgDayTitleLabel"));
    col->addWidget(FDayTitle);
    FSessionView = new TSessionGridView(MSG_SESSIONINFO_EDIT_CELL, FSessionPanel);
    FSessionView->setObjectName(QStringLiteral("SessionInfoVTree"));
    FSessionView->setModel(FSessionModel.get());
    // The delegate reads the access level through a callback on each use, so a level change needs
    // no new delegate.
    FDelegate = new TCellEditDelegate(
        *FCtx.DataDef, [this] { return FCtx.User->CurrentAccessLevel; }, FCtx.PMDataLoaded,
        FSessionView);
    FDelegate->setObjectName(QStringLiteral("SessionInfoEditor"));
    FSessionView->setItemDelegate(FDelegate);
    // Each column takes its width from kSessionInfoWidths at the same index.
    for (int c = 0; c < SESSION_INFO_COLUMN_COUNT; ++c)
        FSessionView->setColumnWidth(c, kSessionInfoWidths[c]);
    connect(FSessionView, &TSessionGridView::RowHeightChanged, this, [this](int h) {
        // The model takes the height the view reports and the view lays out again, so every row
        // uses it.
        FSessionModel->SetRowHeight(h);
        FSessionView->doItemsLayout();
    });
    col->addWidget(FSessionView, 1);
    return FSessionPanel;
}

// ============================================================================ helpers

void TClientProgramsPage::Guarded(const std::function<void()>& work) {
    // TDbError is caught first for its own Text(); other std::exceptions give their what() text,
    // read as UTF-8. Any other exception type passes on, and without a message box service the
    // error is swallowed.
    try {
        work();
    } catch (const TDbError& e) {
        if (FCtx.Boxes) FCtx.Boxes->Error(e.Text());
    } catch (const std::exception& e) {
        if (FCtx.Boxes) FCtx.Boxes->Error(QString::fromUtf8(e.what()));
    }
}

QProgressBar* TClientProgramsPage::ProgressBar() const {
    return FProgressBar;
}

TProgramListModel* TClientProgramsPage::TemplateListModel(int list) const {
    // An index outside 0..2 gives nullptr rather than touching the array.
    return list >= 0 && list < 3 ? FLists[list].get() : nullptr;
}

TProgramListModel* TClientProgramsPage::ModelByIdentity(quint64 identity) const {
    // Drag data names its source model by Identity(); only the three template lists and the client
    // model are searched, so any other source gives nullptr.
    for (const auto& l : FLists)
        if (l->Identity() == identity) return l.get();
    if (FClientModel->Identity() == identity) return FClientModel.get();
    return nullptr;
}

QModelIndex TClientProgramsPage::FirstSelected(QTreeView* view) const {
    if (!view || !view->selectionModel()) return {};
    // selectedRows gives one index per selected row in selection order, so the rows are sorted
    // below.
    QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    // Tree order: the node nearest the top comes first.
    std::sort(rows.begin(), rows.end(), [view](const QModelIndex& a, const QModelIndex& b) {
        return view->visualRect(a).top() < view->visualRect(b).top();
    });
    // Callers use only the topmost selected node, even with several selected.
    return rows.front();
}

void TClientProgramsPage::SetDialogs(TClientProgramsDialogs* dialogs) {
    // Passing nullptr goes back to the page's own dialogs.
    FDialogs = dialogs ? dialogs : FOwnDialogs.get();
}

void TClientProgramsPage::SetListTitles(const QString& sr, const QString& custom,
                                        const QString& er) {
    FTitlePanels[LIST_SR]->setText(sr);
    FTitlePanels[LIST_CUSTOM]->setText(custom);
    FTitlePanels[LIST_ER]->setText(er);
}

void TClientProgramsPage::ColourSessionPanel(int list) {
    QPalette p = FSessionPanel->palette();
    // The clamp keeps any value inside the four colours, e.g. -1 takes the SR colour and 7 the
    // client colour.
    p.setColor(QPalette::Window, kListColours[std::clamp(list, 0, 3)]);
    FSessionPanel->setPalette(p);
    // ColourOf records which list's colour the panel now has.
    FSessionPanel->setProperty("ColourOf", list);
}

int TClientProgramsPage::CurrentClientID() const {
    return FClientCombo->CurrentClientID();
}

QString TClientProgramsPage::CurrentClientName() const {
    return FClientCombo->CurrentClientName();
}

int TClientProgramsPage::SessionTimeMinutes() const {
    // Searches from the 30-minute tag down and returns the minutes of the first checked radio,
    // e.g. tag 1 gives 15; 255 comes back only when no radio is checked.
    for (int tag = 3; tag >= 0; --tag)
        if (FSessionTime[tag]->isChecked()) return kSessionMinutes[tag];
    return 255;
}

bool TClientProgramsPage::HeadsetWired() const {
    return FWired->isChecked();
}

int TClientProgramsPage::PlayMode() const {
    // Returns the index of the checked play radio, 0 also when none is checked.
    if (FPlayMode[1]->isChecked()) return 1;
    if (FPlayMode[2]->isChecked()) return 2;
    return 0;
}

bool TClientProgramsPage::TimeCountSession() const {
    return FTimeCount[0]->isChecked();
}

void TClientProgramsPage::SessionTimeClicked(int tag) {
    // A disabled radio, such as 30 minutes when it is not offered, cannot be checked through its
    // picture button.
    if (FSessionTime[tag]->isEnabled()) FSessionTime[tag]->setChecked(true);
}

// ============================================================================ page and level

void TClientProgramsPage::PageShown() {
    FShowing = true;
    // The refill runs under one guard and a busy cursor; an exception partway skips the rest of
    // the refill, while ShowDevConnStatus after it still runs.
    Guarded([this] {
        TBusyCursor busy;
        FillTemplateLists();
        ColourSessionPanel(LIST_SR);
        // Copy starts enabled only with no SR selection and level 2 or above; TemplateListClicked
        // then sets it from the clicked node's level.
        FCopyBtn->setEnabled(!FListViews[LIST_SR]->selectionModel()->hasSelection() &&
                             FCtx.User->CurrentAccessLevel >= LEVEL_2);
        ResetSessionInfo();
        FTransferResultLabel->clear();
        FTransferResultLabel->setToolTip(QString());
        FillDeviceList();
        FillClientList();
        // Runs ClientChosen even when the combo already sits at no client, which empties the
        // client tree.
        SelectClient(-1);
    });
    // The connected device is shown in the device choice, then the device state refreshed.
    ShowDevConnStatus();
}

void TClientProgramsPage::PageHidden() {
    FShowing = false;
}

void TClientProgramsPage::ApplyAccessLevel() {
    const TAccessLevel level = FCtx.User->CurrentAccessLevel;
    // The CUSTOM list is hidden and SR is the list shown. (Only the SR panel's look changed
    // before, which could leave the ER list on screen under a selected SR panel.)
    TitlePanelClicked(LIST_SR);
    FTitlePanels[LIST_CUSTOM]->show();
    // Selections in the template lists and the client tree are dropped, so no node stays chosen
    // across a level change.
    for (QTreeView* v : FListViews) v->clearSelection();
    FClientTree->clearSelection();
    FCopyBtn->setEnabled(true);
    FSessionPanel->show();
    // 30 minutes is offered by level and by PMDataLoaded; when it is not offered, a checked 30
    // moves to 20, so a disabled choice is never the active one.
    const bool thirty = ThirtyMinutesOffered(level, FCtx.PMDataLoaded);
    FSessionTime[3]->setEnabled(thirty);
    FSessionTimeBtn[3]->setEnabled(thirty);
    if (!thirty && FSessionTime[3]->isChecked()) FSessionTime[2]->setChecked(true);
    // The editable columns follow the level from the next edit on.
    FSessionView->CancelEdit();
    FSessionView->viewport()->update();
}

void TClientProgramsPage::TitlePanelClicked(int list) {
    // FActiveList is where the Ctrl+PgUp and Ctrl+PgDown steps start.
    FActiveList = list;
    for (int i = 0; i < 3; ++i) {
        const bool selected = i == list;
        FTitlePanels[i]->setFrameShadow(selected ? QFrame::Sunken : QFrame::Raised);
        // The selected panel gets a darker shade of its list colour, darker(115), and bold text;
        // the others keep their plain colour.
        FTitlePanels[i]->setStyleSheet(
            selected ? QStringLiteral("background-color: %1; font-weight: bold;")
                           .arg(kListColours[i].darker(115).name())
                     : QStringLiteral("background-color: %1;").arg(kListColours[i].name()));
        FTitlePanels[i]->setProperty("Selected", selected);
        // Only the chosen list's view is visible; the others stay filled but hidden.
        FListViews[i]->setVisible(selected);
    }
}

// ============================================================================ lists

void TClientProgramsPage::FillTemplateLists() {
    // Each list fills from its own query; ER fills from CRProgramList.
    FLists[LIST_SR]->Fill(FCtx.Db->ProgramList());
    FLists[LIST_CUSTOM]->Fill(FCtx.Db->CustomProgramList());
    FLists[LIST_ER]->Fill(FCtx.Db->CRProgramList());
}

void TClientProgramsPage::FillClientList() {
    // Signals are blocked, so refilling and resetting the combo does not run ClientChosen; callers
    // choose a client afterwards, e.g. through SelectClient.
    const QSignalBlocker block(FClientCombo);
    FClientCombo->SetClients(FCtx.Db->PatientNames());
    FClientCombo->SetCurrentClient(-1);
}

void TClientProgramsPage::RefreshClients() {
    Guarded([this] {
        // The client is read before the refill, which resets the combo to no client.
        const int current = CurrentClientID();
        FillClientList();
        SelectClient(current);
    });
}

void TClientProgramsPage::ReloadFromDatabase() {
    Guarded([this] {
        // The view state of each list and of the client tree is taken before the refill and
        // applied to the refilled models afterwards.
        TProgramListViewState lists[3];
        for (int i = 0; i < 3; ++i)
            lists[i] = TProgramListViewState::Of(*FListViews[i], *FLists[i]);
        const TProgramListViewState clientProgs =
            TProgramListViewState::Of(*FClientTree, *FClientModel);
        FillTemplateLists();
        for (int i = 0; i < 3; ++i) lists[i].ApplyTo(*FListViews[i], *FLists[i]);
        FillDeviceList();
        const int client = CurrentClientID();
        FillClientList();
        {
            // The same client stays chosen without the reset a new choice brings.
            const QSignalBlocker block(FClientCombo);
            FClientCombo->SetCurrentClient(client);
        }
        // If the client is gone, the combo ends elsewhere and ClientChosen runs as for a new
        // choice; otherwise the tree is refilled in place and its view state restored.
        if (CurrentClientID() != client) {
            ClientChosen();
        } else if (client >= 0) {
            FClientModel->Fill(FCtx.Db->ClientPrograms(client));
            clientProgs.ApplyTo(*FClientTree, *FClientModel);
        }
        // The shown day is read again, or emptied when its program is gone.
        if (FShownProgID >= 0) {
            if (FCtx.Db->GetTherapy(FShownProgID))
                ReloadShownDay();
            else {
                ResetSessionInfo();
                ClearDayTitle();
            }
        }
    });
}

void TClientProgramsPage::SelectClient(int clientID) {
    // Compared before setting: if the client already sits at the current row, SetCurrentClient
    // changes no index and so runs no ClientChosen, which is then called here.
    const bool same = FClientCombo->ClientModel()->RowOf(clientID) == FClientCombo->currentIndex();
    FClientCombo->SetCurrentClient(clientID);  // a change of client runs ClientChosen
    if (same) Guarded([this] { ClientChosen(); });
}

void TClientProgramsPage::ClientChosen() {
    const int client = CurrentClientID();
    // With no client the tree is emptied and the device choice left as it is.
    if (client < 0) {
        FClientModel->Clear();
        return;
    }
    // Expanded programs are not kept, so a new client starts with a collapsed tree.
    FillClientProgsList(false);
    // The device choice is bound to the client's device.
    if (const auto patient = FCtx.Db->GetPatient(client)) {
        const QSignalBlocker block(FDeviceCombo);
        FDeviceCombo->setCurrentIndex(FDeviceCombo->findData(patient->DeviceID));
    }
}

void TClientProgramsPage::FillClientProgsList(bool keepExpanded) {
    QList<int> expanded;
    // Only top-level program rows are read, and they are recorded by program ID, since the refill
    // makes new indexes.
    if (keepExpanded)
        for (int r = 0; r < FClientModel->rowCount(); ++r) {
            const QModelIndex i = FClientModel->index(r, 0);
            if (FClientTree->isExpanded(i)) expanded << FClientModel->Info(i)->ProgInfo.ProgID;
        }
    const int client = CurrentClientID();
    if (client < 0) {
        FClientModel->Clear();
        return;
    }
    TBusyCursor busy;
    FClientModel->Fill(FCtx.Db->ClientPrograms(client));
    // Programs missing after the refill give invalid indexes and are skipped.
    for (int id : expanded) {
        const QModelIndex i = FClientModel->FindProgram(id);
        if (i.isValid()) FClientTree->expand(i);
    }
}

void TClientProgramsPage::TreeExpanded(QTreeView* view, TProgramListModel* model,
                                       const QModelIndex& index) {
    // Guarded, because expanding a node may read the database.
    Guarded([&] { ProgramTreeExpanded(view, model, index); });
}

// ============================================================================ clicks

void TClientProgramsPage::FollowKeys(QTreeView* view,
                                     std::function<void(const QModelIndex&)> show) {
    // The view itself is filtered, besides its viewport, so its key presses set FKeyView.
    view->installEventFilter(this);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, view, show = std::move(show)](const QModelIndex& current) {
                // Only a node the keys moved to: a press is followed by its click, and the
                // program's own changes of the current node show nothing by themselves.
                if (FKeyView != view || !current.isValid()) return;
                // The show callback runs guarded, so a database error on a key move ends as a
                // message.
                Guarded([&] { show(current); });
            });
}

bool TClientProgramsPage::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn && (watched == FClientTree || watched == FDeviceTree) &&
        static_cast<QFocusEvent*>(e)->reason() != Qt::MouseFocusReason) {
        // Reached by Tab or an Alt key, the tree marks a node as current (after this event):
        // the node the user sees framed is also the chosen one, the one the transfer and
        // delete buttons take, and shows its content as a click on it does.
        auto* view = static_cast<QTreeView*>(watched);
        // A zero timer runs after the focus event, once the tree has set its current node.
        QTimer::singleShot(0, this, [this, view] {
            QItemSelectionModel* selection = view->selectionModel();
            const QModelIndex current = view->currentIndex();
            // Nothing happens if a selection already exists, so focus coming back to a tree keeps
            // the user's selection and shows nothing new.
            if (!selection || !current.isValid() || selection->hasSelection()) return;
            selection->select(current, QItemSelectionModel::ClearAndSelect);
            Guarded([&] {
                if (view == FClientTree)
                    ClientProgsTreeClicked(current);
                else
                    ShowDeviceSessionInfo(current);
            });
        });
    }
    // For a key press on any tree, FKeyView names that tree until the event loop turns once more,
    // so a currentChanged raised while the key is handled counts as a key move in FollowKeys.
    if (e->type() == QEvent::KeyPress) {
        for (QTreeView* v : {FListViews[0], FListViews[1], FListViews[2], FClientTree, FDeviceTree})
            if (watched == v) {
                // The view moves its current node while it handles the key, right after this.
                FKeyView = v;
                // Cleared only if no later key press has set another view.
                QTimer::singleShot(0, this, [this, v] {
                    if (FKeyView == v) FKeyView = nullptr;
                });
            }
    }
    // Title panels.
    for (int i = 0; i < 3; ++i)
        if (watched == FTitlePanels[i] && e->type() == QEvent::MouseButtonPress) {
            // The press is consumed, so the label itself never sees it.
            TitlePanelClicked(i);
            return true;
        }
    // Remember what a press found, for the click that follows.
    if (e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        // The device tree is left out here; its presses show session info directly below.
        for (QTreeView* v : {FListViews[0], FListViews[1], FListViews[2], FClientTree}) {
            if (watched != v->viewport()) continue;
            const QModelIndex at = v->indexAt(me->position().toPoint());
            // Records whether the pressed node was already selected, before the view changes the
            // selection; TemplateListClicked uses it with FPressModifiers for Ctrl+click.
            FPressWasSelected = at.isValid() && v->selectionModel()->isSelected(at);
            FPressModifiers = me->modifiers();
        }
        // Only a plain left press shows the device node; presses with Ctrl or Shift change the
        // selection without touching the grid.
        if (watched == FDeviceTree->viewport() && me->button() == Qt::LeftButton &&
            me->modifiers() == Qt::NoModifier) {
            const QModelIndex at = FDeviceTree->indexAt(me->position().toPoint());
            if (at.isValid()) Guarded([&] { ShowDeviceSessionInfo(at); });
        }
    }
    // The Excel button takes a program from the template lists, the client programs tree or
    // the device content tree.
    if (watched == FExcelBtn && (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove)) {
        // Device content drags are told by their MIME type and program list drags by DragData;
        // returning true keeps the button from handling the event itself.
        auto* de = static_cast<QDropEvent*>(e);
        const QMimeData* mime = de->mimeData();
        if (mime->hasFormat(QString::fromLatin1(TDeviceContentModel::kMimeType)) ||
            TProgramListModel::DragData(mime))
            de->acceptProposedAction();
        else
            de->ignore();
        return true;
    }
    if (watched == FExcelBtn && e->type() == QEvent::Drop) {
        auto* de = static_cast<QDropEvent*>(e);
        de->acceptProposedAction();
        Guarded([&] { ExcelBtnDrop(de->mimeData()); });
        return true;
    }
    // Buttons that take drops.
    const bool dropTarget = watched == FCopyBtn || watched == FDelClientProgBtn ||
                            watched == FDownloadBtn || watched == FDelOnDeviceBtn;
    // Copy takes template program drags; delete client program takes drags from the client tree
    // only; download takes SR or client tree drags, and only while a device node is selected;
    // delete on device takes device content drags.
    if (dropTarget && (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove)) {
        auto* de = static_cast<QDropEvent*>(e);
        const auto data = TProgramListModel::DragData(de->mimeData());
        bool ok = false;
        if (watched == FCopyBtn)
            ok = IsTemplateProgramDrag(data);
        else if (watched == FDelClientProgBtn)
            ok = data && data->Source == FClientModel->Identity();
        else if (watched == FDownloadBtn)
            ok = data &&
                 (data->Source == FLists[LIST_SR]->Identity() ||
                  data->Source == FClientModel->Identity()) &&
                 FirstSelected(FDeviceTree).isValid();
        else
            ok = de->mimeData()->hasFormat(QString::fromLatin1(TDeviceContentModel::kMimeType));
        if (ok)
            de->acceptProposedAction();
        else
            de->ignore();
        return true;
    }
    if (dropTarget && e->type() == QEvent::Drop) {
        auto* de = static_cast<QDropEvent*>(e);
        const auto data = TProgramListModel::DragData(de->mimeData());
        de->acceptProposedAction();
        Guarded([&] {
            // Copy and delete use only the first dragged node; download ignores the dragged nodes
            // and takes the first selected node of the source view.
            if (watched == FCopyBtn && IsTemplateProgramDrag(data)) {
                const TDraggedNode& n = data->Nodes.front();
                GiveTemplateToClient(n.ProgID, n.ProgName, n.DayCount);
            } else if (watched == FDelClientProgBtn && data && !data->Nodes.empty()) {
                const TDraggedNode& n = data->Nodes.front();
                QModelIndex node = FClientModel->FindProgram(n.ProgID);
                // A dragged day maps to child row Day - 1 of its program, e.g. day 3 is row 2; a
                // program node deletes the whole program.
                if (node.isValid() && n.Level != TNodeLevel::Program)
                    node = FClientModel->index(n.Day - 1, 0, node);
                DeleteClientNode(node);
            } else if (watched == FDownloadBtn && data) {
                TProgramListModel* source = ModelByIdentity(data->Source);
                if (source) {
                    // The source view is found from the source model; a model with no view gives
                    // nullptr, and FirstSelected then gives an invalid index.
                    const QTreeView* view = source == FClientModel.get() ? FClientTree : nullptr;
                    for (int i = 0; i < 3 && !view; ++i)
                        if (source == FLists[i].get()) view = FListViews[i];
                    DownloadProgram(source, FirstSelected(const_cast<QTreeView*>(view)),
                                    FirstSelected(FDeviceTree));
                }
            } else if (watched == FDelOnDeviceBtn) {
                // Any device drop onto this button runs the same delete as a click.
                DelProgOnDeviceBtnClick();
            }
        });
        return true;
    }
    // Every other event goes on to QWidget.
    return QWidget::eventFilter(watched, e);
}

void TClientProgramsPage::TemplateListClicked(int list, const QModelIndex& index) {
    TProgramListModel* model = FLists[list].get();
    QTreeView* view = FListViews[list];
    if (FPressWasSelected && (FPressModifiers & Qt::ControlModifier)) {
        // Ctrl+click on the selected node lets go of it.
        view->clearSelection();
        view->setCurrentIndex(QModelIndex());
        // Empties the grid and forgets the shown day but, unlike ResetSessionInfo, keeps FMode,
        // the panel colour and the title's place.
        FSessionModel->Clear();
        FShownProgID = -1;
        FShownDay = 0;
        ClearDayTitle();
        return;
    }
    if (!index.isValid()) return;
    // A click on a template sets template mode and clears the other lists and the client tree, so
    // one view alone holds the chosen node.
    FMode = TSessionInfoMode::Template;
    FClientTree->clearSelection();
    for (int i = 0; i < 3; ++i)
        if (i != list) FListViews[i]->clearSelection();
    ShowNodeDay(model, index, TSessionInfoMode::Template);
    // Copy is enabled only when the clicked node is a program node.
    FCopyBtn->setEnabled(model->Level(index) == TNodeLevel::Program);
    ColourSessionPanel(list);
}

void TClientProgramsPage::ClientProgsTreeClicked(const QModelIndex& index) {
    if (!index.isValid()) return;
    // Template selections are dropped; ShowNodeDay sets client program mode and the client colour.
    for (QTreeView* v : FListViews) v->clearSelection();
    ShowNodeDay(FClientModel.get(), index, TSessionInfoMode::ClientProgram);
}

// ============================================================================ session information

void TClientProgramsPage::ResetSessionInfo() {
    // The grid starts in client program mode and empty.
    FMode = TSessionInfoMode::ClientProgram;
    // Any open editor is cancelled before the rows it edits are removed.
    FSessionView->CancelEdit();
    FSessionModel->Clear();
    // The title goes with the day it named.
    FDayTitle->setText(Str(S::CPAvailablePrograms));
    FShownProgID = -1;
    FShownDay = 0;
    FShownProgName.clear();
    // FDeviceTag is reset with the shown day, as ShowDay also does.
    FDeviceTag = -1;
}

void TClientProgramsPage::ClearDayTitle() {
    FDayTitle->clear();
}

void TClientProgramsPage::ShowNodeDay(TProgramListModel* model, const QModelIndex& index,
                                      TSessionInfoMode mode) {
    // Works for program and day nodes: ProgramIndex finds the program row, and DayOf gives the
    // node's day; a day of 0 or less leaves the grid empty in ShowDay.
    const TClientProgramsListInfo* prog = model->Info(model->ProgramIndex(index));
    if (!prog) return;
    ShowDay(prog->ProgInfo.ProgID, prog->ProgInfo.ProgName, model->DayOf(index), mode);
}

void TClientProgramsPage::ShowDay(int progID, const QString& progName, int day,
                                  TSessionInfoMode mode) {
    // The old grid is cleared and the shown day forgotten before anything is read, so an early
    // return or a throwing query leaves nothing stale.
    FSessionView->CancelEdit();
    FMode = mode;
    FDeviceTag = -1;
    FSessionModel->Clear();
    FShownProgID = -1;
    FShownDay = 0;
    if (day <= 0) {
        ClearDayTitle();
        return;
    }
    std::vector<TGridData> rows;
    // Each session row of the program's day becomes one grid row.
    for (const TSessionRow& r : FCtx.Db->Sessions4Prog(progID, day))
        rows.push_back(GridRowFromSession(r, *FCtx.DataDef));
    // The shown day is recorded only after the rows are built, so a failing query leaves
    // FShownProgID at -1.
    FShownProgID = progID;
    FShownDay = day;
    FShownProgName = progName;
    FSessionModel->SetRows(std::move(rows));
    FSessionView->FitRowHeights();
    FDayTitle->setText(StrF(S::CPDayTitleFmt, {progName, static_cast<long long>(day)}));
    // Template mode keeps the colour the clicked list set.
    if (mode == TSessionInfoMode::ClientProgram) ColourSessionPanel(COLOUR_CLIENT);
}

void TClientProgramsPage::ReloadShownDay() {
    // Rereads only the rows; the title, mode and colour stay as ShowDay left them.
    if (FShownProgID < 0 || FShownDay <= 0) return;
    std::vector<TGridData> rows;
    for (const TSessionRow& r : FCtx.Db->Sessions4Prog(FShownProgID, FShownDay))
        rows.push_back(GridRowFromSession(r, *FCtx.DataDef));
    FSessionModel->SetRows(std::move(rows));
}

bool TClientProgramsPage::SessionCellEditable(const TGridData& row, int column) const {
    return SessionInfoCellEditable(FMode, FShownProgID >= 0, FCtx.User->CurrentAccessLevel, row,
                                   column);
}

bool TClientProgramsPage::CommitSessionCell(int rowNr, int column, const QVariant& value) {
    // A row number outside the grid, or no shown program, stores nothing and refuses the edit.
    const TGridData* row = FSessionModel->Row(rowNr);
    if (!row || FShownProgID < 0) return false;
    const TSessionCellTarget target{FShownProgID, FShownDay, *row};  // rows are replaced below
    // The session number is also read before the reload replaces the rows.
    const int sessionNr = row->IntCell(COL_NR);
    // The first session's balance is the whole day's.
    if (!WriteSessionCell(*FCtx.Db, *FCtx.DataDef, target, column, value,
                          FCtx.User->CurrentAccessLevel,
                          [sessionNr](int c) { return c == COL_BAL && sessionNr == 1; }))
        return false;
    // After a successful write the grid is read again, so it shows what was stored.
    ReloadShownDay();
    // When the edit changes the mic state, the matching session node in the client tree gets its
    // new session type.
    if (const auto micOn = MicOnAfterEdit(column, value))
        MicChangedInSessionInfo(target.ProgID, target.Day, sessionNr, target.Row.HasSource(),
                                *micOn);
    return true;
}

void TClientProgramsPage::MicChangedInSessionInfo(int progID, int day, int sessionNr,
                                                  bool hasSource, bool micOn) {
    // Finds the node by program, day and session number; nothing changes if the client tree does
    // not hold it.
    const QModelIndex slot = FClientModel->FindSessionNode(progID, day, sessionNr);
    if (slot.isValid()) FClientModel->SetSessionType(slot, SlotSessionType(hasSource, micOn));
}

// ============================================================================ copy and drops

void TClientProgramsPage::CopyBtnClick() {
    // The program of the first selected node of the SR list, else CUSTOM, else ER.
    for (int list : {LIST_SR, LIST_CUSTOM, LIST_ER}) {
        const QModelIndex node = FirstSelected(FListViews[list]);
        if (!node.isValid()) continue;
        const TClientProgramsListInfo* prog = FLists[list]->Info(FLists[list]->ProgramIndex(node));
        // A selected node without program info ends the search instead of trying the next list.
        if (!prog) return;
        GiveTemplateToClient(prog->ProgInfo.ProgID, prog->ProgInfo.ProgName,
                             prog->ProgInfo.DayCount);
        return;
    }
}

void TClientProgramsPage::GiveTemplateToClient(int templateID, const QString& templateName,
                                               int dayCount) {
    const int client = CurrentClientID();
    // Without a chosen client the user is told to choose one first, and no dialog opens.
    if (client < 0) {
        FCtx.Boxes->Information(Str(S::CPSelectClientFirst));
        return;
    }
    // The dialog is preset with the template name, the next program number (e.g. 2 when the client
    // has one program) and today's date.
    const auto answer = FDialogs->AskNewProgram(
        this, templateName, FClientModel->ProgramCount() + 1, QDate::currentDate());
    if (!answer) return;
    // The start date becomes midnight of the chosen day, and the client's name goes in as the
    // alias.
    CreateClientProgram(templateID, dayCount, answer->Name, CurrentClientName(),
                        QDateTime(answer->StartDate, QTime(0, 0)));
    // The tree is refilled with expanded programs kept.
    FillClientProgsList(true);
}

void TClientProgramsPage::CreateClientProgram(int templateID, int dayCount, const QString& name,
                                              const QString& alias, const QDateTime& date) {
    TBusyCursor busy;
    // CurrentClientID is read again here rather than passed in.
    TClientProgramsStore(*FCtx.Db).CreateClientProgram(CurrentClientID(), templateID, dayCount,
                                                       name, alias, date);
}

bool TClientProgramsPage::CanDropOnClientTree(const TProgramDragData& data,
                                              const QModelIndex& target) const {
    // The rules live in ClientTreeTakesDrop; the page supplies the facts: a client is chosen, the
    // source is known, the source is this tree, the level and the target's info.
    return ClientTreeTakesDrop(data, CurrentClientID() >= 0,
                               ModelByIdentity(data.Source) != nullptr,
                               data.Source == FClientModel->Identity(),
                               FCtx.User->CurrentAccessLevel, FClientModel->Info(target));
}

bool TClientProgramsPage::DropOnClientTree(const TProgramDragData& data, const QModelIndex& target,
                                           bool below) {
    const TDraggedNode& first = data.Nodes.front();
    // A drag from another model gives a template: its first node opens the new program dialog.
    if (data.Source != FClientModel->Identity()) {
        GiveTemplateToClient(first.ProgID, first.ProgName, first.DayCount);
        return true;
    }
    TClientProgramsStore store(*FCtx.Db);
    const TNodeLevel targetLevel = FClientModel->Level(target);
    const int targetProg = FClientModel->Info(target)->ProgInfo.ProgID;
    const int targetDay = FClientModel->DayOf(target);
    // Each dragged day is dropped in turn at the same target, and the tree is refilled after each
    // one.
    for (const TDraggedNode& day : data.Nodes) {
        const auto dropped = store.DropDay(day, targetProg, targetLevel, targetDay, below);
        // A program that has gone stops the loop; a day past MAX_PROGRAM_DAYS is reported and
        // skipped, and the remaining days are still tried.
        if (dropped == TClientProgramsStore::TDayDrop::ProgramGone) break;
        if (dropped == TClientProgramsStore::TDayDrop::TooManyDays) {
            FCtx.Boxes->Information(
                StrF(S::CPOnlyDaysAllowed, {static_cast<long long>(MAX_PROGRAM_DAYS)}));
            continue;
        }
        FillClientProgsList(true);
    }
    // Returns true even when no day moved.
    return true;
}

// ============================================================================ delete, clients

void TClientProgramsPage::DelClientProgBtnClick() {
    DeleteClientNode(FirstSelected(FClientTree));
}

void TClientProgramsPage::DeleteClientNode(const QModelIndex& node) {
    // A node without info, such as an invalid index, deletes nothing.
    const TClientProgramsListInfo* info = FClientModel->Info(node);
    if (!info) return;
    // The store decides what deleting a node at this level means and whether the access level
    // allows it.
    switch (TClientProgramsStore(*FCtx.Db).DeleteNode(
        FClientModel->Level(node), *info, CurrentClientID(), FCtx.User->CurrentAccessLevel)) {
        case TClientProgramsStore::TNodeDelete::Deleted:
            break;
        case TClientProgramsStore::TNodeDelete::Refused:
            FCtx.Boxes->Information(Str(S::CPDayCannotBeDeleted));
            return;
        case TClientProgramsStore::TNodeDelete::Nothing:
            return;
    }
    // After a deletion the grid follows the tree: the first selected node's day is shown if there
    // is one, otherwise a client program day is cleared while a template day stays.
    FillClientProgsList(true);
    const QModelIndex selected = FirstSelected(FClientTree);
    if (selected.isValid())
        ShowNodeDay(FClientModel.get(), selected, TSessionInfoMode::ClientProgram);
    else if (FMode == TSessionInfoMode::ClientProgram)
        ShowDay(-1, QString(), 0, TSessionInfoMode::ClientProgram);
}

void TClientProgramsPage::AddClientBtnClick() {
    const auto answer = FDialogs->AskNewClient(this);
    // A client with neither name nor first name is not created.
    if (!answer || (answer->Name.isEmpty() && answer->FirstName.isEmpty())) return;
    int client = -1;
    {
        TBusyCursor busy;
        // The store returns the new client's ID and receives the program picked in the dialog, or
        // -1.
        client = TClientProgramsStore(*FCtx.Db).AddClient(answer->Name, answer->FirstName,
                                                          answer->ProgramID, answer->StartDate);
    }
    FillClientList();
    // Selecting the new client runs ClientChosen, which fills its tree and device choice.
    SelectClient(client);
}

void TClientProgramsPage::DelClientBtnClick() {
    const int client = CurrentClientID();
    if (client < 0) return;
    // The client is deleted only after a yes answer.
    if (!FCtx.Boxes->ConfirmYesNo(Str(S::CPConfirmDeleteClient))) return;
    FCtx.Db->DeleteClient(client);
    FillClientList();
    // After the deletion no client is chosen, and the client tree is emptied.
    SelectClient(-1);
}

void TClientProgramsPage::DeviceChoiceActivated(int row) {
    const int client = CurrentClientID();
    // A row of -1 means no device, stored as -1.
    const int device = row >= 0 ? FDeviceCombo->itemData(row).toInt() : -1;
    if (client >= 0) {
        const auto patient = FCtx.Db->GetPatient(client);
        // The database is written only when the device differs from the client's current one.
        if (patient && patient->DeviceID != device) FCtx.Db->SetClientDevice(client, device);
    }
    // The device state is refreshed whether or not a client is chosen.
    ShowDevConnStatus();
}

}  // namespace velquin
