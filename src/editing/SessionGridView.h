#pragma once
// The view of a session grid: a click on a cell posts the grid's edit-cell message, and its
// handling opens the editor of the column under the mouse at that moment; Tab inside an
// editor commits and opens the next editable cell (past the last column: column 4 of the next
// row); the rows share the view's height.

#include <QPersistentModelIndex>
#include <QPoint>
#include <QTreeView>

namespace velquin {

class TSessionGridView final : public QTreeView {
    Q_OBJECT
public:
    /// `editCellMessage`: the code posted for a click on a cell (MSG_SESSIONINFO_EDIT_CELL,
    /// MSG_DAY_EDIT_CELL).
    TSessionGridView(int editCellMessage, QWidget* parent = nullptr);

    /// Opens the editor of a cell when the model allows editing it; true when one opened.
    bool EditCell(const QModelIndex& index);
    /// The next cell an edit moves on to from `from`; invalid past the last row.
    QModelIndex NextEditableCell(const QModelIndex& from) const;
    /// Cancels an open editor without writing.
    void CancelEdit();
    /// An editor is open.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    /// The editor widget open now, if any.
    QWidget* OpenEditor() const;
    /// Divides the view's height among the rows (and the header).
    void FitRowHeights();
    /// The day grids' click rules while an edit is open: a click on the edited cell changes
    /// nothing, one on another column of the same row discards the edit.
    void SetDayGridClicks(bool on) { FDayGridClicks = on; }

signals:
    /// A cell was clicked (before its editor opens).
    void CellClicked(const QModelIndex& index);
    /// The rows should now report this height (the model's size hint).
    void RowHeightChanged(int height);
    /// An edit of `cell` was committed with Enter (the editor is closed).
    void EditCommitted(const QModelIndex& cell);
    /// Tab or leaving the cell committed the last editable cell of the last row: the next
    /// cell is in the next grid, if any.
    void EditPastLastRow();
    /// An editor opened in this grid (by a click, or moving on after an edit).
    void EditorOpened();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    int FEditCellMessage;
    QPoint FMousePos;  ///< last pointer position over the viewport
    QPersistentModelIndex FClicked;
    bool FDayGridClicks = false;
};

}  // namespace velquin
