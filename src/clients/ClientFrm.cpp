/*
 * Collects a new client's last and first name, start date and first program, and writes nothing
 * itself. Two TDialogProgramList models, one over the SR templates and one over the ER templates,
 * each feed a tree and are read again at every showing. Each day node holds a placeholder child so
 * it can be expanded, and expanding a day reads its session slots from the database. Selecting in
 * one tree clears the other, so SelectedProgramID finds at most one selection. Database errors are
 * reported through the context's message boxes when they are set.
 */
#include "ClientFrm.h"

#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "AccessibleNames.h"
#include "AppContext.h"
#include "CopyProgFrm.h"
#include "DBData.h"
#include "Data_def.h"
#include "DistinctElide.h"
#include "MessageBox.h"
#include "PMData_u.h"
#include "PageWidgets.h"
#include "Sqlite.h"
#include "Strings.h"

namespace velquin {

namespace {

/// The slot kinds: -1 none or empty, 0 microphone only, 1 source only, 2 both.
int SessionTypeOf(const TSessionRow& row) {
    // A slot with a source path is a source slot whatever its microphone flag, and MicFlag then
    // picks 2 or 1: a path with MicFlag set gives 2.
    const bool source = !row.Sourcepath.isEmpty();
    if (source) return row.MicFlag ? 2 : 1;
    // Without a path, only the microphone flag makes it a slot; no flag gives -1, the empty kind.
    return row.MicFlag ? 0 : -1;
}

// With no source path, kind 0 gets the microphone-only text and every other kind, -1 included,
// gets the empty-program text.
QString SlotText(const QString& sourcepath, int sessionType) {
    if (!sourcepath.isEmpty()) return sourcepath;  // the dialog shows the whole path
    return sessionType != 0 ? Str(S::ProgramEmpty) : Str(S::DlgMicOnly);
}

/// Images of the slot kinds: microphone only, source only, source and microphone.
QPixmap StatusImage(int sessionType) {
    // A 12×12 transparent pixmap, drawn with antialiased filled shapes and no outline.
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor mic(200, 60, 40), source(40, 110, 190);
    // The microphone is a rounded capsule with a stem below it. When it shares the image with the
    // source mark (kind 2) it moves 3 pixels right, from x 4 to x 7, so that both fit.
    if (sessionType == 0 || sessionType == 2) {
        p.setBrush(mic);
        p.drawRoundedRect(QRectF(sessionType == 2 ? 7 : 4, 1, 4, 7), 2, 2);
        p.drawRect(QRectF(sessionType == 2 ? 8.5 : 5.5, 8, 1, 3));
    }
    // The source mark is a filled circle at the lower left with a bar rising from it, at the same
    // place in kinds 1 and 2.
    if (sessionType == 1 || sessionType == 2) {
        p.setBrush(source);
        p.drawEllipse(QRectF(0.5, 7, 4.5, 4.5));
        p.drawRect(QRectF(4, 1, 1.2, 8));
    }
    return pm;
}

/// Draws the slot's status image at the right end of its cell, vertically centred.
class TSlotStatusDelegate final : public TDistinctElideDelegate {
public:
    using TDistinctElideDelegate::TDistinctElideDelegate;
    // The base delegate paints the elided text first, and the image is then drawn over the right
    // end of the cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TDistinctElideDelegate::paint(painter, option, index);
        const QVariant type = index.data(TDialogProgramList::SessionTypeRole);
        // Only slot nodes carry SessionTypeRole, so program and day nodes get no image, and
        // neither do empty slots (-1) or out-of-range values.
        if (!type.isValid() || type.toInt() < 0 || type.toInt() > 2) return;
        const QPixmap pm = StatusImage(type.toInt());
        const QRect r = option.rect;
        // The image's left edge lies 13 pixels left of the cell's last column. It is centred
        // vertically: a 20-pixel-high cell with top 0 puts it at y 4.
        painter->drawPixmap(r.right() - 1 - pm.width(), r.top() + (r.height() - pm.height()) / 2,
                            pm);
    }
};

/// A not-yet-read day carries this child so that it can be expanded.
constexpr int kPendingLevel = 99;

}  // namespace

// ================================================================== program lists

TDialogProgramList::TDialogProgramList(TAppContext& ctx, TListKind kind, QObject* parent)
    : QStandardItemModel(parent), FCtx(ctx), FKind(kind) {
    // One column, headed by the name text.
    setHorizontalHeaderLabels({Str(S::DlgColumnName)});
}

// The rows are removed before the database check, so with no database or a closed connection the
// list ends up empty rather than stale.
void TDialogProgramList::Fill() {
    removeRows(0, rowCount());
    if (!FCtx.Db || !FCtx.Db->Connected()) return;
    // SR lists read ProgramList and ER lists read CRProgramList.
    std::vector<TTherapyRow> rows =
        FKind == LK_SR ? FCtx.Db->ProgramList() : FCtx.Db->CRProgramList();
    if (FKind == LK_SR) {
        // By the SR order list; a program not listed comes before all listed ones.
        std::stable_sort(rows.begin(), rows.end(), [this](const auto& a, const auto& b) {
            // SROrderIndex gives each ID its rank in the order list, and stable_sort keeps the
            // query order among programs of equal rank.
            return SROrderIndex(*FCtx.DataDef, a.ID) < SROrderIndex(*FCtx.DataDef, b.ID);
        });
    } else {
        // ER templates go by name, ignoring letter case; equal names keep the query order.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
        });
    }
    for (const TTherapyRow& row : rows) {
        // Program nodes are level 0 and carry their program ID.
        auto* prog = new QStandardItem(row.Name);
        prog->setEditable(false);
        prog->setData(row.ID, ProgIDRole);
        prog->setData(0, NodeLevelRole);
        // One day node per day, with DayCount clamped to 0..MAX_PROGRAM_DAYS: a negative count
        // gives no days and a larger one is cut to the maximum.
        for (int d = 1; d <= std::clamp(row.DayCount, 0, MAX_PROGRAM_DAYS); ++d) {
            auto* day = new QStandardItem(StrF(S::DlgDayFmt, {static_cast<long long>(d)}));
            day->setEditable(false);
            day->setData(row.ID, ProgIDRole);
            day->setData(1, NodeLevelRole);
            day->setData(d, DayNrRole);
            // The placeholder has level kPendingLevel and no item flags, so it can never be
            // selected. FillDaySlots replaces it with the real slots.
            auto* pending = new QStandardItem;
            pending->setData(kPendingLevel, NodeLevelRole);
            pending->setFlags(Qt::NoItemFlags);
            day->appendRow(pending);
            prog->appendRow(day);
        }
        appendRow(prog);
    }
}

// Only level-1 nodes are filled, so any other index, or a context without a database, returns with
// the tree unchanged.
void TDialogProgramList::FillDaySlots(const QModelIndex& dayIndex) {
    QStandardItem* day = itemFromIndex(dayIndex);
    if (!day || day->data(NodeLevelRole).toInt() != 1 || !FCtx.Db) return;
    const int progID = day->data(ProgIDRole).toInt();
    const int dayNr = day->data(DayNrRole).toInt();
    const std::vector<TSessionRow> rows = FCtx.Db->Sessions4Prog(progID, dayNr);
    // Sessions are keyed by number, and emplace keeps the first row when two rows share a number.
    // The pointers stay valid because rows lives until the function returns.
    std::map<int, const TSessionRow*> bySession;
    for (const auto& r : rows) bySession.emplace(r.SessionNr, &r);

    // An SR day has as many slots as it has rows; an ER day always has four.
    const int slotCount = FKind == LK_SR ? static_cast<int>(rows.size()) : MAX_DAY_SESSIONS;
    // Old children are removed only after the read succeeded, so a read that throws leaves the
    // placeholder or earlier slots in place. Each expansion reads the day again.
    day->removeRows(0, day->rowCount());
    // Slot numbers start at 1, and a number with no row gives an empty slot of kind -1.
    for (int s = 1; s <= slotCount; ++s) {
        const auto it = bySession.find(s);
        const QString source = it != bySession.end() ? it->second->Sourcepath : QString();
        const int type = it != bySession.end() ? SessionTypeOf(*it->second) : -1;
        auto* slot = new QStandardItem(SlotText(source, type));
        slot->setData(progID, ProgIDRole);
        slot->setData(2, NodeLevelRole);
        slot->setData(dayNr, DayNrRole);
        slot->setData(type, SessionTypeRole);
        slot->setFlags(Qt::NoItemFlags);  // slots are shown, never chosen
        day->appendRow(slot);
    }
}

// ================================================================== dialog

TClientForm::TClientForm(TAppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FCtx(ctx) {
    setObjectName(QStringLiteral("ClientForm"));
    setWindowTitle(Str(S::ClientFormCaption));
    setModal(true);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("LogoImage"));
    logo->setPixmap(ProductLogo(48));

    FPatientNameEdit = new QLineEdit(this);
    FPatientNameEdit->setObjectName(QStringLiteral("PatientNameEdit"));
    FPatientFirstNameEdit = new QLineEdit(this);
    FPatientFirstNameEdit->setObjectName(QStringLiteral("PatientFirstNameEdit"));
    for (QLineEdit* e : {FPatientNameEdit, FPatientFirstNameEdit}) {
        // Both names are cut at kMaxNameLength (15) characters, and the hint states that limit as
        // tool tip and placeholder.
        e->setMaxLength(kMaxNameLength);
        e->setToolTip(Str(S::DlgMax15Hint));
        e->setPlaceholderText(Str(S::DlgMax15Hint));
    }
    FIdProgSpinEdit = new QSpinBox(this);
    FIdProgSpinEdit->setObjectName(QStringLiteral("IdProgSpinEdit"));
    // The range is 1..10, but showEvent sets the value to 1 and disables the box at every showing.
    FIdProgSpinEdit->setRange(1, 10);
    FStartDateTimePicker = new QDateEdit(this);
    FStartDateTimePicker->setObjectName(QStringLiteral("StartDateTimePicker"));
    // The date is shown in the current locale's long format.
    FStartDateTimePicker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    FStartDateTimePicker->setCalendarPopup(true);

    FSRModel = new TDialogProgramList(ctx, TDialogProgramList::LK_SR, this);
    FERModel = new TDialogProgramList(ctx, TDialogProgramList::LK_ER, this);
    FProgramsVTree = MakeTree("ProgramsVTree", FSRModel);
    FERProgramsVTree = MakeTree("ERProgramsVTree", FERModel);

    // One choice at a time: choosing in one list clears the other, so that the program the
    // command takes is always the one the user sees selected.
    auto exclusive = [](QTreeView* mine, QTreeView* other) {
        // The connection belongs to mine, so it goes with that tree. Clearing the other tree fires
        // the other lambda, but that tree then has no selection, so the chain stops there.
        connect(mine->selectionModel(), &QItemSelectionModel::selectionChanged, mine,
                [mine, other] {
                    if (mine->selectionModel()->hasSelection())
                        other->selectionModel()->clearSelection();
                });
    };
    exclusive(FProgramsVTree, FERProgramsVTree);
    exclusive(FERProgramsVTree, FProgramsVTree);

    // Being the default button, OK is pressed by Return anywhere in the dialog and accepts it.
    FOKButton = new QPushButton(WithMnemonic(Str(S::DlgOK), 'o'), this);
    FOKButton->setObjectName(QStringLiteral("OKButton"));
    FOKButton->setDefault(true);
    connect(FOKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* form = new QFormLayout;
    // A title takes its Alt key to the field beside it.
    const auto row = [form](QLabel* title, QWidget* field) {
        title->setBuddy(field);
        form->addRow(title, field);
    };
    // Each title carries the Alt key of the control beside it.
    auto label = [this](S text, const char* name, char key) {
        auto* l = new QLabel(WithMnemonic(Str(text), QLatin1Char(key)), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    // The Alt keys n, f, i and s go to the four fields; the tree titles use p and e, and OK uses
    // o.
    row(label(S::ClientFormName, "PatientNameLabel", 'n'), FPatientNameEdit);
    row(label(S::ClientFormFirstName, "PatientFirstNameLabel", 'f'), FPatientFirstNameEdit);
    row(label(S::DlgIdProgram, "IdProgLabel", 'i'), FIdProgSpinEdit);
    row(label(S::DlgStartDate, "StartDateLabel", 's'), FStartDateTimePicker);

    auto* top = new QHBoxLayout;
    top->addWidget(logo, 0, Qt::AlignTop);
    top->addLayout(form, 1);

    auto* lists = new QGroupBox(Str(S::ClientFormSelectProgram), this);
    lists->setObjectName(QStringLiteral("SelectProgramBox"));
    auto* listLayout = new QHBoxLayout(lists);
    // Each column puts its title above its tree, lets the title's Alt key focus the tree, and
    // gives the tree the spare height.
    auto column = [&](S title, const char* name, char key, QTreeView* tree) {
        auto* v = new QVBoxLayout;
        QLabel* l = label(title, name, key);
        l->setBuddy(tree);
        v->addWidget(l);
        v->addWidget(tree, 1);
        listLayout->addLayout(v);
    };
    column(S::ListTitleSRPrograms, "ProgramsTitleLabel", 'p', FProgramsVTree);
    column(S::ListTitleERPrograms, "ERProgramsTitleLabel", 'e', FERProgramsVTree);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FOKButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lists, 1);
    layout->addLayout(buttons);
    // The fixed 640×560 size goes with the fixed-size window hint given to QDialog.
    setFixedSize(640, 560);
    // Called after every control of the dialog exists.
    NameControls(this);
}

// Each tree allows one selected row at a time and no editing, and draws slot images through the
// delegate. Every expansion goes to Expanded together with its tree, so one handler serves both
// lists.
QTreeView* TClientForm::MakeTree(const char* name, TDialogProgramList* model) {
    auto* tree = new QTreeView(this);
    tree->setObjectName(QString::fromLatin1(name));
    tree->setModel(model);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setItemDelegate(new TSlotStatusDelegate(tree));
    tree->header()->setStretchLastSection(true);
    connect(tree, &QTreeView::expanded, this,
            [this, tree](const QModelIndex& index) { Expanded(tree, index); });
    return tree;
}

// Expanding a program expands each of its days, which comes back here at level 1 for each day and
// reads its slots. Slot and placeholder levels do nothing.
void TClientForm::Expanded(QTreeView* tree, const QModelIndex& index) {
    auto* model = static_cast<TDialogProgramList*>(tree->model());
    const int level = index.data(TDialogProgramList::NodeLevelRole).toInt();
    try {
        if (level == 0) {
            // A program opens with all its days.
            for (int d = 0; d < model->rowCount(index); ++d)
                tree->expand(model->index(d, 0, index));
        } else if (level == 1) {
            // The wait cursor is pushed here and popped both after the read and in the catch, so a
            // database error never leaves it set.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            model->FillDaySlots(index);
            QApplication::restoreOverrideCursor();
        }
    } catch (const TDbError& e) {
        QApplication::restoreOverrideCursor();
        // With no message boxes in the context, the error is not shown.
        if (FCtx.Boxes) FCtx.Boxes->Error(StrF(S::DatabaseErrorFmt, {e.Text()}));
    }
}

// Every showing starts from empty names, program number 1 and freshly read lists; only the start
// date carries over from the previous showing.
void TClientForm::showEvent(QShowEvent* event) {
    FPatientNameEdit->clear();
    FPatientFirstNameEdit->clear();
    FIdProgSpinEdit->setValue(1);
    FIdProgSpinEdit->setEnabled(false);
    // Today at the first showing; later showings keep the date chosen last.
    if (!FDateSet) {
        FStartDateTimePicker->setDate(QDate::currentDate());
        FDateSet = true;
    }
    // Both lists are read under one wait cursor, which is popped after the try block so that both
    // the normal path and the error path restore it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FSRModel->Fill();
        FERModel->Fill();
    } catch (const TDbError& e) {
        // If either read fails, both lists are emptied, even one that was read in full.
        FSRModel->removeRows(0, FSRModel->rowCount());
        FERModel->removeRows(0, FERModel->rowCount());
        if (FCtx.Boxes) FCtx.Boxes->Error(StrF(S::DatabaseErrorFmt, {e.Text()}));
    }
    QApplication::restoreOverrideCursor();
    // Typing starts in the last-name field.
    FPatientNameEdit->setFocus();
    QDialog::showEvent(event);
}

// The names are returned as typed, without trimming.
QString TClientForm::ClientName() const {
    return FPatientNameEdit->text();
}

QString TClientForm::ClientFirstName() const {
    return FPatientFirstNameEdit->text();
}

QDate TClientForm::StartDate() const {
    return FStartDateTimePicker->date();
}

// The SR tree is checked first and then the ER tree. Any selectable node answers, because day
// nodes carry their program's ID too, while slot nodes cannot be selected.
int TClientForm::SelectedProgramID() const {
    for (const QTreeView* tree : {FProgramsVTree, FERProgramsVTree}) {
        const QModelIndexList selected = tree->selectionModel()->selectedRows();
        if (!selected.isEmpty())
            return selected.front().data(TDialogProgramList::ProgIDRole).toInt();
    }
    return -1;
}

}  // namespace velquin
