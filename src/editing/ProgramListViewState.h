#pragma once
// What a view of a program list shows (the selected programs, the current one, the expanded
// ones), taken before the list is read anew from the database and given back after, so that a
// reload after another program's commit keeps the user's place wherever the programs are
// still there.

#include <QList>

class QTreeView;

namespace velquin {

class TProgramListModel;

struct TProgramListViewState {
    QList<int> Selected;  ///< program IDs of selected program nodes
    QList<int> Expanded;  ///< program IDs of expanded program nodes
    int Current = -1;     ///< program ID of the current program node

    static TProgramListViewState Of(const QTreeView& view, const TProgramListModel& model);
    /// Selects, expands and makes current again what is still in the list.
    void ApplyTo(QTreeView& view, const TProgramListModel& model) const;
};

}  // namespace velquin
