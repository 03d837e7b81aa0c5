/*
 * Lists the database's devices in a sortable one-column grid with read-only detail fields.
 * Selected devices are deleted by a button click or by dropping grid rows on the delete button.
 * TDeviceTableModel holds the rows and sorts them by serial. TDevicesPage reloads the rows in
 * Refresh, keeps the current row by its ID across reloads and sorts, and mirrors that row into the
 * fields. A pending owner edit held in FPendingID and FPendingOwner is posted by Apply or by
 * moving to another row, and dropped by Cancel. Each database call runs through Guarded, which
 * turns a database error into an error box and a false result.
 */
#include "DevicesPage.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "AppContext.h"
#include "MessageBox.h"
#include "PageWidgets.h"
#include "Sqlite.h"
#include "Strings.h"

namespace velquin {

// ================================================================== model

void TDeviceTableModel::SetRows(std::vector<TDeviceRow> rows) {
    // Sorting happens inside the reset, so views never see the rows unsorted.
    beginResetModel();
    FRows = std::move(rows);
    ApplySort();
    endResetModel();
}

// A linear search, returning -1 when the ID is absent. Row numbers change with every sort and
// reload, so rows are found again by ID.
int TDeviceTableModel::RowOfID(int id) const {
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].ID == id) return static_cast<int>(i);
    return -1;
}

// Changes only the model's copy; the database write happens in PostEdits.
void TDeviceTableModel::SetOwner(int row, const QString& owner) {
    if (row < 0 || row >= rowCount()) return;
    FRows[static_cast<size_t>(row)].OwnerInfo1 = owner;
    emit dataChanged(index(row, 0), index(row, COL_Count - 1));
}

// Clicking the same column flips the order, and a new column starts ascending. Only the serial
// column reorders rows; for other columns, ApplySort leaves the order as it is.
void TDeviceTableModel::SortBy(int column) {
    if (column < 0 || column >= COL_Count) return;
    beginResetModel();
    if (column == FSortColumn) {
        FSortOrder = FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        FSortColumn = column;
        FSortOrder = Qt::AscendingOrder;
    }
    ApplySort();
    endResetModel();
}

void TDeviceTableModel::ApplySort() {
    if (FSortColumn != COL_Serial) return;
    const bool ascending = FSortOrder == Qt::AscendingOrder;
    // The sort is stable and compares serials case-insensitively, with ties broken by ID. For
    // example, "ab" and "AB" are ordered by their IDs, so the result does not depend on the
    // previous order.
    std::stable_sort(FRows.begin(), FRows.end(), [ascending](const auto& a, const auto& b) {
        int c = a.Serial.compare(b.Serial, Qt::CaseInsensitive);
        if (c == 0) c = a.ID < b.ID ? -1 : (a.ID > b.ID ? 1 : 0);
        return ascending ? c < 0 : c > 0;
    });
}

int TDeviceTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TDeviceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COL_Count;
}

QVariant TDeviceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TDeviceRow& r = Row(index.row());
    if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && index.column() == COL_Serial)
        return r.Serial;
    // The ID is returned under UserRole for any column, while text is shown only in the serial
    // column.
    if (role == Qt::UserRole) return r.ID;
    return {};
}

QVariant TDeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == COL_Serial)
        return Str(S::DevPageSerialColumn);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDeviceTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Every row can be dragged, which is how rows reach the delete button.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TDeviceTableModel::mimeTypes() const {
    return {QString::fromLatin1(kMimeType)};
}

// Only serial-column indexes count, so each row is listed once. For example, rows with IDs 4 and 9
// give "4,9". The delete button checks only the format and takes the IDs from the selection.
QMimeData* TDeviceTableModel::mimeData(const QModelIndexList& indexes) const {
    QStringList ids;
    for (const QModelIndex& i : indexes)
        if (i.isValid() && i.column() == COL_Serial) ids << QString::number(Row(i.row()).ID);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeType), ids.join(u',').toLatin1());
    return mime;
}

// ================================================================== grid and button

TDeviceGrid::TDeviceGrid(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("DeviceGrid"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 means no sort indicator is shown until the first header click.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setMinimumSectionSize(60);
    horizontalHeader()->setDefaultSectionSize(400);
    // The column is widened to the grid's width on every resize.
    horizontalHeader()->setStretchLastSection(true);
}

void TDeviceGrid::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_A) {
        // Repaints are suspended while every row is selected and turned back on afterwards.
        setUpdatesEnabled(false);
        selectAll();
        setUpdatesEnabled(true);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

TDeviceDeleteButton::TDeviceDeleteButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("DeleteBtn"));
    setAcceptDrops(true);
    setIconSize(QSize(32, 32));
    DressPictureButton(this, "DeleteBtn", Str(S::DevPageDelete));
    setAutoRaise(true);
}

void TDeviceDeleteButton::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(TDeviceTableModel::kMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TDeviceDeleteButton::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(TDeviceTableModel::kMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TDeviceDeleteButton::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(QString::fromLatin1(TDeviceTableModel::kMimeType))) {
        event->ignore();
        return;
    }
    // The drop ends the drag first; the deletion (with its boxes) runs right after it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit RowsDropped();
}

// ================================================================== page

TDevicesPage::TDevicesPage(TAppContext& ctx, QWidget* parent) : QWidget(parent), FCtx(ctx) {
    setObjectName(QStringLiteral("DevicesPage"));

    auto* title = new QLabel(Str(S::DevPageTitle), this);
    title->setObjectName(QStringLiteral("DevicesTitleLabel"));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);

    FModel = new TDeviceTableModel(this);
    FModel->setObjectName(QStringLiteral("DeviceTableModel"));
    FGrid = new TDeviceGrid(this);
    FGrid->setModel(FModel);
    // The page's title takes Alt+V to the list of devices.
    title->setText(WithMnemonic(Str(S::DevPageTitle), 'v'));
    title->setBuddy(FGrid);
    connect(FGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The current device's ID is taken before the reset, then its new row is made current with
        // NoUpdate, which leaves the selection as it was.
        const int currentID =
            FGrid->currentIndex().isValid() ? FModel->Row(FGrid->currentIndex().row()).ID : -1;
        FModel->SortBy(section);
        FGrid->horizontalHeader()->setSortIndicator(FModel->SortColumn(), FModel->SortOrder());
        const int row = FModel->RowOfID(currentID);
        if (row >= 0)
            FGrid->selectionModel()->setCurrentIndex(FModel->index(row, 0),
                                                     QItemSelectionModel::NoUpdate);
        ShowCurrentRow();
    });
    // Each change of the current row may post a pending edit and refills the fields.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TDevicesPage::CurrentRowChanged);

    FUnavailableLabel = new QLabel(Str(S::NothingAvailable), this);
    FUnavailableLabel->setObjectName(QStringLiteral("NothingAvailableLabel"));
    FUnavailableLabel->setWordWrap(true);
    FUnavailableLabel->hide();

    // Builds a named line edit; all three fields below are read-only.
    auto field = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    FSerialEdit = field("SerialEdit", true);
    // Devices are not typed in, and the owner text decides which devices may be deleted: it
    // comes only from the device's registration and from imports.
    FOwnerEdit = field("OwnerEdit", true);
    FFirmwareEdit = field("FirmwareEdit", true);

    FApplyBtn = new QPushButton(WithMnemonic(Str(S::DevPageApply), 'a'), this);
    FApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    FCancelBtn = new QPushButton(WithMnemonic(Str(S::DevPageCancel), 'c'), this);
    FCancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(FApplyBtn, &QPushButton::clicked, this, [this] { PostEdits(); });
    connect(FCancelBtn, &QPushButton::clicked, this, &TDevicesPage::CancelEdits);

    FDeleteBtn = new TDeviceDeleteButton(this);
    connect(FDeleteBtn, &QToolButton::clicked, this, &TDevicesPage::DeleteBtnClick);
    // Queued: the drag has ended before any box is shown.
    connect(FDeleteBtn, &TDeviceDeleteButton::RowsDropped, this, &TDevicesPage::DeleteBtnClick,
            Qt::QueuedConnection);

    // Builds a named label whose text carries the given Alt key.
    auto label = [this](S text, const char* name, char key) {
        auto* l = new QLabel(WithMnemonic(Str(text), QLatin1Char(key)), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto* details = new QFormLayout;
    // A title takes its Alt key to the field beside it.
    const auto row = [details](QLabel* title, QWidget* field) {
        title->setBuddy(field);
        details->addRow(title, field);
    };
    row(label(S::DevPageSerialNumber, "SerialLabel", 's'), FSerialEdit);
    row(label(S::DevPageOwner, "OwnerLabel", 'o'), FOwnerEdit);
    row(label(S::DevPageFirmware, "FirmwareLabel", 'f'), FFirmwareEdit);
    auto* editButtons = new QHBoxLayout;
    editButtons->addStretch(1);
    editButtons->addWidget(FApplyBtn);
    editButtons->addWidget(FCancelBtn);
    auto* right = new QVBoxLayout;
    right->addLayout(details);
    right->addLayout(editButtons);
    right->addStretch(1);
    right->addWidget(FDeleteBtn, 0, Qt::AlignLeft);

    auto* left = new QVBoxLayout;
    left->addWidget(title);
    left->addWidget(FGrid, 1);
    left->addWidget(FUnavailableLabel);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 2);

    // The first load fills the grid, or shows the unavailable label when there is no database.
    Refresh();
}

// True only when a database module exists and is connected.
bool TDevicesPage::Available() const {
    return FCtx.Db && FCtx.Db->Connected();
}

// Only TDbError is caught; other exceptions pass through. Without a box provider, the error is
// dropped and only false is returned.
bool TDevicesPage::Guarded(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const TDbError& e) {
        if (FCtx.Boxes) FCtx.Boxes->Error(StrF(S::DatabaseErrorFmt, {e.Text()}));
    }
    return false;
}

void TDevicesPage::Refresh() {
    const QModelIndex current = FGrid->currentIndex();
    const int currentID = current.isValid() ? FModel->Row(current.row()).ID : -1;
    std::vector<TDeviceRow> rows;
    // Without a database, Guarded is not called, rows stay empty, and the grid is cleared,
    // disabled and replaced by the label.
    bool ok = Available() && Guarded([&] { rows = FCtx.Db->Devices(); });
    FUnavailableLabel->setVisible(!ok);
    FGrid->setEnabled(ok);
    FModel->SetRows(std::move(rows));
    // An edit of a device that is gone has nothing left to apply to.
    if (FPendingID >= 0 && FModel->RowOfID(FPendingID) < 0) FPendingID = -1;
    // The current row is found again by ID after the reload; a deleted device leaves no current
    // row to restore.
    const int row = FModel->RowOfID(currentID);
    if (row >= 0)
        FGrid->selectionModel()->setCurrentIndex(FModel->index(row, 0),
                                                 QItemSelectionModel::NoUpdate);
    ShowCurrentRow();
}

// Showing and leaving the page both reload from the database.
void TDevicesPage::PageShown() {
    Refresh();
}

void TDevicesPage::PageLeft() {
    Refresh();
}

void TDevicesPage::CurrentRowChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Moving to another row posts the edit of the row left, as a data grid does.
    if (FPendingID >= 0 && previous.isValid() && previous.row() < FModel->rowCount() &&
        FModel->Row(previous.row()).ID == FPendingID &&
        (!current.isValid() || FModel->Row(current.row()).ID != FPendingID)) {
        PostEdits();
    }
    ShowCurrentRow();
}

void TDevicesPage::ShowCurrentRow() {
    const QModelIndex current = FGrid->currentIndex();
    // With no current row, the fields are emptied and the owner field is disabled. Otherwise a
    // pending owner is shown in place of the stored one.
    if (!current.isValid() || current.row() >= FModel->rowCount()) {
        FSerialEdit->clear();
        FOwnerEdit->clear();
        FFirmwareEdit->clear();
        FOwnerEdit->setEnabled(false);
    } else {
        const TDeviceRow& r = FModel->Row(current.row());
        FSerialEdit->setText(r.Serial);
        FOwnerEdit->setText(r.ID == FPendingID ? FPendingOwner : r.OwnerInfo1);
        FFirmwareEdit->setText(r.Firmware);
        FOwnerEdit->setEnabled(true);
    }
    UpdateButtons();
}

void TDevicesPage::UpdateButtons() {
    FApplyBtn->setEnabled(HasUnpostedEdits());
    FCancelBtn->setEnabled(HasUnpostedEdits());
}

bool TDevicesPage::PostEdits() {
    // Returns true when nothing is left pending.
    if (FPendingID < 0) return true;
    const int row = FModel->RowOfID(FPendingID);
    // A device that is gone, or a lost database, drops the edit without writing.
    if (row < 0 || !Available()) {
        FPendingID = -1;
        ShowCurrentRow();
        return true;
    }
    const TDeviceRow r = FModel->Row(row);
    const bool ok = Guarded(
        [&] { FCtx.Db->UpdateDevice(r.ID, r.Serial, r.Firmware, FPendingOwner, r.OwnerInfo3); });
    // On a database error, the edit stays pending and the caller gets false.
    if (!ok) return false;
    FPendingID = -1;
    // After the write succeeds, the model row is updated in place instead of being reloaded.
    FModel->SetOwner(row, FPendingOwner);
    ShowCurrentRow();
    return true;
}

void TDevicesPage::CancelEdits() {
    FPendingID = -1;
    ShowCurrentRow();
}

std::vector<int> TDevicesPage::SelectedDeviceIDs() const {
    QModelIndexList rows = FGrid->selectionModel()->selectedRows(TDeviceTableModel::COL_Serial);
    // Selected rows are sorted into grid order, so the IDs follow the grid from top to bottom.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int> ids;
    for (const QModelIndex& i : rows) ids.push_back(FModel->Row(i.row()).ID);
    return ids;
}

void TDevicesPage::DeleteBtnClick() {
    if (!Available()) return;
    const std::vector<int> ids = SelectedDeviceIDs();
    if (ids.empty()) {
        if (FCtx.Boxes) FCtx.Boxes->Error(Str(S::NoDeviceSelected));
        return;
    }
    // Without a box provider there can be no confirmation, so nothing is deleted.
    if (!FCtx.Boxes || !FCtx.Boxes->ConfirmYesNo(Str(S::ConfirmDeleteDevices))) return;

    QString sparedOwner;
    // The cursor is set and restored by hand around Guarded, which catches database errors, so the
    // restore at 1113 is reached on failure too.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = Guarded([&] {
        // The maker's devices stay while the practice has fewer than two devices of other
        // owners. The count is taken once, before anything is deleted, so the outcome does
        // not depend on the order the grid is sorted in.
        const int otherOwners = FCtx.Db->GetDeviceOwnerCount();
        // All deletions are committed together by tx.Commit. An error thrown before it skips the
        // Commit and is reported by Guarded.
        TTransaction tx(FCtx.Db->Db());
        // The IDs are walked from the last row of the grid to the first. Each row is looked up by
        // ID in the model, which does not change during the loop.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            const int row = FModel->RowOfID(*it);
            if (row < 0) continue;
            const TDeviceRow& r = FModel->Row(row);
            // For example, with one device of another owner, the maker's devices are skipped; with
            // two or more, they are deleted.
            if (r.OwnerInfo1 == QLatin1String(kMakerOwner) && otherOwners < 2) {
                sparedOwner = r.OwnerInfo1;
                continue;
            }
            // An edit pending for a deleted device is dropped.
            if (r.ID == FPendingID) FPendingID = -1;
            FCtx.Db->DeleteDevice(r.ID);
        }
        tx.Commit();
    });
    QApplication::restoreOverrideCursor();
    // The selection is cleared and the grid reloaded whether or not the deletion succeeded. The
    // spared-device message appears only after a successful commit.
    FGrid->clearSelection();
    Refresh();
    if (ok && !sparedOwner.isEmpty() && FCtx.Boxes)
        FCtx.Boxes->Error(StrF(S::LastDeviceOfOwner, {sparedOwner}));
}

}  // namespace velquin
