#pragma once
// Rows of session parameters as a flat model: the session information tree of the Programs
// page shows columns 0-11, the day grids all sixteen. The model only shows rows; who may edit
// a cell and what an accepted edit writes are decided by the owner's handlers, which write
// to the database and hand the reloaded rows back (SetRows).

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "GridData.h"

namespace velquin {

class TDataDef;

class TSessionInfoModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles {
        ValueTypeRole = Qt::UserRole + 1,  ///< editor kind of the cell
        ChangedDefaultRole,                ///< the row differs from its preset's defaults
        RowFixedRole,                      ///< the row's preset is a fixed one
    };

    TSessionInfoModel(const TDataDef& dataDef, int columns, QObject* parent = nullptr);

    /// Replaces the rows. The same number of rows keeps the rows in place (an open editor
    /// and the focus survive a reload after an edit); another number resets the model.
    void SetRows(std::vector<TGridData> rows);
    void Clear() { SetRows({}); }
    const std::vector<TGridData>& Rows() const { return FRows; }
    const TGridData* Row(int row) const;
    /// Height every row reports (the view divides its height among the rows).
    void SetRowHeight(int height);

    /// May this cell be edited now?
    std::function<bool(const TGridData& row, int column)> EditPermission;
    /// Writes an accepted value; returns true when something was stored.
    std::function<bool(int row, int column, const QVariant& value)> CommitHandler;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    /// The texts a cell of `column` may show (invalid where only the rows tell).
    QVariant ColumnVocabulary(int column) const;

    const TDataDef& FDataDef;
    int FColumns;
    int FRowHeight = 0;
    std::vector<TGridData> FRows;
};

}  // namespace velquin
