/*
 * Presents a source database as a lazy tree of program, day and session-slot nodes. Fill creates
 * the program roots. MakeChildren builds a program's day nodes once, from its day count. fetchMore
 * reads a day's slots from the database on expansion. ChildrenMade is the shared flag that tells
 * MakeChildren, hasChildren, canFetchMore and fetchMore whether a node's children exist yet.
 * mimeData hands dragged program and day nodes to the program lists' drag format.
 */
#include "ImportContentModel.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <algorithm>
#include <set>

#include "DBData.h"
#include "Data_def.h"
#include "ProgramListModel.h"
#include "Strings.h"

namespace velquin {

// A source with a corrupt day count must not make the tree build millions of nodes.
static constexpr int kMaxDayNodes = 100;

TImportContentModel::TImportContentModel(TDBDataModule& db, QObject* parent)
    : TProgramTreeModel(parent), FDb(db) {}

// stable_sort keeps the incoming order of names that differ only in case. Each root's Row is its
// position after sorting. The day count is clamped: -5 becomes 0 (no days) and 5000 becomes 100.
void TImportContentModel::Fill(std::vector<TTherapyRow> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const TTherapyRow& a, const TTherapyRow& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    beginResetModel();
    FRoots.clear();
    for (const TTherapyRow& r : rows) {
        auto node = std::make_unique<TProgramTreeNode>();
        node->Info.ProgInfo.ProgID = r.ID;
        node->Info.ProgInfo.ProgName = r.Name;
        node->Info.ProgInfo.DayCount = std::clamp(r.DayCount, 0, kMaxDayNodes);
        node->Info.ProgInfo.Template = true;
        node->Row = static_cast<int>(FRoots.size());
        FRoots.push_back(std::move(node));
    }
    endResetModel();
}

void TImportContentModel::Clear() {
    beginResetModel();
    FRoots.clear();
    endResetModel();
}

// Every level carries the program's ProgInfo, so a day or slot index gives its program's ID too;
// -1 when the index has no node.
int TImportContentModel::ProgramID(const QModelIndex& index) const {
    const TProgramTreeNode* n = NodeOf(index);
    return n ? n->Info.ProgInfo.ProgID : -1;
}

// Acts only on a program node, and only once. Each day copies the program's info and reuses
// DayCount as its day number (d + 1). There is no insert notification here, because rowCount
// already reports the program's DayCount before these nodes exist.
void TImportContentModel::MakeChildren(TProgramTreeNode* program) const {
    if (program->Level != TNodeLevel::Program || program->ChildrenMade) return;
    program->ChildrenMade = true;
    for (int d = 0; d < program->Info.ProgInfo.DayCount; ++d) {
        auto day = std::make_unique<TProgramTreeNode>();
        day->Info.ProgInfo = program->Info.ProgInfo;
        day->Info.ProgInfo.DayCount = d + 1;
        day->Level = TNodeLevel::Day;
        day->Parent = program;
        day->Row = d;
        program->Children.push_back(std::move(day));
    }
}

void TImportContentModel::LoadDaySlots(TProgramTreeNode* day) {
    // Read first: an error leaves the day as it was.
    const auto rows = FDb.ImportSessions4Prog(day->Info.ProgInfo.ProgID, day->Info.ProgInfo.DayCount);
    // This is set before the insert so that canFetchMore turns false for this day; it is reached
    // only after the read succeeded.
    day->ChildrenMade = true;
    // Four slots, fewer when the day has fewer rows.
    const int count = std::min<int>(MAX_DAY_SESSIONS, static_cast<int>(rows.size()));
    // No rows means no slots, and hasChildren then reports the day as childless.
    if (count == 0) return;
    const QModelIndex dayIndex = IndexOf(day);
    // This notification is needed because rowCount for a day counts its Children.
    beginInsertRows(dayIndex, 0, count - 1);
    for (int i = 0; i < count; ++i) {
        auto slot = std::make_unique<TProgramTreeNode>();
        slot->Info.ProgInfo = day->Info.ProgInfo;
        slot->Info.ProgInfo.DayCount = i + 1;
        slot->Info.ProgInfo.ProgName.clear();
        slot->Info.ProgInfo.SessionType = ST_NONE;
        // Slot i takes the first row whose SessionNr is i + 1. A slot with no such row stays
        // nameless with ST_NONE. Its DayCount is reused as the slot number.
        for (const TSessionRow& r : rows) {
            if (r.SessionNr != i + 1) continue;
            slot->Info.ProgInfo.ProgName = r.Sourcepath;
            slot->Info.ProgInfo.SessionType =
                SlotSessionType(!r.Sourcepath.trimmed().isEmpty(), r.MicFlag);
            break;
        }
        slot->Level = TNodeLevel::Session;
        slot->Parent = day;
        slot->Row = i;
        // Slots never fetch, so they are marked as complete.
        slot->ChildrenMade = true;
        day->Children.push_back(std::move(slot));
    }
    endInsertRows();
}

int TImportContentModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(FRoots.size());
    if (parent.column() != 0) return 0;
    const TProgramTreeNode* n = NodeOf(parent);
    if (!n) return 0;
    // Program rows come from the clamped DayCount, not from Children. A day reports 0 until its
    // slots are fetched.
    if (n->Level == TNodeLevel::Program) return n->Info.ProgInfo.DayCount;
    return static_cast<int>(n->Children.size());
}

bool TImportContentModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !FRoots.empty();
    const TProgramTreeNode* n = NodeOf(parent);
    if (!n || parent.column() != 0) return false;
    switch (n->Level) {
        case TNodeLevel::Program:
            return n->Info.ProgInfo.DayCount > 0;
        case TNodeLevel::Day:
            // An unfetched day claims children so the view shows an expander and calls fetchMore
            // when it opens.
            return !n->ChildrenMade || !n->Children.empty();
        case TNodeLevel::Session:
            return false;
    }
    return false;
}

bool TImportContentModel::canFetchMore(const QModelIndex& parent) const {
    const TProgramTreeNode* n = NodeOf(parent);
    return n && n->Level == TNodeLevel::Day && !n->ChildrenMade;
}

void TImportContentModel::fetchMore(const QModelIndex& parent) {
    TProgramTreeNode* n = NodeOf(parent);
    if (!n || n->Level != TNodeLevel::Day || n->ChildrenMade) return;
    // LoadDaySlots reads before touching the node, so on a database error the day simply ends up
    // empty. Marking it done stops it from retrying on each expansion.
    try {
        LoadDaySlots(n);
    } catch (const TDbError& e) {
        n->ChildrenMade = true;
        ReportDatabaseErrorLater(e.Text());
    }
}

QVariant TImportContentModel::data(const QModelIndex& index, int role) const {
    const TProgramTreeNode* n = NodeOf(index);
    if (!n) return {};
    const TProgramListInfo& p = n->Info.ProgInfo;
    // Only slots have a session type; program and day nodes answer ST_NONE.
    if (role == TProgramListModel::SessionTypeRole)
        return n->Level == TNodeLevel::Session ? p.SessionType : ST_NONE;
    if (role == TProgramListModel::LevelRole) return static_cast<int>(n->Level);
    if (role == TProgramListModel::ProgIDRole) return p.ProgID;
    if (role != Qt::DisplayRole) return {};
    switch (n->Level) {
        case TNodeLevel::Program:
            return p.ProgName;
        case TNodeLevel::Day:
            return StrF(S::CPDayNodeFmt, {static_cast<long long>(p.DayCount)});
        case TNodeLevel::Session:
            if (!p.ProgName.trimmed().isEmpty()) return SourceDisplayName(p.ProgName);
            // A blank source shows as an empty slot unless the slot is microphone-only.
            return p.SessionType != ST_MIC_ONLY ? Str(S::CPSlotEmpty) : Str(S::CPSlotMicOnly);
    }
    return {};
}

Qt::ItemFlags TImportContentModel::flags(const QModelIndex& index) const {
    const TProgramTreeNode* n = NodeOf(index);
    // Slots are inert, so only program and day nodes can be selected and dragged.
    if (!n || n->Level == TNodeLevel::Session) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TImportContentModel::mimeTypes() const {
    // This is the same single type as the program lists use, so their drop targets accept drags
    // from this tree.
    return {QString::fromLatin1(TProgramListModel::kMimeType)};
}

QMimeData* TImportContentModel::mimeData(const QModelIndexList& indexes) const {
    // The program lists' drag format (TProgramListModel::DragData reads it), SR kind, this
    // model as the source; nodes in selection order.
    std::vector<const TProgramTreeNode*> nodes;
    // If the same node is listed more than once, it is encoded only once, in the order it was
    // first seen.
    std::set<const TProgramTreeNode*> seen;
    for (const QModelIndex& i : indexes) {
        const TProgramTreeNode* n = NodeOf(i);
        if (n && seen.insert(n).second) nodes.push_back(n);
    }
    return TProgramListModel::EncodeNodes(Identity(), TProgramListKind::SR, nodes, true);
}

}  // namespace velquin
