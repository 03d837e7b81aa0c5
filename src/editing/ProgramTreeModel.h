#pragma once
// What the three-level program trees share (the program lists and the device content tree):
// node records that know their parent and row, children made when a view first asks for
// them, and the index, parent and level bookkeeping of the model. A subclass fills the top
// level, makes the children of a node and says how many a node has.

#include <QAbstractItemModel>
#include <memory>
#include <vector>

#include "ProgramListInfo.h"

namespace velquin {

/// One node of a program tree: a program (or device slot), a day, or a session slot.
struct TProgramTreeNode {
    virtual ~TProgramTreeNode() = default;
    TClientProgramsListInfo Info;
    TNodeLevel Level = TNodeLevel::Program;
    TProgramTreeNode* Parent = nullptr;
    int Row = 0;
    std::vector<std::unique_ptr<TProgramTreeNode>> Children;
    /// Its children exist (for the days of a program list: their slots were read).
    bool ChildrenMade = false;
};

class TProgramTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;
    ~TProgramTreeModel() override;

    TNodeLevel Level(const QModelIndex& index) const;
    /// The program node of any node (itself for a program node).
    QModelIndex ProgramIndex(const QModelIndex& index) const;
    /// Day number a node stands for: 1 for a program, its number for a day, its day's for a
    /// session slot.
    int DayOf(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

signals:
    /// Reading what a node shows failed while a view asked for it (reported after the fact).
    void DatabaseError(const QString& text);

protected:
    TProgramTreeNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TProgramTreeNode* node) const;
    /// Makes the children of `node` that index() hands out, unless they exist already.
    virtual void MakeChildren(TProgramTreeNode* node) const = 0;
    /// Raises DatabaseError once the view's own event handling has returned: the view asks
    /// for nodes from inside it.
    void ReportDatabaseErrorLater(const QString& text) const;

    std::vector<std::unique_ptr<TProgramTreeNode>> FRoots;
};

}  // namespace velquin
