#pragma once
// What a view of a program list shows (the selected nodes, the current one, the expanded
// ones), taken before the list is read anew from the database and given back after, so that a
// reload after another program's commit keeps the user's place wherever it is still there.

#include <QList>

class QModelIndex;
class QTreeView;

namespace velquin {

class TProgramListModel;

struct TProgramListViewState {
    /// A node by what it stands for: a program, one of its days or a slot of that day.
    struct TNode {
        int ProgID = -1;
        int Day = 0;   ///< 0 for the program's own node
        int Slot = 0;  ///< 0 for a program or day node
        bool operator==(const TNode&) const = default;
    };
    QList<TNode> Selected;
    QList<TNode> Expanded;  ///< programs first, then days
    TNode Current;          ///< ProgID -1 when there is none

    static TProgramListViewState Of(const QTreeView& view, const TProgramListModel& model);
    /// Selects, expands and makes current again what is still in the list.
    void ApplyTo(QTreeView& view, TProgramListModel& model) const;

    static TNode NodeOf(const TProgramListModel& model, const QModelIndex& index);
    /// The node's index now; invalid when the list no longer holds it.
    static QModelIndex IndexOf(TProgramListModel& model, const TNode& node);
};

}  // namespace velquin
