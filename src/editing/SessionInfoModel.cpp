/*
 * Holds session rows as a flat table and answers each role from the row's TGridData, with text
 * from GridCellText and column vocabularies for elision. SetRows swaps the rows in place when
 * their count is unchanged and resets the model otherwise. Editing is decided outside the model:
 * flags asks EditPermission, and setData hands accepted values to CommitHandler without touching
 * the rows, which come back through SetRows. SetRowHeight feeds the size hint every row reports.
 */
#include "SessionInfoModel.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QSize>

#include "DistinctElide.h"

namespace velquin {

// The count is clamped to 1..GRID_COLUMN_COUNT, so the indexes built below with FColumns - 1 are
// always valid; a count of 0 gives one column.
TSessionInfoModel::TSessionInfoModel(const TDataDef& dataDef, int columns, QObject* parent)
    : QAbstractTableModel(parent),
      FDataDef(dataDef),
      FColumns(std::clamp(columns, 1, GRID_COLUMN_COUNT)) {}

void TSessionInfoModel::SetRows(std::vector<TGridData> rows) {
    if (rows.size() == FRows.size()) {
        FRows = std::move(rows);
        if (!FRows.empty())
            emit dataChanged(index(0, 0), index(static_cast<int>(FRows.size()) - 1, FColumns - 1));
        return;
    }
    // A different count resets the model, so views rebuild their rows from scratch.
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

const TGridData* TSessionInfoModel::Row(int row) const {
    if (row < 0 || row >= static_cast<int>(FRows.size())) return nullptr;
    return &FRows[static_cast<size_t>(row)];
}

void TSessionInfoModel::SetRowHeight(int height) {
    // An unchanged height returns early, so repeated fits to the same height send no dataChanged.
    if (height == FRowHeight) return;
    FRowHeight = height;
    if (!FRows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, FColumns - 1));
}

int TSessionInfoModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSessionInfoModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FColumns;
}

QVariant TSessionInfoModel::data(const QModelIndex& index, int role) const {
    const TGridData* r = index.isValid() ? Row(index.row()) : nullptr;
    if (!r || index.column() >= FColumns) return {};
    const int c = index.column();
    switch (role) {
        case Qt::DisplayRole:
            // The marker column shows no text, though its EditRole still gives the cell's value.
            return c == COL_MARK ? QVariant() : QVariant(GridCellText(*r, c, FDataDef));
        case Qt::EditRole:
            return r->Cell(c);
        case ValueTypeRole:
            return int(r->Kind(c));
        case ChangedDefaultRole:
            return r->ChangedDefault;
        case RowFixedRole:
            return r->Fixed();
        case Qt::TextAlignmentRole:
            if (c == COL_MIN || c >= COL_C11) return int(Qt::AlignLeft | Qt::AlignVCenter);
            return int(Qt::AlignCenter);
        case Qt::BackgroundRole:
            // Every second row is shaded so the sessions are easy to tell apart.
            if (index.row() % 2 == 1) {
                QColor shade = QGuiApplication::palette().color(QPalette::Mid);
                shade.setAlpha(127);
                return shade;
            }
            return {};
        case ElideSiblingsRole:
            // What a shortened text must stay distinct from: the column's whole vocabulary.
            return ColumnVocabulary(c);
        case Qt::SizeHintRole:
            // A width of -1 leaves the width to the view; while no height is set (0), the view's
            // default height applies.
            return FRowHeight > 0 ? QVariant(QSize(-1, FRowHeight)) : QVariant();
        default:
            return {};
    }
}

QVariant TSessionInfoModel::ColumnVocabulary(int column) const {
    QStringList names;
    switch (column) {
        case COL_PRESET:
            for (const char* name : LanguageNames) names << QLatin1String(name);
            return names;
        case COL_MIC:
            return FDataDef.MicValueList;
        case COL_FILTER:
            for (const TFilterValueInfo& f : FDataDef.FilterList) names << f.Name;
            return names;
        default:
            // Other columns: the texts of the other rows.
            return {};
    }
}

QVariant TSessionInfoModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= FColumns) return {};
    if (role == Qt::DisplayRole) return GridColumnHeader(section);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags TSessionInfoModel::flags(const QModelIndex& index) const {
    const TGridData* r = index.isValid() ? Row(index.row()) : nullptr;
    if (!r) return Qt::NoItemFlags;
    // Column 0 is the row's marker: it never takes the focus.
    if (index.column() == COL_MARK) return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A cell becomes editable only when it has an editor kind and EditPermission is set and
    // agrees; without that handler, every cell stays read-only.
    if (r->Kind(index.column()) != EK_NONE && EditPermission && EditPermission(*r, index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TSessionInfoModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !Row(index.row())) return false;
    // flags is asked again, so a value for a cell that can no longer be edited is refused; the
    // rows themselves are not changed here.
    if (!(flags(index) & Qt::ItemIsEditable) || !CommitHandler) return false;
    return CommitHandler(index.row(), index.column(), value);
}

}  // namespace velquin
