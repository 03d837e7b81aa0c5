#pragma once
// The device content tree: one node per program slot of the connected device (slot 0 is not
// shown), its used days, and the used sessions of a day plus the first free one. Built from
// the device link's tables when the program read has ended; node texts are made when first
// shown. A drag carries the dragged slots; drops of program lists go to the owner's handler.

#include <functional>
#include <memory>
#include <vector>

#include "ProgramListInfo.h"
#include "ProgramTreeModel.h"

namespace velquin {

class TDBDataModule;
class THID_VelquinController;
struct TProgramDragData;

class TDeviceContentModel final : public TProgramTreeModel {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-velquin-device-slots";
    enum Roles { SessionTypeRole = Qt::UserRole + 1, SlotRole = Qt::UserRole + 10 };

    TDeviceContentModel(TDBDataModule& db, QObject* parent = nullptr);
    ~TDeviceContentModel() override;

    /// Rebuilds the tree from the link's tables (no read of the device).
    void Fill(const THID_VelquinController* link);
    void Clear();
    bool IsEmpty() const { return FRoots.empty(); }

    const TClientProgramsListInfo* Info(const QModelIndex& index) const;
    /// The top-level node of a device slot.
    QModelIndex SlotIndex(int slot) const;

    std::function<bool(const TProgramDragData&, const QModelIndex& target)> DropHandler;
    /// Slots a drag of this tree carries.
    static std::vector<int> DraggedSlots(const QMimeData* mime);

    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    struct TNode;
    /// Every node of this tree is a TNode.
    TNode* NodeOf(const QModelIndex& index) const;
    void MakeChildren(TProgramTreeNode* node) const override;
    void Describe(TNode* node) const;
    QString NodeText(TNode* node) const;

    TDBDataModule& FDb;
    const THID_VelquinController* FLink = nullptr;
};

}  // namespace velquin
