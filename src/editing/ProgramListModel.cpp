/*
 * Holds a list's programs as a three-level tree of owned nodes, where each node's Row is its
 * position under its parent and ChildrenMade marks its children as built. Fill replaces the roots;
 * day nodes are built from the program's day count, and a day's slots are read from the database
 * only when the view calls fetchMore. Drags are written by EncodeNodes and read back by DragData
 * in one byte layout. Drops go through DropTarget and are decided by the CanDropHandler and
 * DropHandler callbacks the owner sets; without both, nothing is dropped.
 */
#include "ProgramListModel.h"

#include <QApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QStyle>
#include <algorithm>
#include <set>

#include "DBData.h"
#include "Data_def.h"
#include "PMData_u.h"
#include "Pictures.h"
#include "ProgramOrder.h"
#include "Strings.h"

namespace velquin {

// A corrupt day count must not make the tree build millions of nodes.
static constexpr int kMaxDayNodes = 100;

// ST_NONE and any unknown session type get an empty icon.
QIcon ProgramStatusIcon(int sessionType) {
    switch (sessionType) {
        case ST_MIC_ONLY:
            return Picture(TPicture::MicOnly);
        case ST_SOURCE_ONLY:
            return Picture(TPicture::SourceOnly);
        case ST_SOURCE_MIC:
            return Picture(TPicture::SourceAndMic);
        default:
            return {};
    }
}

TProgramListModel::TProgramListModel(TProgramListKind kind, TDBDataModule& db,
                                     const TDataDef& dataDef, QObject* parent,
                                     TProgramListConnection connection)
    : TProgramTreeModel(parent), FKind(kind), FConnection(connection), FDb(db), FDataDef(dataDef) {}

TProgramListModel::~TProgramListModel() = default;

// Rows are taken by value and sorted in place before the reset. A list on the Import connection is
// sorted by the CUSTOM rule whatever its kind, and all its rows count as templates. A Client list
// keeps the row order it was given. The reset drops every node built before, including loaded
// slots.
void TProgramListModel::Fill(std::vector<TTherapyRow> rows) {
    const bool source = FConnection == TProgramListConnection::Import;
    // The lists show their programs in the order the command line lists them too; a source's
    // templates have no order of ours and stand by name.
    switch (source ? TProgramListKind::CUSTOM : FKind) {
        case TProgramListKind::SR:
            SortTemplateList(rows, TProgramKind::SR, FDataDef);
            break;
        case TProgramListKind::CUSTOM:
            SortTemplateList(rows, TProgramKind::CUSTOM, FDataDef);
            break;
        case TProgramListKind::ER:
            SortTemplateList(rows, TProgramKind::ER, FDataDef);
            break;
        case TProgramListKind::Client:
            break;
    }
    beginResetModel();
    FRoots.clear();
    FRoots.reserve(rows.size());
    for (const TTherapyRow& r : rows) {
        auto node = std::make_unique<TNode>();
        node->Info.ProgInfo.ProgID = r.ID;
        node->Info.ProgInfo.ProgName = r.Name;
        node->Info.ProgInfo.DayCount = r.DayCount;
        node->Info.ProgInfo.Template = source || r.Template;
        node->Info.ProgInfo.SessionType = ST_NONE;
        node->Info.ProgInfo.AutoPlay = r.AutoPlay;
        node->Info.ProgInfo.RandomPlay = r.AllowReplay;
        node->Info.ProgAlias = r.AliasTherapyName;
        node->Info.Status = r.Status;
        node->Row = static_cast<int>(FRoots.size());
        FRoots.push_back(std::move(node));
    }
    endResetModel();
}

void TProgramListModel::Clear() {
    beginResetModel();
    FRoots.clear();
    endResetModel();
}

// Runs once per program node. Day nodes copy the program's info and reuse DayCount as the day
// number, so a 3-day program gets days 1, 2 and 3. A count of -2 gives no days, and 250 gives 100.
void TProgramListModel::MakeChildren(TNode* program) const {
    if (program->Level != TNodeLevel::Program || program->ChildrenMade) return;
    program->ChildrenMade = true;
    const int days = std::clamp(program->Info.ProgInfo.DayCount, 0, kMaxDayNodes);
    program->Children.reserve(static_cast<size_t>(days));
    for (int d = 0; d < days; ++d) {
        auto day = std::make_unique<TNode>();
        day->Info.ProgInfo = program->Info.ProgInfo;
        day->Info.ProgInfo.DayCount = d + 1;
        day->Info.ProgInfo.SessionType = ST_NONE;
        day->Info.ProgIdx = program->Info.ProgIdx;
        day->Level = TNodeLevel::Day;
        day->Parent = program;
        day->Row = d;
        program->Children.push_back(std::move(day));
    }
}

// The pointer stays valid only until the next Fill, Clear or MoveProgramsBefore, because each of
// these replaces the node objects.
const TClientProgramsListInfo* TProgramListModel::Info(const QModelIndex& index) const {
    const TNode* n = NodeOf(index);
    return n ? &n->Info : nullptr;
}

// Linear search: with duplicate IDs the first root wins, and an absent ID gives an invalid index.
QModelIndex TProgramListModel::FindProgram(int progID) const {
    for (const auto& r : FRoots)
        if (r->Info.ProgInfo.ProgID == progID) return IndexOf(r.get());
    return {};
}

// Finds only slots that are already loaded and loads nothing. DayCount holds the day number on day
// nodes and the session number on slot nodes.
QModelIndex TProgramListModel::FindSessionNode(int progID, int day, int session) const {
    for (const auto& r : FRoots) {
        if (r->Info.ProgInfo.ProgID != progID || !r->ChildrenMade) continue;
        for (const auto& d : r->Children) {
            if (d->Info.ProgInfo.DayCount != day || !d->ChildrenMade) continue;
            for (const auto& s : d->Children)
                if (s->Info.ProgInfo.DayCount == session) return IndexOf(s.get());
        }
    }
    return {};
}

QList<int> TProgramListModel::ProgramIDs() const {
    QList<int> ids;
    ids.reserve(static_cast<qsizetype>(FRoots.size()));
    for (const auto& r : FRoots) ids.append(r->Info.ProgInfo.ProgID);
    return ids;
}

void TProgramListModel::LoadDaySlots(const QModelIndex& dayIndex) {
    TNode* day = NodeOf(dayIndex);
    if (!day || day->Level != TNodeLevel::Day) return;
    // Read first: a database error leaves the node as it was.
    const bool source = FConnection == TProgramListConnection::Import;
    // Both reads happen before any node changes, so an exception thrown here leaves the day as it
    // was.
    const std::vector<TSessionRow> rows =
        source ? FDb.ImportSessions4Prog(day->Info.ProgInfo.ProgID, day->Info.ProgInfo.DayCount)
               : FDb.Sessions4Prog(day->Info.ProgInfo.ProgID, day->Info.ProgInfo.DayCount);
    // A source's day shows the slots it has, four at the most.
    const int count = source ? static_cast<int>(std::min<size_t>(rows.size(), MAX_DAY_SESSIONS))
                      : FCountSlots ? static_cast<int>(std::min<size_t>(rows.size(), 99))
                                    : MAX_DAY_SESSIONS;
    // Slot numbers are 1-based. The first row with a matching SessionNr wins. A Sourcepath of only
    // whitespace counts as no source, so a slot with the microphone flag alone becomes
    // ST_MIC_ONLY.
    auto slotInfo = [&](int session) {
        TClientProgramsListInfo info;
        info.ProgInfo = day->Info.ProgInfo;
        info.ProgInfo.DayCount = session;
        info.ProgInfo.ProgName.clear();
        info.ProgInfo.SessionType = ST_NONE;
        info.ProgAlias = day->Info.ProgAlias;
        info.Status = day->Info.Status;
        info.ProgIdx = day->Info.ProgIdx;
        for (const TSessionRow& r : rows) {
            if (r.SessionNr != session) continue;
            info.ProgInfo.ProgName = r.Sourcepath;
            info.ProgInfo.SessionType =
                SlotSessionType(!r.Sourcepath.trimmed().isEmpty(), r.MicFlag);
            break;
        }
        return info;
    };
    // When the slot count is unchanged, the nodes are updated in place and only dataChanged is
    // emitted, which keeps the view's state for those rows. Any other count removes every slot and
    // inserts the new ones.
    if (day->ChildrenMade && static_cast<int>(day->Children.size()) == count) {
        for (int i = 0; i < count; ++i)
            day->Children[static_cast<size_t>(i)]->Info = slotInfo(i + 1);
        if (count > 0) emit dataChanged(index(0, 0, dayIndex), index(count - 1, 0, dayIndex));
        return;
    }
    if (!day->Children.empty()) {
        beginRemoveRows(dayIndex, 0, static_cast<int>(day->Children.size()) - 1);
        day->Children.clear();
        endRemoveRows();
    }
    // The day is marked as loaded before the empty case returns, so canFetchMore stops asking and
    // hasChildren reports no expander for a day without slots.
    day->ChildrenMade = true;
    if (count == 0) return;
    beginInsertRows(dayIndex, 0, count - 1);
    for (int i = 0; i < count; ++i) {
        auto slot = std::make_unique<TNode>();
        slot->Info = slotInfo(i + 1);
        slot->Level = TNodeLevel::Session;
        slot->Parent = day;
        slot->Row = i;
        slot->ChildrenMade = true;
        day->Children.push_back(std::move(slot));
    }
    endInsertRows();
}

// Only slot nodes take a session type; other indexes are ignored.
void TProgramListModel::SetSessionType(const QModelIndex& slot, int sessionType) {
    TNode* n = NodeOf(slot);
    if (!n || n->Level != TNodeLevel::Session) return;
    n->Info.ProgInfo.SessionType = sessionType;
    emit dataChanged(slot, slot);
}

// The moved programs keep their relative order. If beforeID is not in the list, they go to the
// end. For example, roots 1,2,3,4 with ids {4,2} before 1 give 2,4,1,3. Asking to move before one
// of the moved IDs does nothing.
void TProgramListModel::MoveProgramsBefore(const QList<int>& ids, int beforeID) {
    if (ids.contains(beforeID)) return;
    std::vector<std::unique_ptr<TNode>> moved, rest;
    for (auto& r : FRoots)
        (ids.contains(r->Info.ProgInfo.ProgID) ? moved : rest).push_back(std::move(r));
    auto at = std::find_if(rest.begin(), rest.end(),
                           [&](const auto& r) { return r->Info.ProgInfo.ProgID == beforeID; });
    beginResetModel();
    const auto pos = at - rest.begin();
    rest.insert(rest.begin() + pos, std::make_move_iterator(moved.begin()),
                std::make_move_iterator(moved.end()));
    FRoots = std::move(rest);
    // Row must match the vector position again after the reorder.
    for (size_t i = 0; i < FRoots.size(); ++i) FRoots[i]->Row = static_cast<int>(i);
    endResetModel();
}

// ------------------------------------------------------------------- QAbstractItemModel

int TProgramListModel::rowCount(const QModelIndex& parent) const {
    // A program's row count comes from its day count, clamped like MakeChildren, without building
    // the children. Days and slots report only the children already built, so an unloaded day has
    // 0 rows until fetchMore.
    if (!parent.isValid()) return static_cast<int>(FRoots.size());
    if (parent.column() != 0) return 0;
    const TNode* n = NodeOf(parent);
    if (!n) return 0;
    if (n->Level == TNodeLevel::Program)
        return std::clamp(n->Info.ProgInfo.DayCount, 0, kMaxDayNodes);
    return static_cast<int>(n->Children.size());
}

// A day claims children until it is loaded, so the view shows an expander and calls fetchMore.
// After that, only days with slots report children.
bool TProgramListModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !FRoots.empty();
    const TNode* n = NodeOf(parent);
    if (!n || parent.column() != 0) return false;
    switch (n->Level) {
        case TNodeLevel::Program:
            return n->Info.ProgInfo.DayCount > 0;
        case TNodeLevel::Day:
            return !n->ChildrenMade || !n->Children.empty();
        case TNodeLevel::Session:
            return false;
    }
    return false;
}

bool TProgramListModel::canFetchMore(const QModelIndex& parent) const {
    const TNode* n = NodeOf(parent);
    return n && n->Level == TNodeLevel::Day && !n->ChildrenMade;
}

// On a database error the day is still marked as loaded, so the view does not retry the failing
// read on every paint. The message is reported later, outside the view's event handling.
void TProgramListModel::fetchMore(const QModelIndex& parent) {
    try {
        LoadDaySlots(parent);
    } catch (const TDbError& e) {
        // The view asks from inside its own event handling: the error is reported after.
        TNode* n = NodeOf(parent);
        if (n) n->ChildrenMade = true;
        ReportDatabaseErrorLater(e.Text());
    }
}

// Client programs are numbered from Row + 1 through the format string. A slot with a source shows
// its full path or its display name, depending on FFullSourceText. An empty slot shows the
// mic-only text only for ST_MIC_ONLY.
QString TProgramListModel::NodeText(const TNode* n) const {
    const TProgramListInfo& p = n->Info.ProgInfo;
    switch (n->Level) {
        case TNodeLevel::Program:
            if (FKind == TProgramListKind::Client)
                return QString::asprintf(Str(S::CPClientProgNodeFmt).toUtf8().constData(),
                                         n->Row + 1, p.ProgName.toUtf8().constData());
            return p.ProgName;
        case TNodeLevel::Day:
            return StrF(S::CPDayNodeFmt, {static_cast<long long>(p.DayCount)});
        case TNodeLevel::Session:
            if (!p.ProgName.trimmed().isEmpty())
                return FFullSourceText ? p.ProgName : SourceDisplayName(p.ProgName);
            return p.SessionType != ST_MIC_ONLY ? Str(S::CPSlotEmpty) : Str(S::CPSlotMicOnly);
    }
    return {};
}

QVariant TProgramListModel::data(const QModelIndex& index, int role) const {
    const TNode* n = NodeOf(index);
    if (!n) return {};
    switch (role) {
        case Qt::DisplayRole:
            return NodeText(n);
        case Qt::ToolTipRole:
            // Only program nodes that have an alias get a tooltip.
            return n->Level == TNodeLevel::Program && !n->Info.ProgAlias.isEmpty()
                       ? QVariant(n->Info.ProgAlias)
                       : QVariant();
        case SessionTypeRole:
            return n->Level == TNodeLevel::Session ? n->Info.ProgInfo.SessionType : ST_NONE;
        case LevelRole:
            return static_cast<int>(n->Level);
        case ProgIDRole:
            return n->Info.ProgInfo.ProgID;
        default:
            return {};
    }
}

QStringList TProgramListModel::mimeTypes() const {
    return {QString::fromLatin1(kMimeType)};
}

// The index list can name one node once per column. The set keeps each node once, in the order it
// was first seen.
QMimeData* TProgramListModel::MimeFor(const QModelIndexList& indexes) const {
    std::vector<const TNode*> nodes;
    std::set<const TNode*> seen;
    for (const QModelIndex& i : indexes) {
        const TNode* n = NodeOf(i);
        if (n && seen.insert(n).second) nodes.push_back(n);
    }
    return EncodeNodes(Identity(), FKind, nodes);
}

// Layout: the source identity, the kind and the node count, then for each node its level, ID, day,
// session, template flag (templateFlag overrides the node's own flag), and the root's day count
// and name. DragData reads fields in exactly this order and with these types, so changing one side
// means changing the other.
QMimeData* TProgramListModel::EncodeNodes(quint64 source, TProgramListKind kind,
                                          const std::vector<const TProgramTreeNode*>& nodes,
                                          std::optional<bool> templateFlag) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint64(source) << qint32(static_cast<int>(kind)) << qint32(nodes.size());
    for (const TNode* n : nodes) {
        const TNode* prog = n;
        while (prog->Parent) prog = prog->Parent;
        const int day = n->Level == TNodeLevel::Day       ? n->Info.ProgInfo.DayCount
                        : n->Level == TNodeLevel::Session ? n->Parent->Info.ProgInfo.DayCount
                                                          : 0;
        const int session = n->Level == TNodeLevel::Session ? n->Info.ProgInfo.DayCount : 0;
        out << qint32(static_cast<int>(n->Level)) << qint32(n->Info.ProgInfo.ProgID) << qint32(day)
            << qint32(session) << templateFlag.value_or(n->Info.ProgInfo.Template)
            << qint32(prog->Info.ProgInfo.DayCount) << prog->Info.ProgInfo.ProgName;
    }
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeType), bytes);
    return mime;
}

QMimeData* TProgramListModel::mimeData(const QModelIndexList& indexes) const {
    return MimeFor(indexes);
}

// The whole drag is refused on any stream error, a kind outside 0..3 (the four TProgramListKind
// values), more than 100000 nodes, or a level outside 0..2.
std::optional<TProgramDragData> TProgramListModel::DragData(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(QString::fromLatin1(kMimeType))) return std::nullopt;
    const QByteArray bytes = mime->data(QString::fromLatin1(kMimeType));
    QDataStream in(bytes);
    TProgramDragData d;
    qint32 kind = 0, count = 0;
    in >> d.Source >> kind >> count;
    if (in.status() != QDataStream::Ok || kind < 0 || kind > 3 || count < 0 || count > 100000)
        return std::nullopt;
    d.SourceKind = static_cast<TProgramListKind>(kind);
    for (qint32 i = 0; i < count; ++i) {
        qint32 level = 0, id = 0, day = 0, session = 0, dayCount = 0;
        bool templ = false;
        QString name;
        in >> level >> id >> day >> session >> templ >> dayCount >> name;
        if (in.status() != QDataStream::Ok || level < 0 || level > 2) return std::nullopt;
        d.Nodes.push_back(
            {static_cast<TNodeLevel>(level), id, day, session, templ, dayCount, name});
    }
    return d;
}

// Row -1 means a drop onto the parent item itself. A row past 0 targets the node above it, clamped
// to the last row, with below set. Row 0 targets the first child with below unset, or the parent
// when it has no children. For example, row 3 among 2 rows targets row 1, below.
std::pair<QModelIndex, bool> TProgramListModel::DropTarget(int row,
                                                           const QModelIndex& parent) const {
    if (row < 0) return {parent, false};
    if (row > 0) {
        const QModelIndex above = index(std::min(row, rowCount(parent)) - 1, 0, parent);
        if (above.isValid()) return {above, true};
    }
    const QModelIndex first = index(0, 0, parent);
    return first.isValid() ? std::pair{first, false} : std::pair{parent, false};
}

bool TProgramListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                        const QModelIndex& parent) const {
    if (!CanDropHandler) return false;
    const auto d = DragData(data);
    if (!d) return false;
    return CanDropHandler(*d, DropTarget(row, parent).first);
}

bool TProgramListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                     const QModelIndex& parent) {
    // CanDropHandler is asked again here, so a drop the rule refuses is never handled even if the
    // view did not ask canDropMimeData first.
    if (!DropHandler || !CanDropHandler) return false;
    const auto d = DragData(data);
    if (!d) return false;
    const auto [target, below] = DropTarget(row, parent);
    if (!CanDropHandler(*d, target)) return false;
    return DropHandler(*d, target, below);
}

}  // namespace velquin
