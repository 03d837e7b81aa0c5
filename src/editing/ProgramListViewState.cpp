#include "ProgramListViewState.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include "ProgramListModel.h"

namespace velquin {

namespace {
int ProgramOf(const TProgramListModel& model, const QModelIndex& index) {
    const TClientProgramsListInfo* info = index.isValid() ? model.Info(index) : nullptr;
    return info && !index.parent().isValid() ? info->ProgInfo.ProgID : -1;
}
}  // namespace

TProgramListViewState TProgramListViewState::Of(const QTreeView& view,
                                                const TProgramListModel& model) {
    TProgramListViewState state;
    if (const QItemSelectionModel* selection = view.selectionModel()) {
        for (const QModelIndex& index : selection->selectedRows())
            if (const int id = ProgramOf(model, index); id >= 0) state.Selected << id;
        state.Current = ProgramOf(model, selection->currentIndex());
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (view.isExpanded(index))
            if (const int id = ProgramOf(model, index); id >= 0) state.Expanded << id;
    }
    return state;
}

void TProgramListViewState::ApplyTo(QTreeView& view, const TProgramListModel& model) const {
    for (const int id : Expanded)
        if (const QModelIndex index = model.FindProgram(id); index.isValid()) view.expand(index);
    QItemSelectionModel* selection = view.selectionModel();
    if (!selection) return;
    if (const QModelIndex index = Current >= 0 ? model.FindProgram(Current) : QModelIndex();
        index.isValid())
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    for (const int id : Selected)
        if (const QModelIndex index = model.FindProgram(id); index.isValid())
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace velquin
