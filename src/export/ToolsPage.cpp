/*
 * Builds the tools page, which has two areas: database backup and restore, and import from a
 * second database. Backup saves a copy into the program folder and refreshes the backup combo box;
 * restore swaps the database for the chosen backup and reloads the standard program list.
 * Importing begins with NewDBBtnClick, which connects the second database and lists its programs
 * in FContent. Programs dragged from that list onto FStandardProgsList pass through
 * CanDropOnStandard and DropOnStandard, while the custom button brings in the rest through
 * ImportCustomAndClients. PageShown disconnects any import database and clears the import side, so
 * each visit starts with nothing chosen, and every change to the database emits
 * DatabaseContentChanged.
 */
#include "ToolsPage.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "AppContext.h"
#include "Backup.h"
#include "DBData.h"
#include "Data_def.h"
#include "MessageBox.h"
#include "PMData_u.h"
#include "PageWidgets.h"
#include "ProgramListModel.h"
#include "Strings.h"

namespace velquin {

// Keeps the even-indexed parts of a pipe-separated filter and joins them with ";;". For example,
// "Databases (*.db)|*.db|All (*.*)|*.*" becomes "Databases (*.db);;All (*.*)". A trailing part
// without its pair is dropped, because the loop needs i + 1 inside the list.
QString DialogFilterOf(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(u'|');
    QStringList names;
    for (int i = 0; i + 1 < parts.size(); i += 2) names << parts[i];
    return names.join(QStringLiteral(";;"));
}

namespace {
// Returns nullopt when the dialog is cancelled or nothing is selected. Otherwise it returns the
// first selected path, which must be an existing file because of ExistingFile mode.
std::optional<QString> BuiltInAskImportFile(QWidget* parent, const QString& folder) {
    QFileDialog dialog(parent, Str(S::ImportSelectTitle), folder,
                       DialogFilterOf(Str(S::ImportFileFilter)));
    dialog.setObjectName(QStringLiteral("ImportDBOpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("db"));
    dialog.selectFile(QStringLiteral("*.db"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}
}  // namespace

// Builds both areas and wires the buttons, tree expansion, model errors and the drop handlers of
// the standard list.
TToolsPage::TToolsPage(TAppContext& ctx, QWidget* parent) : QWidget(parent), FCtx(ctx) {
    setObjectName(QStringLiteral("ToolPage"));
    // AskImportFile is a member that can be replaced; NewDBBtnClick calls whatever it holds.
    AskImportFile = BuiltInAskImportFile;
    auto* layout = new QVBoxLayout(this);

    // Backup and restore.
    auto* backup = new QGroupBox(this);
    backup->setObjectName(QStringLiteral("BackupArea"));
    auto* b = new QHBoxLayout(backup);
    FSaveDBBtn = new QPushButton(Str(S::ToolsSaveDatabase), backup);
    FSaveDBBtn->setObjectName(QStringLiteral("SaveDBBtn"));
    FSelBackupComboBox = new QComboBox(backup);
    FSelBackupComboBox->setObjectName(QStringLiteral("SelBackupComboBox"));
    FSelBackupComboBox->setMinimumWidth(260);
    FRestoreDBBtn = new QPushButton(Str(S::ToolsRestoreDatabase), backup);
    FRestoreDBBtn->setObjectName(QStringLiteral("RestoreDBBtn"));
    b->addWidget(FSaveDBBtn);
    b->addSpacing(24);
    QLabel* backupTitle = TitleLabel(backup, "SelBackupTitle", Str(S::ToolsSelectBackup));
    backupTitle->setBuddy(FSelBackupComboBox);
    b->addWidget(backupTitle);
    b->addWidget(FSelBackupComboBox);
    b->addWidget(FRestoreDBBtn);
    b->addStretch(1);
    layout->addWidget(backup);

    // Import from another database.
    auto* import = new QGroupBox(this);
    import->setObjectName(QStringLiteral("ImportArea"));
    auto* g = new QGridLayout(import);
    auto* chooser = new QHBoxLayout;
    FNewDBBtn = PictureButton(import, "NewDBBtn", QStyle::SP_FileDialogContentsView,
                              Str(S::ImportChooseHint));
    FImportDBEdit = new QLineEdit(import);
    FImportDBEdit->setObjectName(QStringLiteral("ImportDBEdit"));
    FImportDBEdit->setReadOnly(true);
    chooser->addWidget(FNewDBBtn);
    chooser->addWidget(FImportDBEdit, 1);
    g->addLayout(chooser, 0, 0);

    // Lists the programs of the connected import database. Its items are dragged out with a copy
    // action, and the list itself accepts no drops.
    FContent = new TProgramListModel(TProgramListKind::SR, *FCtx.Db, *FCtx.DataDef, this,
                                     TProgramListConnection::Import);
    FContentList = new QTreeView(import);
    FContentList->setObjectName(QStringLiteral("ContentList"));
    FContentList->setModel(FContent);
    FContentList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FContentList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FContentList->setDragEnabled(true);
    FContentList->setDragDropMode(QAbstractItemView::DragOnly);
    FContentList->setDefaultDropAction(Qt::CopyAction);
    FContentList->setUniformRowHeights(true);
    QLabel* contentTitle = TitleLabel(import, "ContentTitle", Str(S::ImportContentTitle));
    contentTitle->setBuddy(FContentList);
    g->addWidget(contentTitle, 1, 0);
    g->addWidget(FContentList, 2, 0);

    // Lists the current database's SR programs. It only accepts drops, and its handlers decide
    // whether a drop is allowed and carry it out.
    FStandard = new TProgramListModel(TProgramListKind::SR, *FCtx.Db, *FCtx.DataDef, this);
    FStandardProgsList = ProgramTree(import, QStringLiteral("StandardProgsList"));
    FStandardProgsList->setModel(FStandard);
    FStandardProgsList->setDragDropMode(QAbstractItemView::DropOnly);
    QLabel* standardTitle = TitleLabel(import, "StandardTitle", Str(S::ImportSRProgramsTitle));
    standardTitle->setBuddy(FStandardProgsList);
    g->addWidget(standardTitle, 1, 2);
    g->addWidget(FStandardProgsList, 2, 2);

    FImportCustomBtn =
        PictureButton(import, "ImportCustomBtn", QStyle::SP_ArrowRight, Str(S::ImportCustomHint));
    g->addWidget(FImportCustomBtn, 2, 1, Qt::AlignCenter);
    FImportStatusLabel = new QLabel(import);
    FImportStatusLabel->setObjectName(QStringLiteral("ImportStatusLabel"));
    FImportStatusLabel2 = new QLabel(import);
    FImportStatusLabel2->setObjectName(QStringLiteral("ImportStatusLabel2"));
    g->addWidget(FImportStatusLabel, 3, 0, 1, 3);
    g->addWidget(FImportStatusLabel2, 4, 0, 1, 3);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(2, 1);
    layout->addWidget(import, 1);

    connect(FSaveDBBtn, &QPushButton::clicked, this, [this] { SaveDBBtnClick(); });
    connect(FRestoreDBBtn, &QPushButton::clicked, this, [this] { RestoreDBBtnClick(); });
    connect(FNewDBBtn, &QToolButton::clicked, this, [this] { NewDBBtnClick(); });
    connect(FImportCustomBtn, &QToolButton::clicked, this, [this] { ImportCustomBtnClick(); });
    // Expanding a program shows all its days with their slots.
    connect(FContentList, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // Only expanding a program level node opens its days; rows at other levels are left as
        // they are.
        if (FContent->Level(index) != TNodeLevel::Program) return;
        TBusyCursor busy;
        for (int d = 0; d < FContent->rowCount(index); ++d)
            FContentList->expand(FContent->index(d, 0, index));
    });
    connect(FStandardProgsList, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        ProgramTreeExpanded(FStandardProgsList, FStandard, index);
    });
    connect(FContent, &TProgramTreeModel::DatabaseError, this, &TToolsPage::ReportError);
    connect(FStandard, &TProgramTreeModel::DatabaseError, this, &TToolsPage::ReportError);
    FStandard->CanDropHandler = [this](const TProgramDragData& d, const QModelIndex&) {
        return CanDropOnStandard(d);
    };
    FStandard->DropHandler = [this](const TProgramDragData& d, const QModelIndex&, bool) {
        return DropOnStandard(d);
    };
}

TToolsPage::~TToolsPage() = default;

// Shows nothing when FCtx.Boxes is null.
void TToolsPage::ReportError(const QString& text) {
    if (FCtx.Boxes) FCtx.Boxes->Error(StrF(S::DatabaseErrorFmt, {text}));
}

void TToolsPage::FillBackupChoice() {
    QStringList items;
    FillBackupList(FCtx.Folders.ProgramDir, items);
    FSelBackupComboBox->clear();
    FSelBackupComboBox->addItems(items);
    // With no backup selected, RestoreDBBtnClick asks for a selection first.
    FSelBackupComboBox->setCurrentIndex(-1);
}

void TToolsPage::FillStandardList() {
    FStandard->Fill(FCtx.Db->ProgramList());
}

// After a database error the list is cleared, so it shows no programs from a state that could not
// be read.
void TToolsPage::ReloadFromDatabase() {
    try {
        FillStandardList();
    } catch (const TDbError& e) {
        FStandard->Clear();
        ReportError(e.Text());
    }
}

void TToolsPage::PageShown() {
    TBusyCursor busy;
    FImportDBEdit->clear();
    FImportStatusLabel->clear();
    FImportStatusLabel2->clear();
    // Disconnecting here makes CanDropOnStandard refuse drops until a new import file is chosen.
    FCtx.Db->DisconnectImportDB();
    FContent->Clear();
    FillBackupChoice();
    try {
        FillStandardList();
    } catch (const TDbError& e) {
        FStandard->Clear();
        ReportError(e.Text());
    }
}

// ------------------------------------------------------------------ backup and restore

void TToolsPage::SaveDBBtnClick() {
    QString file;
    int result = 0;
    try {
        // The busy cursor lives inside the try block, so it is gone before any message box opens.
        TBusyCursor busy;
        result = BackupDatabase(FCtx.Folders.ProgramDir, FCtx.Db->DatabasePath(), file);
    } catch (const TFileCopyError& e) {
        // The system's own words; no success message, the list stays as it was.
        FCtx.Boxes->Error(StrF(S::BackupCopyFailed, {e.Text()}));
        return;
    }
    // Only a result of 1 counts as saved; any other value reports that no backup was made.
    if (result != 1) {
        FCtx.Boxes->Error(Str(S::BackupNotSaved));
        return;
    }
    FCtx.Boxes->Information(StrF(S::BackupSaved, {file}));
    FillBackupChoice();
}

void TToolsPage::RestoreDBBtnClick() {
    if (FSelBackupComboBox->currentIndex() < 0) {
        FCtx.Boxes->Information(Str(S::RestoreSelectFirst));
        return;
    }
    // Nothing happens unless the user answers Yes to the warning.
    if (FCtx.Boxes->Show(MsgKind::Warning, Str(S::RestoreConfirm), MB_Yes | MB_No) != MB_Yes)
        return;
    const QString name = FSelBackupComboBox->currentText();
    QString error;
    bool restored = false;
    {
        TBusyCursor busy;
        // The backup name is resolved inside the program folder. On failure, `error` holds the
        // reason shown together with the name.
        restored = FCtx.Db->ChangeDatabaseTo(FCtx.Folders.InProgramDir(name), &error);
    }
    if (!restored) {
        FCtx.Boxes->Error(StrF(S::RestoreFailedKept, {name, error}));
    } else {
        FCtx.Boxes->Information(StrF(S::RestoreDone, {name}));
    }
    {
        TBusyCursor busy;
        try {
            // The standard list is reloaded whether or not the restore succeeded; the change
            // signal goes out only on success.
            FillStandardList();
        } catch (const TDbError& e) {
            FStandard->Clear();
            ReportError(e.Text());
        }
    }
    if (restored) emit DatabaseContentChanged();
}

// ------------------------------------------------------------------ import

void TToolsPage::NewDBBtnClick() {
    const auto file = AskImportFile(this, FCtx.Folders.ProgramDir);
    if (!file) return;
    // The status labels and content list are cleared before connecting, so a failed connection
    // leaves nothing from a previously chosen file.
    FImportStatusLabel->clear();
    FImportStatusLabel2->clear();
    FImportDBEdit->setText(QFileInfo(*file).fileName());
    FContent->Clear();
    if (!FCtx.Db->ConnectImportDB(*file)) {
        FCtx.Boxes->Error(Str(S::ImportCouldNotOpen));
        return;
    }
    TBusyCursor busy;
    try {
        FContent->Fill(FCtx.Db->FillImportProgramList());
    } catch (const TDbError& e) {
        FContent->Clear();
        ReportError(e.Text());
    }
}

// A drop is allowed only when it comes from FContent, its first node is a program, and the import
// database is still connected. Only the first node is checked; DropOnStandard skips any later
// nodes that are not programs.
bool TToolsPage::CanDropOnStandard(const TProgramDragData& d) const {
    return d.Source == FContent->Identity() && !d.Nodes.empty() &&
           d.Nodes.front().Level == TNodeLevel::Program && FCtx.Db->ImportDBConnected();
}

bool TToolsPage::DropOnStandard(const TProgramDragData& d) {
    TBusyCursor busy;
    long long kept = 0;
    try {
        // A program counts as imported when ImportTherapy returns more than zero. An exception
        // stops the loop, and the programs imported before it stay counted.
        for (const TDraggedNode& n : d.Nodes)
            if (n.Level == TNodeLevel::Program && FCtx.Db->ImportTherapy(n.ProgID, true, true) > 0)
                ++kept;
    } catch (const TDbError& e) {
        // Each template is its own step: those before the failing one stay imported.
        const QString failed = StrF(S::ImportFailedNothing, {e.Text()});
        FCtx.Boxes->Error(kept > 0 ? StrF(S::ImportSRStepDone, {kept}) + u' ' + failed : failed);
    }
    try {
        FillStandardList();
    } catch (const TDbError& e) {
        ReportError(e.Text());
    }
    // The new templates take their place in the SR order.
    QString error;
    // The IDs come from the reloaded list in their current order, and that order is saved as the
    // SR order.
    if (!SaveStandardSort(*FCtx.DataDef, FStandard->ProgramIDs(), &error)) ReportError(error);
    emit DatabaseContentChanged();
    // Returns true even after a failed import; errors have already been reported to the user.
    return true;
}

void TToolsPage::ImportCustomBtnClick() {
    if (!FCtx.Db->ImportDBConnected()) {
        FCtx.Boxes->Information(Str(S::ImportSelectFirst));
        return;
    }
    TDBDataModule::TCustomImportReport report;
    {
        TBusyCursor busy;
        // The callback runs during the import. Step 1 shows the custom-data text and any other
        // step shows the client text, and repaint draws the label at once while the import keeps
        // the event loop busy.
        report = FCtx.Db->ImportCustomAndClients([this](int step) {
            FImportStatusLabel->setText(Str(step == 1 ? S::ImportingCustom : S::ImportingClients));
            FImportStatusLabel->repaint();
        });
    }
    // Emitted whether or not the report carries an error.
    emit DatabaseContentChanged();
    if (!report.Error.isEmpty()) {
        FImportStatusLabel->clear();
        FCtx.Boxes->Error(report.Error);
        return;
    }
    FImportStatusLabel->clear();
    FCtx.Boxes->Information(Str(S::ImportFinished));
}

}  // namespace velquin
