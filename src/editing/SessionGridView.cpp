/*
 * A tree view used as a flat grid of session rows whose cells are edited one at a time. A left
 * click stores the clicked cell and posts a message of type FEditCellMessage to the view itself.
 * When event handles that message, it opens the editor in the column under the mouse's last
 * position. Moves to the next or previous item close the editor and open the next editable cell to
 * the right, wrapping to the following row. On every resize, the view divides its height between
 * the rows and the header and publishes the row height.
 */
#include "SessionGridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <cmath>

#include "GridData.h"
#include "PostedMessages.h"

namespace velquin {

TSessionGridView::TSessionGridView(int editCellMessage, QWidget* parent)
    : QTreeView(parent), FEditCellMessage(editCellMessage) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own triggers never open an editor; only EditCell and the moves in closeEditor do.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(false);
    // Mouse tracking keeps FMousePos current even with no button held, and event uses it to pick
    // the column.
    setMouseTracking(true);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(false);
}

QWidget* TSessionGridView::OpenEditor() const {
    QWidget* w = QApplication::focusWidget();
    while (w && w->parentWidget() != viewport()) w = w->parentWidget();
    if (w) return w;
    // Without the focus (tests, another window active) look among the viewport's children.
    for (QObject* o : viewport()->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (child && child->isVisible() && child->objectName().startsWith(QLatin1String("Cell")))
            return child;
    }
    return nullptr;
}

void TSessionGridView::CancelEdit() {
    if (state() != QAbstractItemView::EditingState) return;
    if (QWidget* editor = OpenEditor())
        QTreeView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool TSessionGridView::EditCell(const QModelIndex& index) {
    // Column 0 and any cell without ItemIsEditable are never edited.
    if (!index.isValid() || index.column() < 1 || !(model()->flags(index) & Qt::ItemIsEditable))
        return false;
    // An editor that is still open is reverted first, so only one editor exists at a time.
    CancelEdit();
    setCurrentIndex(index);
    // When edit() opens nothing, EditorOpened is not emitted.
    if (!edit(index, QAbstractItemView::AllEditTriggers, nullptr)) return false;
    emit EditorOpened();
    return true;
}

QModelIndex TSessionGridView::NextEditableCell(const QModelIndex& from) const {
    if (!from.isValid() || !model()) return {};
    int row = from.row(), col = from.column();
    const int rows = model()->rowCount(), cols = model()->columnCount();
    for (int guard = 0; guard < rows * cols + cols; ++guard) {
        ++col;
        if (col >= cols) {
            ++row;
            // A new row resumes at COL_AB, not at column 0.
            col = COL_AB;
        }
        // Running past the last row gives an invalid index, which closeEditor turns into
        // EditPastLastRow.
        if (row >= rows) return {};
        const QModelIndex i = model()->index(row, col);
        if (model()->flags(i) & Qt::ItemIsEditable) return i;
    }
    return {};
}

void TSessionGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Only the grid that holds the editor moves on.
    if (!editor || !viewport()->isAncestorOf(editor)) return;
    if (hint != QAbstractItemDelegate::EditNextItem &&
        hint != QAbstractItemDelegate::EditPreviousItem) {
        // A persistent index stays valid through any model change that committing the editor
        // causes.
        const QPersistentModelIndex from = currentIndex();
        QTreeView::closeEditor(editor, hint);
        // Only NoHint counts as a commit; RevertModelCache and the submit hint close the editor
        // without EditCommitted.
        if (hint == QAbstractItemDelegate::NoHint && from.isValid()) emit EditCommitted(from);
        return;
    }
    const QModelIndex from = currentIndex();
    // Closing with NoHint keeps QTreeView from moving on by itself; the next cell is chosen below.
    QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    const QModelIndex next = NextEditableCell(from);
    if (next.isValid()) {
        setCurrentIndex(next);
        if (edit(next, QAbstractItemView::AllEditTriggers, nullptr)) emit EditorOpened();
    } else {
        emit EditPastLastRow();
    }
}

void TSessionGridView::mousePressEvent(QMouseEvent* e) {
    FMousePos = e->position().toPoint();
    const QModelIndex at = indexAt(FMousePos);
    // These checks apply only with FDayGridClicks set, an editor open and a left click on a cell.
    if (FDayGridClicks && Editing() && at.isValid() && e->button() == Qt::LeftButton) {
        const QModelIndex editing = currentIndex();
        // A click on the cell being edited changes nothing; on another column of the same row
        // it lets go of the edit; on another row the edit is committed as the focus leaves.
        if (at == editing) return;
        if (at.row() == editing.row()) CancelEdit();
    }
    QTreeView::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || !at.isValid()) return;
    // The editor opens once this click has been handled; any running edit is cancelled then.
    FClicked = at;
    emit CellClicked(at);
    QCoreApplication::postEvent(this, new TPostedMessage(FEditCellMessage, nullptr, this));
}

void TSessionGridView::mouseMoveEvent(QMouseEvent* e) {
    FMousePos = e->position().toPoint();
    QTreeView::mouseMoveEvent(e);
}

bool TSessionGridView::event(QEvent* e) {
    if (e->type() == static_cast<QEvent::Type>(FEditCellMessage)) {
        const QModelIndex row = FClicked;
        // FClicked is cleared at once, so a second posted message finds nothing to edit.
        FClicked = QPersistentModelIndex();
        if (!row.isValid() || !model()) return true;
        const QModelIndex under = indexAt(FMousePos);
        // The row is always the clicked one; the column is the one under the mouse now, or the
        // clicked cell's column when the pointer is over no cell.
        const int column = under.isValid() ? under.column() : row.column();
        // Column 0 opens no editor.
        if (column > 0) {
            CancelEdit();
            EditCell(model()->index(row.row(), column));
        }
        return true;
    }
    return QTreeView::event(e);
}

void TSessionGridView::resizeEvent(QResizeEvent* e) {
    QTreeView::resizeEvent(e);
    // The rows are refitted after every resize.
    FitRowHeights();
}

void TSessionGridView::FitRowHeights() {
    if (!model()) return;
    const int n = model()->rowCount();
    if (n <= 0) return;
    // The inner height is shared by n rows plus one row's share for the header: an inner height of
    // 300 and 9 rows give rows of lround(30) = 30 and a header of 300 - 270 - 3 = 27.
    const int height = this->height() - 2 * frameWidth();
    const int row = static_cast<int>(std::lround(double(height) / double(n + 1)));
    const int headerHeight = height - n * row - 3;
    // When rounding leaves no room, the header keeps its old height.
    if (headerHeight > 0) header()->setFixedHeight(headerHeight);
    // Row heights are not set here; the value goes out as the vqRowHeight property and through
    // RowHeightChanged.
    setProperty("vqRowHeight", row);
    emit RowHeightChanged(row);
}

}  // namespace velquin
