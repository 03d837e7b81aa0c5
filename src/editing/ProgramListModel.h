#pragma once
// The program list tree of every program list (SR, CUSTOM, ER templates and a client's
// programs): program nodes from one fill, day nodes made when first asked for, session slots
// read from the database when their day expands. Nothing else is loaded, so a list of
// thousands of programs costs one query.
//
// The same tree shows the SR templates of a source database a practice imports from: given
// that connection, it lists them by name and reads their slots from the source.
//
// Drags carry the dragged nodes as data (program ID, day, session, template flag) in the
// model's own MIME type; where a drop goes and what it does is decided by the handler the
// owner installs.

#include <QIcon>
#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ProgramListInfo.h"
#include "ProgramTreeModel.h"

namespace velquin {

class TDBDataModule;
class TDataDef;
struct TTherapyRow;

/// The connection a program list reads its slots through: the working database, or the
/// source database of an import (TDBDataModule::ConnectImportDB).
enum class TProgramListConnection { Working, Import };

/// Picture of a slot's session type (microphone only, source only, both); null for none.
QIcon ProgramStatusIcon(int sessionType);

class TProgramListModel final : public TProgramTreeModel {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-velquin-program-nodes";
    enum Roles { SessionTypeRole = Qt::UserRole + 1, LevelRole, ProgIDRole };

    TProgramListModel(TProgramListKind kind, TDBDataModule& db, const TDataDef& dataDef,
                      QObject* parent = nullptr,
                      TProgramListConnection connection = TProgramListConnection::Working);
    ~TProgramListModel() override;

    TProgramListKind Kind() const { return FKind; }
    quint64 Identity() const { return reinterpret_cast<quintptr>(this); }

    /// Replaces all nodes by one program node per row, sorted as the kind requires.
    void Fill(std::vector<TTherapyRow> rows);
    void Clear();
    int ProgramCount() const { return static_cast<int>(FRoots.size()); }

    /// Slots show the whole Sourcepath instead of its display name.
    void SetFullSourceText(bool value) { FFullSourceText = value; }
    /// A day gets as many slots as it has rows instead of always four.
    void SetCountSlots(bool value) { FCountSlots = value; }

    const TClientProgramsListInfo* Info(const QModelIndex& index) const;
    QModelIndex FindProgram(int progID) const;
    /// A session slot of the given program, day and session number, only among days whose
    /// slots were read (expanded parts).
    QModelIndex FindSessionNode(int progID, int day, int session) const;
    /// Program IDs in tree order.
    QList<int> ProgramIDs() const;

    /// Reads the slots of a day node (again) from the database.
    void LoadDaySlots(const QModelIndex& day);
    void SetSessionType(const QModelIndex& slot, int sessionType);
    /// Moves the program nodes of `ids` just before the program `beforeID`, in their tree
    /// order (SR reordering).
    void MoveProgramsBefore(const QList<int>& ids, int beforeID);

    /// Decides whether drags may be dropped here and carries them out; `below` is set when
    /// the drop went between two nodes just below `target`.
    std::function<bool(const TProgramDragData&, const QModelIndex& target)> CanDropHandler;
    std::function<bool(const TProgramDragData&, const QModelIndex& target, bool below)> DropHandler;

    static std::optional<TProgramDragData> DragData(const QMimeData* mime);
    /// Writes what DragData reads for `nodes` of a program tree (each with its program node
    /// above it); `templateFlag` replaces the nodes' own template flag when given.
    static QMimeData* EncodeNodes(quint64 source, TProgramListKind kind,
                                  const std::vector<const TProgramTreeNode*>& nodes,
                                  std::optional<bool> templateFlag = std::nullopt);
    QMimeData* MimeFor(const QModelIndexList& indexes) const;

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    using TNode = TProgramTreeNode;
    /// Makes the day nodes of a program; the slots of a day are read when it expands.
    void MakeChildren(TNode* node) const override;
    QString NodeText(const TNode* node) const;
    std::pair<QModelIndex, bool> DropTarget(int row, const QModelIndex& parent) const;

    TProgramListKind FKind;
    TProgramListConnection FConnection;
    TDBDataModule& FDb;
    const TDataDef& FDataDef;
    bool FFullSourceText = false;
    bool FCountSlots = false;
};

}  // namespace velquin
