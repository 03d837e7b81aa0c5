#pragma once
// The Devices page: the devices known to the database in a grid (several rows selectable,
// Ctrl+A, Shift+click ranges, sorting by the column title), the details of the current one
// (read-only: devices are not typed in), and the delete button that also takes rows
// dragged from the grid. The maker's own devices ("ORVANNE") are kept while the practice
// has fewer than two devices of its own.

#include <QAbstractTableModel>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <vector>

#include "DBData.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velquin {

struct TAppContext;

/// The rows of table Device, sorted as the user asked.
class TDeviceTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-velquin-device-rows";
    enum TColumn { COL_Serial = 0, COL_Count };

    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<TDeviceRow> rows);
    const TDeviceRow& Row(int row) const { return FRows[static_cast<size_t>(row)]; }
    int RowOfID(int id) const;
    /// Takes a written owner text into the shown row (no re-read, the selection stays).
    void SetOwner(int row, const QString& owner);
    /// Sorts by `column`; the column it is already sorted by is reversed.
    void SortBy(int column);
    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    void ApplySort();
    std::vector<TDeviceRow> FRows;
    int FSortColumn = -1;  ///< -1: the table's own order
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

/// The device grid: whole rows, several selectable; Ctrl+A (either letter case) selects all.
class TDeviceGrid final : public QTableView {
    Q_OBJECT
public:
    explicit TDeviceGrid(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

/// The delete button; rows dragged from the device grid may be dropped on it.
class TDeviceDeleteButton final : public QToolButton {
    Q_OBJECT
public:
    explicit TDeviceDeleteButton(QWidget* parent = nullptr);

signals:
    void RowsDropped();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class TDevicesPage : public QWidget {
    Q_OBJECT
public:
    TDevicesPage(TAppContext& ctx, QWidget* parent = nullptr);

    /// Reads the device table again, keeping the current row and an unposted edit.
    void Refresh();
    void PageShown();
    void PageLeft();

    /// The owner text was changed and neither applied nor cancelled.
    bool HasUnpostedEdits() const { return FPendingID >= 0; }
    /// Writes the unposted edit; false (after an error box) when it could not be written.
    bool PostEdits();
    void CancelEdits();

    /// Delete button: the selected devices, after confirmation, under the maker's rule.
    void DeleteBtnClick();

    TDeviceGrid* DeviceGrid() const { return FGrid; }
    TDeviceTableModel* DeviceModel() const { return FModel; }
    /// Device IDs of the selected rows, top to bottom as shown.
    std::vector<int> SelectedDeviceIDs() const;

private:
    void CurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void ShowCurrentRow();
    void UpdateButtons();
    bool Available() const;
    bool Guarded(const std::function<void()>& step);

    TAppContext& FCtx;
    TDeviceTableModel* FModel;
    TDeviceGrid* FGrid;
    QLabel* FUnavailableLabel;
    QLineEdit* FSerialEdit;
    QLineEdit* FOwnerEdit;
    QLineEdit* FFirmwareEdit;
    QPushButton* FApplyBtn;
    QPushButton* FCancelBtn;
    TDeviceDeleteButton* FDeleteBtn;

    int FPendingID = -1;  ///< device whose owner text was edited; -1 when none
    QString FPendingOwner;
};

}  // namespace velquin
