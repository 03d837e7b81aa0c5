/*
 * Holds the index, parent and flag bookkeeping of the program trees. Each index carries its node
 * pointer, and a node's Row and Parent give back its own index and its parent without any search.
 * index() lets the subclass's MakeChildren make a node's children before it hands one out, so
 * children appear only when a view reaches them. Database errors met while a view reads nodes are
 * posted for later, and drags and drops are limited to copying.
 */
#include "ProgramTreeModel.h"

#include "Strings.h"

namespace velquin {

TProgramTreeModel::~TProgramTreeModel() = default;

TProgramTreeNode* TProgramTreeModel::NodeOf(const QModelIndex& index) const {
    // An index of another model is refused, because its internal pointer is not a node of this
    // tree.
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<TProgramTreeNode*>(index.internalPointer());
}

QModelIndex TProgramTreeModel::IndexOf(const TProgramTreeNode* node) const {
    if (!node) return {};
    // IndexOf relies on Row matching the node's place in its parent's Children (or in FRoots).
    return createIndex(node->Row, 0, const_cast<TProgramTreeNode*>(node));
}

void TProgramTreeModel::ReportDatabaseErrorLater(const QString& text) const {
    auto* self = const_cast<TProgramTreeModel*>(this);
    // A queued call runs only after the current call into the model has returned, so the signal
    // never fires in the middle of a view's request.
    QMetaObject::invokeMethod(
        self, [self, text] { emit self->DatabaseError(text); }, Qt::QueuedConnection);
}

TNodeLevel TProgramTreeModel::Level(const QModelIndex& index) const {
    const TProgramTreeNode* n = NodeOf(index);
    // Invalid or foreign indexes count as program level.
    return n ? n->Level : TNodeLevel::Program;
}

QModelIndex TProgramTreeModel::ProgramIndex(const QModelIndex& index) const {
    const TProgramTreeNode* n = NodeOf(index);
    while (n && n->Parent) n = n->Parent;
    return IndexOf(n);
}

int TProgramTreeModel::DayOf(const QModelIndex& index) const {
    const TProgramTreeNode* n = NodeOf(index);
    if (!n) return 0;
    switch (n->Level) {
        case TNodeLevel::Program:
            return 1;
        case TNodeLevel::Day:
            // A day node keeps its own day number in Info.ProgInfo.DayCount; a slot reads its
            // parent day's number.
            return n->Info.ProgInfo.DayCount;
        case TNodeLevel::Session:
            return n->Parent ? n->Parent->Info.ProgInfo.DayCount : 0;
    }
    return 0;
}

QModelIndex TProgramTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // The tree has only column 0.
    if (row < 0 || column != 0) return {};
    if (!parent.isValid()) {
        if (row >= static_cast<int>(FRoots.size())) return {};
        return createIndex(row, 0, FRoots[static_cast<size_t>(row)].get());
    }
    TProgramTreeNode* p = NodeOf(parent);
    if (!p) return {};
    // Children are made here, so the first index() on a newly reached node already finds them;
    // MakeChildren leaves existing children alone.
    MakeChildren(p);
    if (row >= static_cast<int>(p->Children.size())) return {};
    return createIndex(row, 0, p->Children[static_cast<size_t>(row)].get());
}

QModelIndex TProgramTreeModel::parent(const QModelIndex& child) const {
    const TProgramTreeNode* n = NodeOf(child);
    if (!n || !n->Parent) return {};
    return IndexOf(n->Parent);
}

int TProgramTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TProgramTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return Str(S::CPColumnName);
    return {};
}

Qt::ItemFlags TProgramTreeModel::flags(const QModelIndex& index) const {
    const TProgramTreeNode* n = NodeOf(index);
    // The invisible root takes drops, so a drop on empty space below the last node is allowed.
    if (!n) return Qt::ItemIsDropEnabled;
    // Session slots cannot be selected; they still take drops that stand for their day.
    if (n->Level == TNodeLevel::Session) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// Drags copy: a tree never loses nodes because of a drag; every change goes through the
// database or the device and a refill.
Qt::DropActions TProgramTreeModel::supportedDropActions() const {
    return Qt::CopyAction;
}
Qt::DropActions TProgramTreeModel::supportedDragActions() const {
    return Qt::CopyAction;
}

}  // namespace velquin
