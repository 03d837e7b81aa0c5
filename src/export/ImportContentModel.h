#pragma once
// The content tree of a database chosen for import: its SR templates by name, each with its
// days, whose four slots are read from that database when the day expands. Program nodes are
// dragged onto the working database's SR list in the program lists' own drag format.

#include "ProgramTreeModel.h"

#include <vector>

namespace velquin {

class TDBDataModule;
struct TTherapyRow;

class TImportContentModel final : public TProgramTreeModel {
    Q_OBJECT
public:
    explicit TImportContentModel(TDBDataModule& db, QObject* parent = nullptr);

    quint64 Identity() const { return reinterpret_cast<quintptr>(this); }
    /// Replaces all nodes by one program node per row, sorted by name without regard to case.
    void Fill(std::vector<TTherapyRow> rows);
    void Clear();
    int ProgramID(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData*, Qt::DropAction, int, int,
                         const QModelIndex&) const override {
        return false;
    }

private:
    void MakeChildren(TProgramTreeNode* node) const override;
    void LoadDaySlots(TProgramTreeNode* day);

    TDBDataModule& FDb;
};

}  // namespace velquin
