/*
 * Records a program list view's selected, current and expanded nodes as program ID, day number and
 * slot number, and finds them again by those numbers after the model has been refilled. Of reads
 * the view through NodeOf. ApplyTo goes back through IndexOf, which reads a day's slots through
 * fetchMore before it looks a slot up. Days are stored after all programs, so ApplyTo expands
 * every program before any day.
 */
#include "ProgramListViewState.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include "ProgramListModel.h"

namespace velquin {

TProgramListViewState::TNode TProgramListViewState::NodeOf(const TProgramListModel& model,
                                                           const QModelIndex& index) {
    // An invalid index, such as no current index, gives the default node with ProgID -1, which Of
    // leaves out of the selection.
    if (!index.isValid()) return {};
    // The program, day and slot above and at the node, from the top down.
    QList<QModelIndex> path;
    // Prepending while climbing puts the program at path[0], the day at path[1] and the slot at
    // path[2].
    for (QModelIndex i = index; i.isValid(); i = i.parent()) path.prepend(i);
    const TClientProgramsListInfo* program = model.Info(path.front());
    // A top node without program info, or a path deeper than three levels, gives the empty node.
    if (!program || path.size() > 3) return {};
    TNode node;
    node.ProgID = program->ProgInfo.ProgID;
    // Rows count from 0 and day and slot numbers from 1, so the third day row (row 2) is stored as
    // Day 3.
    if (path.size() > 1) node.Day = path[1].row() + 1;
    if (path.size() > 2) node.Slot = path[2].row() + 1;
    return node;
}

QModelIndex TProgramListViewState::IndexOf(TProgramListModel& model, const TNode& node) {
    // A negative ProgID, as in an empty Current, finds nothing.
    const QModelIndex program = node.ProgID >= 0 ? model.FindProgram(node.ProgID) : QModelIndex();
    if (!program.isValid() || node.Day == 0) return program;
    // A day number past the program's current day count gives an invalid index.
    if (node.Day > model.rowCount(program)) return {};
    const QModelIndex day = model.index(node.Day - 1, 0, program);
    if (node.Slot == 0) return day;
    // A day's slots are read when it is opened.
    if (model.canFetchMore(day)) model.fetchMore(day);
    return node.Slot <= model.rowCount(day) ? model.index(node.Slot - 1, 0, day) : QModelIndex();
}

TProgramListViewState TProgramListViewState::Of(const QTreeView& view,
                                                const TProgramListModel& model) {
    TProgramListViewState state;
    // Without a selection model, only the expanded nodes are recorded.
    if (const QItemSelectionModel* selection = view.selectionModel()) {
        for (const QModelIndex& index : selection->selectedRows())
            if (const TNode node = NodeOf(model, index); node.ProgID >= 0) state.Selected << node;
        state.Current = NodeOf(model, selection->currentIndex());
    }
    QList<TNode> days;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex program = model.index(row, 0);
        // Days of a collapsed program are not recorded, even when the view still marks them as
        // expanded.
        if (!view.isExpanded(program)) continue;
        state.Expanded << NodeOf(model, program);
        for (int d = 0; d < model.rowCount(program); ++d)
            if (const QModelIndex day = model.index(d, 0, program); view.isExpanded(day))
                days << NodeOf(model, day);
    }
    state.Expanded << days;
    return state;
}

void TProgramListViewState::ApplyTo(QTreeView& view, TProgramListModel& model) const {
    for (const TNode& node : Expanded)
        if (const QModelIndex index = IndexOf(model, node); index.isValid()) view.expand(index);
    QItemSelectionModel* selection = view.selectionModel();
    if (!selection) return;
    if (const QModelIndex index = IndexOf(model, Current); index.isValid())
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    for (const TNode& node : Selected)
        if (const QModelIndex index = IndexOf(model, node); index.isValid())
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace velquin
