/*
 * Builds and drives the program configuration page: an edit tab with three program lists (SR, ER,
 * CUSTOM) and the buttons that create, delete, copy, import, export and configure programs, and a
 * days tab with source lists beside four day grids that are paged in blocks of four days. The
 * selections in the three views decide which list carries a border, whether the days tab and
 * configure buttons show, and whether the shared slot shows import or export. Leaving the edit tab
 * goes through AllowTabChange, which loads the first selected program into the grid set and the
 * full configuration window, if that window exists. The change is refused when no program is
 * selected. Handlers run inside Guarded, so a TDbError becomes an error box instead of leaving the
 * event handler. Dialogs go through a replaceable TProgramConfigDialogs that defaults to the
 * built-in one owned by the page.
 */
#include "ProgramConfigPage.h"

#include <QComboBox>
#include <QDateTime>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "AppContext.h"
#include "AutoCopySwitch.h"
#include "CopyProgFrm.h"
#include "DBData.h"
#include "Data_def.h"
#include "DayGridSet.h"
#include "FullCfgFrm.h"
#include "MessageBox.h"
#include "PMData_u.h"
#include "PageWidgets.h"
#include "PostedMessages.h"
#include "ProgramConfigRules.h"
#include "ProgramFile.h"
#include "ProgramListModel.h"
#include "ProgramListViewState.h"
#include "SessionGridView.h"
#include "SourceLists.h"
#include "Strings.h"

namespace velquin {

namespace {

// Day count preselected for a new program; the combo is indexed from zero, so index
// kNewProgramDays - 1 = 12 shows "13".
constexpr int kNewProgramDays = 13;
// Longest name a new program may have, enforced by the name edit's maximum length.
constexpr int kNameMax = 20;
// What each list holds, in the order of LIST_SR, LIST_ER, LIST_CUSTOM.
constexpr TProgramListKind kListKinds[3] = {TProgramListKind::SR, TProgramListKind::ER,
                                            TProgramListKind::CUSTOM};
// Object names of the three list views, in list order; each title label gets the same name with
// "Title" appended.
const char* const kListNames[3] = {"ProgCfgStandardList", "ProgCfgCRList", "ProgCfgCustomizedList"};
// The lists' Alt keys: letters that both the English and the German titles hold, beside the
// page's picture buttons and the window's page keys.
const char kListTitleKeys[3] = {'s', 'r', 'u'};

/// A tab bar that asks before it changes the tab, whatever asks for the change.
class TAskingTabBar final : public QTabBar {
public:
    using QTabBar::QTabBar;
    // Asked with the target index before a user-driven change; while unset, every change goes
    // through.
    std::function<bool(int)> MayChangeTo;

protected:
    // Only a left press on a different tab is asked about; a refusal swallows the press so QTabBar
    // never sees it, while presses on the current tab or on empty bar space pass straight on.
    void mousePressEvent(QMouseEvent* e) override {
        const int at = tabAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && at >= 0 && at != currentIndex() && MayChangeTo &&
            !MayChangeTo(at))
            return;
        QTabBar::mousePressEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Keyboard changes go through the same question.
        const int key = e->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home ||
            key == Qt::Key_End) {
            // Target worked out the way the arrow keys move: Right is +1, Left is -1, Home is 0,
            // End is count() - 1; e.g. Right on the last tab gives count(), which is out of range,
            // so the key passes to the base class unasked, as does a key aiming at a hidden tab.
            int to = currentIndex() + (key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0);
            if (key == Qt::Key_Home) to = 0;
            if (key == Qt::Key_End) to = count() - 1;
            if (to >= 0 && to < count() && to != currentIndex() && isTabVisible(to) &&
                MayChangeTo && !MayChangeTo(to))
                return;
        }
        QTabBar::keyPressEvent(e);
    }
    // Wheel turns are ignored so scrolling over the bar can never switch tabs around the question.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
};

}  // namespace

// ------------------------------------------------------------------ dialogs

std::optional<TProgramConfigDialogs::TCopyAnswer> TBuiltInProgramConfigDialogs::AskCopy(
    QWidget* parent, const QString& name, int dayCount, bool dayCountVisible) {
    // The form is preset with the source's name and day count; when the count is hidden, the
    // source's own count is returned, so the caller always gets a usable count. A cancelled form
    // gives nullopt.
    TCopyProgForm form(parent);
    form.SetProgramName(name);
    form.SetDayCount(dayCount);
    form.SetDayCountVisible(dayCountVisible);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return TCopyAnswer{form.ProgramName(), dayCountVisible ? form.DayCount() : dayCount};
}

namespace {

// Shared by export and import: the mode picks the object name, the file mode and the accept mode;
// the first selected path is returned, or nullopt on cancel or an empty selection.
std::optional<QString> AskFile(QWidget* parent, const QString& title, const QString& preset,
                               QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, title, QString(), Str(S::PCDatFilter));
    dialog.setObjectName(mode == QFileDialog::AcceptSave ? QStringLiteral("ExportProgDlg")
                                                         : QStringLiteral("ImportProgDlg"));
    // The same dialog on every desktop, one a test can answer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    // A name typed without a suffix is saved with ".dat" appended.
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    // The program file asks itself before it replaces a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // On export the preset is the program's name, so the dialog starts with it as the file name;
    // import passes an empty preset and selects nothing.
    if (!preset.isEmpty()) dialog.selectFile(preset);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

}  // namespace

std::optional<QString> TBuiltInProgramConfigDialogs::AskExportFile(QWidget* parent,
                                                                   const QString& name) {
    return AskFile(parent, Str(S::PCExportDlgTitle), name, QFileDialog::AcceptSave);
}

std::optional<QString> TBuiltInProgramConfigDialogs::AskImportFile(QWidget* parent) {
    return AskFile(parent, Str(S::PCImportDlgTitle), QString(), QFileDialog::AcceptOpen);
}

// Without an ExportLevel callback the export is tagged with the user's current level unchanged.
TAccessLevel TBuiltInProgramConfigDialogs::AskExportLevel(QWidget* parent, TAccessLevel current) {
    return ExportLevel ? ExportLevel(parent, current) : current;
}

// ------------------------------------------------------------------ tabs

TProgramConfigTabs::TProgramConfigTabs(QWidget* parent) : QTabWidget(parent) {
    auto* bar = new TAskingTabBar(this);
    // The bar's question is handed to CanChange with the current tab as the origin; while
    // CanChange is unset any change is allowed.
    bar->MayChangeTo = [this](int to) { return !CanChange || CanChange(currentIndex(), to); };
    setTabBar(bar);
}

// Programmatic tab change under the same CanChange check; returns true when already on the tab or
// after switching, false when refused.
bool TProgramConfigTabs::RequestTab(int index) {
    if (index == currentIndex()) return true;
    if (CanChange && !CanChange(currentIndex(), index)) return false;
    setCurrentIndex(index);
    return true;
}

// ------------------------------------------------------------------ construction

TProgramConfigPage::TProgramConfigPage(TAppContext& ctx, QWidget* parent)
    : QWidget(parent), FCtx(ctx) {
    setObjectName(QStringLiteral("ProgramConfigPage"));
    // FDialogs points at the page's own dialogs until SetDialogs supplies others.
    FOwnDialogs = std::make_unique<TBuiltInProgramConfigDialogs>();
    FDialogs = FOwnDialogs.get();
    for (int i = 0; i < 3; ++i) {
        // One model per list, its kind taken from kListKinds; each model's database errors are
        // shown as error boxes.
        FLists[i] = std::make_unique<TProgramListModel>(kListKinds[i], *ctx.Db, *ctx.DataDef);
        connect(FLists[i].get(), &TProgramListModel::DatabaseError, this,
                [this](const QString& text) { FCtx.Boxes->Error(text); });
    }
    // The access level is read through the lambda at each reorder, so it follows whoever is logged
    // in at that moment.
    InstallStandardReordering(
        *FLists[LIST_SR], [this] { return FCtx.User->CurrentAccessLevel; }, *FCtx.DataDef,
        [this](const QString& error) { FCtx.Boxes->Error(error); });

    FTabs = new TProgramConfigTabs(this);
    FTabs->setObjectName(QStringLiteral("TherapyPageControl"));
    FTabs->addTab(BuildEditTab(), Str(S::PCTabEditPrograms));
    FTabs->addTab(BuildDaysTab(), Str(S::PCTabDays));
    // CanChange is set only after both tabs are added, so adding them is never asked about.
    FTabs->CanChange = [this](int from, int to) { return AllowTabChange(from, to); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTabs);
    // Hides the creation controls for users who do not create templates and sets the days tab's
    // visibility before the page is first shown.
    ApplyAccessLevel();
}

TProgramConfigPage::~TProgramConfigPage() {
    // Models are unique_ptr members destroyed right after this body, while the views are child
    // widgets deleted later by ~QWidget; detaching first keeps the views from referring to
    // destroyed models.
    for (QTreeView* v : FViews) v->setModel(nullptr);
}

void TProgramConfigPage::SetDialogs(TProgramConfigDialogs* dialogs) {
    // Null restores the built-in dialogs; a passed-in object is only pointed to, never owned.
    FDialogs = dialogs ? dialogs : FOwnDialogs.get();
}

void TProgramConfigPage::SetProgramVersion(int major, int minor) {
    // The version pair is written into every exported program file.
    FVersionMajor = major;
    FVersionMinor = minor;
}

void TProgramConfigPage::SetListTitles(const QStringList& titles) {
    // Titles beyond the third are ignored and missing ones leave the current text; each title
    // keeps its list's Alt key.
    for (int i = 0; i < 3 && i < titles.size(); ++i)
        FTitles[i]->setText(WithMnemonic(titles[i], kListTitleKeys[i]));
}

QWidget* TProgramConfigPage::BuildEditTab() {
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("TherapyDefTabSheet"));

    auto* lists = new QHBoxLayout;
    const QString titles[3] = {Str(S::ListTitleSRPrograms), Str(S::ListTitleERPrograms),
                               Str(S::ListTitleCUSTOMPrograms)};
    for (int i = 0; i < 3; ++i) {
        auto* col = new QVBoxLayout;
        // Created without an object name; the name is set on the next line from kListNames.
        FTitles[i] = TitleLabel(tab, "", WithMnemonic(titles[i], kListTitleKeys[i]));
        FTitles[i]->setObjectName(QString::fromLatin1(kListNames[i]) + QStringLiteral("Title"));
        QTreeView* v = ProgramTree(tab, QString::fromLatin1(kListNames[i]));
        v->setModel(FLists[i].get());
        v->setFrameShape(QFrame::NoFrame);
        // The viewport filter records each press before the view's clicked signal fires, which
        // ListClicked relies on.
        v->viewport()->installEventFilter(this);
        // CUSTOM allows multiple selection and reacts to every selection change, keyboard ones
        // included; SR and ER react only to clicks.
        if (i == LIST_CUSTOM) {
            v->setSelectionMode(QAbstractItemView::ExtendedSelection);
            connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this] { Guarded([this] { CustomSelectionChanged(); }); });
        } else {
            // Only the SR list is reordered by dragging onto itself.
            if (i == LIST_ER) v->setDragDropMode(QAbstractItemView::DragOnly);
            connect(v, &QTreeView::clicked, this, [this, i](const QModelIndex& index) {
                Guarded([&] { ListClicked(i, index); });
            });
        }
        // Each list's expansion is handled with its own view and model.
        connect(v, &QTreeView::expanded, this, [this, v, i](const QModelIndex& index) {
            Guarded([&] { ProgramTreeExpanded(v, FLists[i].get(), index); });
        });
        FViews[i] = v;
        // The buddy makes the title's Alt key move focus to its list.
        FTitles[i]->setBuddy(v);
        col->addWidget(FTitles[i]);
        col->addWidget(v, 1);
        lists->addLayout(col, 1);
    }

    // Creating a program.
    auto* form = new QGridLayout;
    FNameLabel = new QLabel(WithMnemonic(Str(S::PCProgramNameLabel), 'a'), tab);
    FNameLabel->setObjectName(QStringLiteral("TherapyNameLabel"));
    FNameEdit = new QLineEdit(tab);
    FNameEdit->setObjectName(QStringLiteral("TherapyNameEdit"));
    FNameEdit->setMaxLength(kNameMax);
    FNameLabel->setBuddy(FNameEdit);
    FNameHint = new QLabel(Str(S::DlgMax20Hint), tab);
    FNameHint->setObjectName(QStringLiteral("TherapyNameHintLabel"));
    FDayCountLabel = new QLabel(WithMnemonic(Str(S::PCDaycountLabel), 'y'), tab);
    FDayCountLabel->setObjectName(QStringLiteral("DayCountLabel"));
    FDayCountCombo = new QComboBox(tab);
    FDayCountCombo->setObjectName(QStringLiteral("DayCountComboBox"));
    // Items are "1" to MAX_PROGRAM_DAYS, so the selected index plus one is the day count
    // InsertProgBtnClick reads.
    for (int d = 1; d <= MAX_PROGRAM_DAYS; ++d) FDayCountCombo->addItem(QString::number(d));
    FDayCountLabel->setBuddy(FDayCountCombo);
    FDestinationLabel = new QLabel(WithMnemonic(Str(S::PCDestinationLabel), 'o'), tab);
    FDestinationLabel->setObjectName(QStringLiteral("DestinationLabel"));
    FDestinationCombo = new QComboBox(tab);
    FDestinationCombo->setObjectName(QStringLiteral("DestinationComboBox"));
    // The combo's index is handed to CreateTemplate as the destination and compared with DEST_SR,
    // DEST_ER and DEST_CUSTOM, so this item order has to match those constants.
    FDestinationCombo->addItems({Str(S::ListTitleCUSTOMPrograms), Str(S::ListTitleERPrograms),
                                 Str(S::ListTitleSRPrograms)});
    FDestinationLabel->setBuddy(FDestinationCombo);
    FInsertBtn =
        PictureButton(tab, "InsertProgBtn", QStyle::SP_FileDialogNewFolder, Str(S::PCInsertHint));
    connect(FInsertBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { InsertProgBtnClick(); }); });
    form->addWidget(FNameLabel, 0, 0);
    form->addWidget(FNameEdit, 0, 1);
    form->addWidget(FNameHint, 0, 2);
    form->addWidget(FDayCountLabel, 1, 0);
    form->addWidget(FDayCountCombo, 1, 1);
    form->addWidget(FDestinationLabel, 2, 0);
    form->addWidget(FDestinationCombo, 2, 1);
    form->addWidget(FInsertBtn, 2, 2, Qt::AlignLeft);
    form->setColumnStretch(3, 1);

    // What is done with the selected programs.
    auto* buttons = new QHBoxLayout;
    FDelProgBtn = PictureButton(tab, "DelProgBtn", QStyle::SP_TrashIcon, Str(S::PCDelProgHint));
    FDelCustomProgBtn = PictureButton(tab, "DelCustomProgBtn", QStyle::SP_DialogDiscardButton,
                                      Str(S::PCDelCustomHint));
    // Both delete buttons accept drops; eventFilter decides which lists' drags each one takes.
    for (QToolButton* b : {FDelProgBtn, FDelCustomProgBtn}) {
        b->setAcceptDrops(true);
        b->installEventFilter(this);
    }
    connect(FDelProgBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { DelProgBtnClick(); }); });
    connect(FDelCustomProgBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { DelCustomProgBtnClick(); }); });
    FCopyToCustomBtn = PictureButton(tab, "CopyToCustomBtn", QStyle::SP_FileDialogContentsView,
                                     Str(S::PCCopyToCustomHint));
    connect(FCopyToCustomBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { CopyToCustomBtnClick(); }); });
    FImportBtn =
        PictureButton(tab, "ImportProgBtn", QStyle::SP_DialogOpenButton, Str(S::PCImportHint));
    FExportBtn =
        PictureButton(tab, "ExportProgBtn", QStyle::SP_DialogSaveButton, Str(S::PCExportHint));
    // Import and export share one place; one of them shows at a time.
    auto* importExport = new QWidget(tab);
    FImportExportPlace = new QStackedLayout(importExport);
    FImportExportPlace->setContentsMargins(0, 0, 0, 0);
    for (QToolButton* b : {FImportBtn, FExportBtn}) {
        FImportExportPlace->addWidget(b);
        // Both buttons call ImportExportClick, which decides import or export from the selection
        // again, not from which button was pressed.
        connect(b, &QToolButton::clicked, this,
                [this] { Guarded([this] { ImportExportClick(); }); });
    }
    FConfigureBtn =
        PictureButton(tab, "ConfigureBtn", QStyle::SP_ArrowForward, Str(S::PCConfigureHint));
    connect(FConfigureBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { FTabs->RequestTab(FTabs->currentIndex() + 1); }); });
    FConfigureFullBtn = PictureButton(tab, "ConfigureFullBtn", QStyle::SP_TitleBarMaxButton,
                                      Str(S::PCConfigureFullHint));
    connect(FConfigureFullBtn, &QToolButton::clicked, this,
            [this] { Guarded([this] { ConfigureFullBtnClick(); }); });
    for (QWidget* b :
         std::initializer_list<QWidget*>{FDelProgBtn, FDelCustomProgBtn, FCopyToCustomBtn,
                                         importExport, FConfigureBtn, FConfigureFullBtn})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(lists, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    return tab;
}

QWidget* TProgramConfigPage::BuildDaysTab() {
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("DaysTabSheet"));

    // Title bar: sources, the first grid's day, the program, the day pages, the way out.
    auto* top = new QHBoxLayout;
    top->addWidget(TitleLabel(tab, "SourcesTitle", Str(S::DGSources)));
    // The first day's title sits in the top bar; the titles of days two to four go above their
    // grids.
    FDayTitles[0] = TitleLabel(tab, "Day1Label", StrF(S::DGDayFmt, {1LL}));
    top->addWidget(FDayTitles[0]);
    top->addStretch(1);
    auto* caption = new QLabel(Str(S::PCProgNameCaption), tab);
    caption->setObjectName(QStringLiteral("ProgNameCaptionLabel"));
    FProgNameLabel = TitleLabel(tab, "ProgNameLabel", QString());
    top->addWidget(caption);
    top->addWidget(FProgNameLabel);
    top->addStretch(1);
    FPrevDaysBtn = PictureButton(tab, "PrevDaysBtn", QStyle::SP_ArrowBack, Str(S::DGPrevDaysHint));
    connect(FPrevDaysBtn, &QToolButton::clicked, this, [this] {
        // Ignored on page 1 and before any page has been shown, when FCurrentPage is 0.
        if (FCurrentPage > 1) Guarded([this] { ShowDayPage(FCurrentPage - 1); });
    });
    top->addWidget(FPrevDaysBtn);
    for (int p = 0; p < kDayPages; ++p) {
        auto* b = new QToolButton(tab);
        b->setObjectName(QStringLiteral("SessionDaySpeedBtn%1").arg(p + 1));
        // Button p covers days 4p+1 to 4p+4, e.g. p = 2 is labelled for days 9 to 12; the buttons
        // stay hidden until a program is selected and DayPageOffered accepts the page.
        b->setText(StrF(S::PCDayPageFmt,
                        {static_cast<long long>(4 * p + 1), static_cast<long long>(4 * p + 4)}));
        b->setCheckable(true);
        // Auto-exclusive, so checking one page button unchecks the others.
        b->setAutoExclusive(true);
        b->hide();
        connect(b, &QToolButton::clicked, this,
                [this, p] { Guarded([&] { ShowDayPage(p + 1); }); });
        FDayPageBtns[p] = b;
        top->addWidget(b);
    }
    FNextDaysBtn =
        PictureButton(tab, "NextDaysBtn", QStyle::SP_ArrowForward, Str(S::DGNextDaysHint));
    connect(FNextDaysBtn, &QToolButton::clicked, this, [this] {
        // Needs a page already shown; from page 0 or the last page nothing happens.
        if (FCurrentPage >= 1 && FCurrentPage < kDayPages)
            Guarded([this] { ShowDayPage(FCurrentPage + 1); });
    });
    top->addWidget(FNextDaysBtn);
    FExitBtn = new QPushButton(Str(S::PCExitConfiguration), tab);
    FExitBtn->setObjectName(QStringLiteral("ExitConfigBtn"));
    connect(FExitBtn, &QPushButton::clicked, this, &TProgramConfigPage::ExitRequested);
    top->addWidget(FExitBtn);

    // The sources beside the grids.
    FSourcePanel = new QWidget(tab);
    FSourcePanel->setObjectName(QStringLiteral("SourcePanel"));
    auto* sources = new QVBoxLayout(FSourcePanel);
    sources->setContentsMargins(0, 0, 0, 0);
    FSourcePanel->setMinimumWidth(260);
    FSources = new TSourceLists(TSourceListsPlace::ConfigPage, FCtx, FSourcePanel);
    sources->addWidget(FSources);

    // Four days, one above the other.
    FGridSet = new TDayGridSet(FCtx, 4, MSG_DAY_EDIT_CELL, FShared, tab);
    // Asked each time it is needed, so it follows the SR list's current selection.
    FGridSet->SetStandardProgramSelected([this] { return HasSelection(LIST_SR); });
    ConnectSources(FSources, FGridSet);
    auto* grids = new QVBoxLayout;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            FDayTitles[k] = TitleLabel(tab, "", StrF(S::DGDayFmt, {static_cast<long long>(k + 1)}));
            FDayTitles[k]->setObjectName(QStringLiteral("Day%1Label").arg(k + 1));
            grids->addWidget(FDayTitles[k]);
        }
        grids->addWidget(FGridSet->Grid(k), 1);
    }
    // Grid k's title follows the day it shows and its visibility; title 0 is the one in the top
    // bar.
    connect(FGridSet, &TDayGridSet::GridShown, this, [this](int k, bool visible, int day) {
        FDayTitles[k]->setText(StrF(S::DGDayFmt, {static_cast<long long>(day)}));
        FDayTitles[k]->setVisible(visible);
    });

    // Below: the autocopy switch and what the copy templates hold.
    auto* bottom = new QHBoxLayout;
    FAutoCopy = new TAutoCopySwitch(FShared, tab);
    bottom->addWidget(FAutoCopy);
    bottom->addStretch(1);
    FTemplateTitle = new QLabel(Str(S::DGTemplateSelected), tab);
    FTemplateTitle->setObjectName(QStringLiteral("TemplateSelTitleLabel"));
    FTemplateLabel = TitleLabel(tab, "TemplateSelLabel", QString());
    FTemplateTitle->hide();
    FTemplateLabel->hide();
    bottom->addWidget(FTemplateTitle);
    bottom->addWidget(FTemplateLabel);
    // The template caption and text show only while the text is non-empty.
    connect(FGridSet, &TDayGridSet::TemplateChanged, this, [this](const QString& text) {
        FTemplateLabel->setText(text);
        FTemplateTitle->setVisible(!text.isEmpty());
        FTemplateLabel->setVisible(!text.isEmpty());
    });

    auto* body = new QHBoxLayout;
    body->addWidget(FSourcePanel);
    body->addLayout(grids, 1);
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);
    return tab;
}

void TProgramConfigPage::ShowDayPage(int page) {
    // A page outside 1..kDayPages or the current one is a no-op, which is why callers set
    // FCurrentPage to 0 first to force a fresh showing.
    if (page < 1 || page > kDayPages || page == FCurrentPage) return;
    // Open edits end and the focus grid is forgotten before the grids move to other days.
    FGridSet->EndEditing();
    FGridSet->ForgetFocusGrid();
    FCurrentPage = page;
    // The first day of a page is 4(page - 1) + 1; e.g. page 3 shows days 9 to 12.
    FGridSet->ShowDays(4 * (page - 1) + 1);
    FDayPageBtns[page - 1]->setChecked(true);
}

bool TProgramConfigPage::Guarded(const std::function<void()>& step) {
    // Only TDbError is caught and reported; any other exception propagates. The result tells
    // whether the step ran to its end.
    try {
        step();
        return true;
    } catch (const TDbError& e) {
        FCtx.Boxes->Error(StrF(S::DatabaseErrorFmt, {e.Text()}));
    }
    return false;
}

// ------------------------------------------------------------------ showing

void TProgramConfigPage::PageShown() {
    Guarded([this] {
        TBusyCursor busy;
        FillLists();
        // Returning to the edit tab from the days tab goes through AllowTabChange, which ends any
        // open edits.
        FTabs->RequestTab(TAB_EDIT);
        // The creation form is reset to 13 days, CUSTOM destination and an empty name on every
        // showing.
        FDayCountCombo->setCurrentIndex(kNewProgramDays - 1);
        FDestinationCombo->setCurrentIndex(DEST_CUSTOM);
        FNameEdit->clear();
        ApplyAccessLevel();
    });
}

void TProgramConfigPage::ReloadFromDatabase() {
    Guarded([this] {
        for (int i = 0; i < 3; ++i) {
            // Each view's state is taken before its list is refilled and put back afterwards, so a
            // reload keeps what TProgramListViewState captures.
            const TProgramListViewState state = TProgramListViewState::Of(*FViews[i], *FLists[i]);
            FillList(i);
            state.ApplyTo(*FViews[i], *FLists[i]);
        }
        UpdateImportExport();
        // The configured program's days are read again, or it is put away when it is gone.
        if (FConfiguredID > 0) {
            // A configured program the database no longer returns is cleared from the grids and
            // the full window.
            if (!FCtx.Db->GetTherapy(FConfiguredID)) {
                ClearConfiguredProgram();
            } else {
                // Only grids that currently show a day, DayOf above 0, are refilled.
                for (int k = 0; k < FGridSet->GridCount(); ++k)
                    if (FGridSet->DayOf(k) > 0) FGridSet->Refill(k);
            }
        }
    });
}

void TProgramConfigPage::ApplyAccessLevel() {
    // Creation controls and the SR/ER delete button show only for levels that create templates.
    const bool creator = CreatesTemplates(FCtx.User->CurrentAccessLevel);
    for (QWidget* w : std::initializer_list<QWidget*>{
             FNameLabel, FNameHint, FNameEdit, FDayCountLabel, FDayCountCombo, FDestinationLabel,
             FDestinationCombo, FInsertBtn, FDelProgBtn})
        w->setVisible(creator);
    // The CUSTOM delete button shows at every access level.
    FDelCustomProgBtn->show();
    UpdateImportExport();
    // -1 passes no list, so DaysTabOffered decides from the current selections alone.
    UpdateDaysTab(-1);
}

void TProgramConfigPage::FillList(int list) {
    switch (list) {
        case LIST_SR:
            FLists[list]->Fill(FCtx.Db->ProgramList());
            break;
        case LIST_ER:
            FLists[list]->Fill(FCtx.Db->CRProgramList());
            break;
        default:
            FLists[list]->Fill(FCtx.Db->CustomProgramList());
            break;
    }
    // Refilling drops the list's selection, so a bordered SR or ER list loses its border; the
    // CUSTOM border is left to CustomSelectionChanged and the press filter.
    if (list == FBordered && !HasSelection(list) && list != LIST_CUSTOM) SetBorder(-1);
}

void TProgramConfigPage::FillLists() {
    for (int i = 0; i < 3; ++i) FillList(i);
    // After a full refill no list keeps a border.
    SetBorder(-1);
    UpdateImportExport();
    UpdateDaysTab(-1);
}

void TProgramConfigPage::WriteStandardSort() {
    QString error;
    // The SR order is saved as the model now shows it; a failure becomes an error box instead of
    // an exception.
    if (!SaveStandardSort(*FCtx.DataDef, FLists[LIST_SR]->ProgramIDs(), &error))
        FCtx.Boxes->Error(error);
}

// ------------------------------------------------------------------ selection

bool TProgramConfigPage::HasSelection(int list) const {
    return FViews[list]->selectionModel()->hasSelection();
}

// -1 removes every border; only the given list gets a one-pixel box.
void TProgramConfigPage::SetBorder(int list) {
    FBordered = list;
    for (int i = 0; i < 3; ++i) {
        FViews[i]->setFrameShape(i == list ? QFrame::Box : QFrame::NoFrame);
        FViews[i]->setLineWidth(1);
    }
}

void TProgramConfigPage::ClearList(int list) {
    // Signals are blocked so clearing CUSTOM does not run CustomSelectionChanged and re-border
    // lists; the viewport is repainted by hand because the blocked signals would have triggered
    // that repaint.
    const QSignalBlocker block(FViews[list]->selectionModel());
    FViews[list]->selectionModel()->clear();
    FViews[list]->viewport()->update();
}

void TProgramConfigPage::ListClicked(int list, const QModelIndex& index) {
    // FPressWasSelected and FPressModifiers come from eventFilter on this same press: a Ctrl-click
    // on an already selected row empties that list's selection and focus.
    if (FPressWasSelected && (FPressModifiers & Qt::ControlModifier) && index.isValid()) {
        // Ctrl on a selected node takes the list's selection and focus away.
        ClearList(list);
        FViews[list]->clearFocus();
        if (FBordered == list) SetBorder(-1);
    } else {
        // Any other click makes the clicked list the only one with a selection and the border;
        // only ER is passed on to the days tab check, SR as -1.
        for (int other = 0; other < 3; ++other)
            if (other != list) ClearList(other);
        SetBorder(list);
        UpdateDaysTab(list == LIST_ER ? LIST_ER : -1);
    }
    UpdateImportExport();
}

void TProgramConfigPage::CustomSelectionChanged() {
    // A CUSTOM selection takes over from SR and ER; losing it removes the border only if CUSTOM
    // held it.
    if (HasSelection(LIST_CUSTOM)) {
        ClearList(LIST_SR);
        ClearList(LIST_ER);
        SetBorder(LIST_CUSTOM);
        UpdateDaysTab(LIST_CUSTOM);
    } else if (FBordered == LIST_CUSTOM) {
        SetBorder(-1);
    }
    UpdateImportExport();
}

void TProgramConfigPage::UpdateDaysTab(int given) {
    // A list index is turned into its kind; -1 gives nullopt.
    const bool visible = DaysTabOffered(given < 0 ? std::nullopt : std::optional(kListKinds[given]),
                                        FCtx.User->CurrentAccessLevel, HasSelection(LIST_ER),
                                        HasSelection(LIST_CUSTOM));
    FTabs->setTabVisible(TAB_DAYS, visible);
    FConfigureBtn->setVisible(visible);
    FConfigureFullBtn->setVisible(visible);
}

void TProgramConfigPage::UpdateImportExport() {
    const bool any = HasSelection(LIST_SR) || HasSelection(LIST_ER) || HasSelection(LIST_CUSTOM);
    FImportExportPlace->setCurrentWidget(any ? FExportBtn : FImportBtn);
}

std::optional<std::pair<int, QModelIndex>> TProgramConfigPage::FirstSelectedProgram() const {
    // Lists are searched in SR, ER, CUSTOM order; within the first list that has a selection, the
    // row highest on screen wins, not the first one selected.
    for (int list : {LIST_SR, LIST_ER, LIST_CUSTOM}) {
        QModelIndexList rows = FViews[list]->selectionModel()->selectedRows();
        if (rows.isEmpty()) continue;
        std::sort(rows.begin(), rows.end(),
                  [this, list](const QModelIndex& a, const QModelIndex& b) {
                      return FViews[list]->visualRect(a).top() < FViews[list]->visualRect(b).top();
                  });
        // The topmost row is passed through ProgramIndex, and that index is what callers hand to
        // Info.
        return std::make_pair(list, FLists[list]->ProgramIndex(rows.front()));
    }
    return std::nullopt;
}

bool TProgramConfigPage::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        for (int i = 0; i < 3; ++i) {
            if (watched != FViews[i]->viewport()) continue;
            const QModelIndex at = FViews[i]->indexAt(me->position().toPoint());
            // Recorded on every press in a list viewport, before the view's clicked signal fires,
            // for ListClicked.
            FPressWasSelected = at.isValid() && FViews[i]->selectionModel()->isSelected(at);
            FPressModifiers = me->modifiers();
            // A click on an empty CUSTOM list still takes the selection over.
            if (i == LIST_CUSTOM && FLists[i]->rowCount() == 0)
                Guarded([this] {
                    ClearList(LIST_SR);
                    ClearList(LIST_ER);
                    SetBorder(LIST_CUSTOM);
                    UpdateDaysTab(LIST_CUSTOM);
                    UpdateImportExport();
                });
        }
    }
    // The delete buttons take drags of their own lists.
    const bool delProg = watched == FDelProgBtn, delCustom = watched == FDelCustomProgBtn;
    // A delete button takes only drags whose source model matches: SR or ER for the program delete
    // button, CUSTOM for the custom one; the event is consumed either way.
    if ((delProg || delCustom) &&
        (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove)) {
        auto* de = static_cast<QDropEvent*>(e);
        const auto data = TProgramListModel::DragData(de->mimeData());
        const bool ok = data && (delProg ? data->Source == FLists[LIST_SR]->Identity() ||
                                               data->Source == FLists[LIST_ER]->Identity()
                                         : data->Source == FLists[LIST_CUSTOM]->Identity());
        if (ok)
            de->acceptProposedAction();
        else
            de->ignore();
        return true;
    }
    if ((delProg || delCustom) && e->type() == QEvent::Drop) {
        auto* de = static_cast<QDropEvent*>(e);
        // The drop runs the same handler as a click, so it asks for confirmation and deletes the
        // lists' current selection rather than reading the dragged data.
        de->acceptProposedAction();
        Guarded([&] {
            if (delProg)
                DelProgBtnClick();
            else
                DelCustomProgBtnClick();
        });
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// ------------------------------------------------------------------ buttons

void TProgramConfigPage::InsertProgBtnClick() {
    const QString name = FNameEdit->text();
    // An empty name does nothing; a negative result from CreateTemplate leaves the lists and the
    // form as they are.
    if (name.isEmpty()) return;
    TBusyCursor busy;
    const int dest = FDestinationCombo->currentIndex();
    const int days = FDayCountCombo->currentIndex() + 1;
    if (CreateTemplate(*FCtx.Db, name, days, dest) < 0) return;
    // The destination index is mapped back to the list that has to show the new program.
    FillList(dest == DEST_SR ? LIST_SR : dest == DEST_ER ? LIST_ER : LIST_CUSTOM);
    FNameEdit->clear();
    FDayCountCombo->setCurrentIndex(kNewProgramDays - 1);
    FDestinationCombo->setCurrentIndex(DEST_CUSTOM);
    UpdateImportExport();
}

void TProgramConfigPage::DeleteSelectedNodes(int list) {
    QModelIndexList rows = FViews[list]->selectionModel()->selectedRows();
    // Rows are handled top to bottom on screen; each non-program row shows its own information box
    // and is skipped.
    std::sort(rows.begin(), rows.end(), [this, list](const QModelIndex& a, const QModelIndex& b) {
        return FViews[list]->visualRect(a).top() < FViews[list]->visualRect(b).top();
    });
    QList<int> programs;
    for (const QModelIndex& i : rows) {
        if (FLists[list]->Level(i) != TNodeLevel::Program) {
            FCtx.Boxes->Information(Str(S::PCDayNotDeletable));
            continue;
        }
        if (const auto* info = FLists[list]->Info(i)) programs << info->ProgInfo.ProgID;
    }
    // All IDs are collected before the first deletion, so every model index has been read before
    // the database changes.
    for (int id : programs) FCtx.Db->DeleteProgram(id, -1);
}

void TProgramConfigPage::DelProgBtnClick() {
    // One confirmation deletes both the SR and the ER selections; the SR order is rewritten
    // afterwards so the saved order matches the refilled list.
    if (!FCtx.Boxes->ConfirmYesNo(Str(S::PCConfirmDelete))) return;
    TBusyCursor busy;
    if (HasSelection(LIST_SR)) {
        DeleteSelectedNodes(LIST_SR);
        FillList(LIST_SR);
        WriteStandardSort();
    }
    if (HasSelection(LIST_ER)) {
        DeleteSelectedNodes(LIST_ER);
        FillList(LIST_ER);
    }
    UpdateImportExport();
}

void TProgramConfigPage::DelCustomProgBtnClick() {
    if (!FCtx.Boxes->ConfirmYesNo(Str(S::PCConfirmDeleteCustom))) return;
    TBusyCursor busy;
    DeleteSelectedNodes(LIST_CUSTOM);
    FillList(LIST_CUSTOM);
    UpdateImportExport();
}

void TProgramConfigPage::CopyToCustomBtnClick() {
    const auto source = FirstSelectedProgram();
    if (!source) return;
    const auto [list, node] = *source;
    const TClientProgramsListInfo* info = FLists[list]->Info(node);
    if (!info) return;
    const TAccessLevel level = FCtx.User->CurrentAccessLevel;
    // Whether the copy is allowed depends on the source list's kind and the current level; a
    // refusal shows an information box.
    if (!CopyToCustomAllowed(kListKinds[list], level)) {
        FCtx.Boxes->Information(Str(S::PCCopySRNotAllowed));
        return;
    }
    const int sourceID = info->ProgInfo.ProgID;
    const int sourceDays = info->ProgInfo.DayCount;
    // When the day count is not offered, AskCopy returns the source's own count.
    const bool daysVisible = CopyDayCountOffered(kListKinds[list], level);
    const auto answer =
        FDialogs->AskCopy(window(), info->ProgInfo.ProgName, sourceDays, daysVisible);
    if (!answer) return;
    TBusyCursor busy;
    FCtx.Db->CopyProgramToCustom(sourceID, answer->Name, answer->DayCount);
    FillList(LIST_CUSTOM);
    UpdateImportExport();
}

void TProgramConfigPage::ImportExportClick() {
    const auto selected = FirstSelectedProgram();
    TDBDataModule& db = *FCtx.Db;
    // A selected program means export; with nothing selected the click imports.
    if (selected) {
        const TClientProgramsListInfo* info = FLists[selected->first]->Info(selected->second);
        if (!info) return;
        const TProgramExportCheck check = db.CheckProgramExport(info->ProgInfo.ProgID);
        // The database's check can refuse the export, and its refusal text is shown.
        if (!check.Allowed) {
            FCtx.Boxes->Error(check.Refusal);
            return;
        }
        const auto file = FDialogs->AskExportFile(window(), info->ProgInfo.ProgName);
        if (!file) return;
        // The access tag is asked only after a file was chosen; cancelling the file dialog skips
        // it.
        const TAccessLevel tag = FDialogs->AskExportLevel(window(), FCtx.User->CurrentAccessLevel);
        TBusyCursor busy;
        // The chosen path is passed through ProgramFileName before the file is written with the
        // page's version pair and the tag.
        db.WriteProgramFile(ProgramFileName(*file), info->ProgInfo.ProgID, FVersionMajor,
                            FVersionMinor, tag);
        return;
    }
    const auto file = FDialogs->AskImportFile(window());
    if (!file) return;
    TProgramImportResult result;
    {
        // The busy cursor is scoped to the read alone and ends before the lists are refilled.
        TBusyCursor busy;
        result = db.ReadProgramFile(*file, FCtx.User->CurrentAccessLevel);
    }
    // Any outcome other than Imported leaves the lists unchanged.
    if (result.Outcome != TProgramImport::Imported) return;
    if (!result.Customized) {
        FillList(LIST_SR);
        // The new SR program is listed before the sorted ones; the file follows the screen.
        WriteStandardSort();
    } else {
        // A customized import with CustomType 1 goes to the ER list; any other type goes to
        // CUSTOM.
        FillList(result.CustomType == 1 ? LIST_ER : LIST_CUSTOM);
    }
    UpdateImportExport();
}

// ------------------------------------------------------------------ configuration

void TProgramConfigPage::ClearConfiguredProgram() {
    // An ID of 0 means no configured program; ReloadFromDatabase checks for an ID above 0.
    FConfiguredID = 0;
    FConfiguredName.clear();
    FConfiguredDays = 0;
    FProgNameLabel->clear();
    for (QToolButton* b : FDayPageBtns) b->hide();
    FGridSet->SetProgram(0, 0);
    FGridSet->Clear();
    // The full window is cleared too, but only if it was ever created.
    if (FFullWindow) FFullWindow->SetProgram(0, QString(), 0);
}

bool TProgramConfigPage::SelectProgramForConfiguration() {
    const auto selected = FirstSelectedProgram();
    const TClientProgramsListInfo* info =
        selected ? FLists[selected->first]->Info(selected->second) : nullptr;
    // With no selection, or no info for it, any previous configuration is cleared and the caller
    // sees false.
    if (!info) {
        ClearConfiguredProgram();
        return false;
    }
    // Source lists are filled before the grids take the program.
    FillSourceLists();
    FConfiguredID = info->ProgInfo.ProgID;
    FConfiguredName = info->ProgInfo.ProgName;
    FConfiguredDays = info->ProgInfo.DayCount;
    FProgNameLabel->setText(FConfiguredName);
    FGridSet->SetProgram(FConfiguredID, FConfiguredDays);
    if (FFullWindow) FFullWindow->SetProgram(FConfiguredID, FConfiguredName, FConfiguredDays);
    // Page buttons are shown per page from the program's day count through DayPageOffered.
    for (int p = 0; p < kDayPages; ++p)
        FDayPageBtns[p]->setVisible(DayPageOffered(p + 1, FConfiguredDays));
    FCurrentPage = 0;  // the page is shown afresh
    ShowDayPage(1);
    return true;
}

bool TProgramConfigPage::AllowTabChange(int from, int to) {
    // Every change attempt lets go of the copy templates.
    FGridSet->DiscardTemplates();
    // Any change that does not leave the edit tab, days back to edit or staying put, ends edits,
    // forgets the focus grid and is allowed.
    if (from != TAB_EDIT || to == TAB_EDIT) {
        FGridSet->EndEditing();
        FGridSet->ForgetFocusGrid();
        return true;
    }
    // Reset so the ShowDayPage(1) inside SelectProgramForConfiguration shows the first page
    // afresh.
    FCurrentPage = 0;
    bool ok = false;
    // A database error leaves ok false, so it also refuses the change and shows the please-select
    // box.
    Guarded([&] { ok = SelectProgramForConfiguration(); });
    if (!ok) {
        FCtx.Boxes->Information(Str(S::CPPleaseSelectProgram));
        return false;
    }
    FAutoCopy->Sync();
    ApplySourceListLevel();
    // The grids divide their height once the tab is laid out.
    QTimer::singleShot(0, this, [this] { FGridSet->FitRowHeights(); });
    return true;
}

void TProgramConfigPage::ConfigureFullBtnClick() {
    if (!SelectProgramForConfiguration()) {
        FCtx.Boxes->Information(Str(S::CPPleaseSelectProgram));
        return;
    }
    // The program is selected first, so a refusal emits nothing.
    emit FullConfigurationRequested();
    TFullConfigForm* form = FullConfigForm();
    // Needed even though SelectProgramForConfiguration sets the full window's program: on the
    // first use the window does not yet exist at that point and is created just above.
    form->SetProgram(FConfiguredID, FConfiguredName, FConfiguredDays);
    form->exec();
    // What the full window changed is read again here.
    FCurrentPage = 0;
    // Setting FCurrentPage to 0 first makes ShowDayPage redisplay page 1 instead of returning
    // early.
    ShowDayPage(1);
}

TFullConfigForm* TProgramConfigPage::FullConfigForm() {
    // Created once on first use, parented to the top-level window, and kept for later calls.
    if (!FFullWindow) {
        FFullWindow = new TFullConfigForm(FCtx, FShared, window());
        FFullWindow->SetStandardProgramSelected([this] { return HasSelection(LIST_SR); });
        ConnectSources(FFullWindow->SourceLists(), FFullWindow->DayGrids());
        // FillSourceLists skipped this window while it did not exist, so its lists are filled here
        // when a program is already configured.
        if (FConfiguredID > 0) FFullWindow->SourceLists()->FillFromFiles();
    }
    return FFullWindow;
}

void TProgramConfigPage::FillSourceLists() {
    // The page's lists and the full window's are filled together.
    FSources->FillFromFiles();
    // The full window's lists are filled only once it exists.
    if (FFullWindow) FFullWindow->SourceLists()->FillFromFiles();
}

void TProgramConfigPage::ApplySourceListLevel() {
    // The source lists follow the current user's level each time the days tab opens.
    FSources->ApplyAccessLevel(FCtx.User->CurrentAccessLevel);
}

void ConnectSources(TSourceLists* lists, TDayGridSet* grids) {
    // A grid takes a source only from the lists of its own window.
    grids->SourceOfDrag = [lists](const QDropEvent* e) {
        // A drag from a foreign window's list yields an empty file name.
        return lists->IsOwnList(e->source()) ? SourceFNameFromMime(e->mimeData()) : QString();
    };
    QObject::connect(lists, &TSourceLists::OnApplySource, grids,
                     [grids](const QString& fname) { grids->ApplySource(fname); });
    QObject::connect(lists, &TSourceLists::OnListMouseDown, grids,
                     [lists, grids](TSourceCategory list, Qt::MouseButton button) {
                         // What a press in a source list does to the grids depends on the lists'
                         // place, the list's category and the mouse button.
                         switch (SourceListPressAction(lists->Place(), list, button)) {
                             case TSourceListPressAction::ForgetFocusGrid:
                                 grids->ForgetFocusGrid();
                                 break;
                             case TSourceListPressAction::ClearGridSelections:
                                 grids->ClearSelections();
                                 grids->EndEditing();
                                 break;
                             case TSourceListPressAction::None:
                                 break;
                         }
                     });
}

}  // namespace velquin
