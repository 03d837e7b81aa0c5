/*
 * Serves the device content tree from the device link's program tables. Fill makes one bare root
 * per slot from slot 1 upward. Describe fills a program node's ID, flags, day count and text the
 * first time rowCount, data, Info or MakeChildren needs it, and caches them in the node, so
 * changes in the tables show only after Fill rebuilds the tree. MakeChildren adds day nodes under
 * a program and session nodes under a day. Each session record is read from the main table for
 * early days and from the extension table for later ones. A drag out encodes the distinct dragged
 * slot numbers, and a drop of program-list data is passed to DropHandler.
 */
#include "DeviceContentModel.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <set>

#include "DBData.h"
#include "DeviceSessionRows.h"
#include "DistinctElide.h"
#include "HID_USBVelquin.h"
#include "ProgramListModel.h"
#include "Strings.h"

namespace velquin {

/// A node with what the device's records say about it, read when it is first shown.
struct TDeviceContentModel::TNode final : TProgramTreeNode {
    // Set by Describe so a slot's record is read only once. Day and session nodes are created with
    // it already set, because MakeChildren fills their data itself.
    bool Described = false;
    // The number of days under a program node, or the number of sessions under a day node;
    // rowCount reports it for every level except session.
    int ChildCount = 0;
    // The program node's label, built by Describe; the other levels make their text in NodeText.
    QString Text;
};

TDeviceContentModel::TDeviceContentModel(TDBDataModule& db, QObject* parent)
    : TProgramTreeModel(parent), FDb(db) {}

TDeviceContentModel::~TDeviceContentModel() = default;

void TDeviceContentModel::Fill(const THID_VelquinController* link) {
    beginResetModel();
    FRoots.clear();
    FLink = link;
    // Slot 0 is the device's own and is never shown.
    const int records = link ? static_cast<int>(link->Table_Progs.size()) : 0;
    // Slot k goes to row k-1, which SlotIndex relies on. Only ProgIdx is set here; everything else
    // waits for Describe.
    for (int k = 1; k < records; ++k) {
        auto node = std::make_unique<TNode>();
        node->Info.ProgIdx = k;
        node->Row = k - 1;
        FRoots.push_back(std::move(node));
    }
    endResetModel();
}

// The link pointer is dropped as well, so a later Describe of a stale node finds no link and
// reports no program.
void TDeviceContentModel::Clear() {
    beginResetModel();
    FRoots.clear();
    FLink = nullptr;
    endResetModel();
}

TDeviceContentModel::TNode* TDeviceContentModel::NodeOf(const QModelIndex& index) const {
    return static_cast<TNode*>(TProgramTreeModel::NodeOf(index));
}

// The program node's record from the slot: ID, flags, and the name shown.
void TDeviceContentModel::Describe(TNode* node) const {
    // Runs at most once per node, and only for program nodes.
    if (node->Described || node->Level != TNodeLevel::Program) return;
    node->Described = true;
    const int k = node->Info.ProgIdx;
    TProgramListInfo& p = node->Info.ProgInfo;
    // With no link or an out-of-range slot, the node shows no program and no days.
    if (!FLink || k < 0 || k >= static_cast<int>(FLink->Table_Progs.size())) {
        p.ProgID = -1;
        node->ChildCount = 0;
        return;
    }
    const TAPP_Program_Control& rec = FLink->Table_Progs[static_cast<size_t>(k)];
    const uint8_t flags = rec.Flags();
    node->Info.Status = flags;
    // Bit 0x02 of the slot's flags sets AutoPlay and bit 0x04 sets RandomPlay; the whole byte is
    // also kept as Status.
    p.AutoPlay = (flags & 0x02) != 0;
    p.RandomPlay = (flags & 0x04) != 0;
    p.Template = false;
    p.SessionType = ST_NONE;
    QString name, alias;
    if (FLink->ProgramIncomplete(k)) {
        // A write cut between the slot's two records left days of two programs in it: no
        // program to show or play, only the request to send it again.
        p.ProgID = -1;
        p.DayCount = 0;
        node->ChildCount = 0;
        name = Str(S::DevSlotIncompleteName);
    } else if (rec.IsEmptySlot()) {
        p.ProgID = -1;
        p.DayCount = 0;
        node->ChildCount = 0;
        FDb.GetProgramName(-1, name, alias);
    } else {
        p.ProgID = static_cast<int>(rec.ProgramID());
        p.DayCount = FLink->GetProgramDayCount(k);
        node->ChildCount = p.DayCount;
        // A database error still leaves the node a name and passes the error text to
        // ReportDatabaseErrorLater, so the tree keeps building.
        try {
            FDb.GetProgramName(p.ProgID, name, alias);
        } catch (const TDbError& e) {
            name = Str(S::ProgramUnknown);
            ReportDatabaseErrorLater(e.Text());
        }
        // A record longer than the short size carries its own texts. Below version 17, the client
        // short text and "-" are put before the database name. From version 17 on, the name is
        // replaced by "owner - program name", for example "A - B".
        if (rec.wSize() > TAPP_Program_Control::kShortSize) {
            if (rec.bVers() < 17)
                name = rec.ClientShortText() + QStringLiteral("-") + name;
            else
                name = rec.OwnerText() + QStringLiteral(" - ") + rec.ProgNameText();
        }
    }
    p.ProgName = name;
    node->Info.ProgAlias = alias;
    // The label is built from the slot number and the name; data's ElideKeptHeadRole depends on
    // the name coming last.
    node->Text = StrF(S::CPDeviceProgFmt, {static_cast<long long>(k), name});
}

// Children are made once per node. A program node is described first so that its ChildCount, the
// day count, is known.
void TDeviceContentModel::MakeChildren(TProgramTreeNode* treeNode) const {
    auto* node = static_cast<TNode*>(treeNode);
    if (node->ChildrenMade) return;
    node->ChildrenMade = true;
    if (node->Level == TNodeLevel::Program) {
        Describe(node);
        for (int d = 0; d < node->ChildCount; ++d) {
            auto day = std::make_unique<TNode>();
            day->Info = node->Info;
            // Day nodes reuse DayCount to hold their 1-based day number, while the link's session
            // count is asked with the 0-based index d.
            day->Info.ProgInfo.DayCount = d + 1;
            day->Level = TNodeLevel::Day;
            day->Parent = node;
            day->Row = d;
            day->Described = true;
            day->ChildCount = FLink ? FLink->GetProgramSessionCount(node->Info.ProgIdx, d) : 0;
            node->Children.push_back(std::move(day));
        }
    } else if (node->Level == TNodeLevel::Day) {
        // Here DayCount is the day number. Each session node, in turn, stores its 1-based session
        // number in DayCount.
        const int slot = node->Info.ProgIdx, dayNr = node->Info.ProgInfo.DayCount;
        for (int s = 0; s < node->ChildCount; ++s) {
            auto session = std::make_unique<TNode>();
            session->Info = node->Info;
            session->Info.ProgInfo.DayCount = s + 1;
            session->Level = TNodeLevel::Session;
            session->Parent = node;
            session->Row = s;
            session->Described = true;
            session->ChildrenMade = true;
            TSessionRecord rec;
            // Without a link or with a slot out of range, the session keeps a default-constructed
            // record.
            if (FLink && slot >= 0) {
                // Days up to the main record's last day come from Table_Progs; later days come
                // from the extension table, if the slot has one.
                if (dayNr <= TAPP_Program_Control::kLastDay) {
                    if (slot < static_cast<int>(FLink->Table_Progs.size()))
                        rec = FLink->Table_Progs[static_cast<size_t>(slot)].Session(dayNr, s + 1);
                } else if (slot < static_cast<int>(FLink->Table_ProgsExt.size())) {
                    rec = FLink->Table_ProgsExt[static_cast<size_t>(slot)].Session(dayNr, s + 1);
                }
            }
            session->Info.ProgInfo.ProgName = rec.SourceName();
            session->Info.ProgInfo.SessionType = DeviceSessionState(rec);
            node->Children.push_back(std::move(session));
        }
    }
}

QString TDeviceContentModel::NodeText(TNode* n) const {
    switch (n->Level) {
        case TNodeLevel::Program:
            Describe(n);
            return n->Text;
        case TNodeLevel::Day:
            // For a day node, DayCount is the day number set in MakeChildren.
            return StrF(S::CPDayNodeFmt, {static_cast<long long>(n->Info.ProgInfo.DayCount)});
        case TNodeLevel::Session:
            if (!n->Info.ProgInfo.ProgName.isEmpty())
                return SourceDisplayName(n->Info.ProgInfo.ProgName);
            // A session with no source shows the mic-only text only when its state is ST_MIC_ONLY;
            // any other state shows the empty-slot text.
            return n->Info.ProgInfo.SessionType != ST_MIC_ONLY ? Str(S::CPSlotEmpty)
                                                               : Str(S::CPSlotMicOnly);
    }
    return {};
}

const TClientProgramsListInfo* TDeviceContentModel::Info(const QModelIndex& index) const {
    TNode* n = NodeOf(index);
    if (!n) return nullptr;
    // For day and session nodes, Describe returns at once, since they are created already
    // described.
    Describe(n);
    return &n->Info;
}

QModelIndex TDeviceContentModel::SlotIndex(int slot) const {
    // Slot k sits at row k-1, so slot 0 and slots past the last root give an invalid index.
    const int row = slot - 1;
    if (row < 0 || row >= static_cast<int>(FRoots.size())) return {};
    return createIndex(row, 0, FRoots[static_cast<size_t>(row)].get());
}

int TDeviceContentModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(FRoots.size());
    TNode* n = NodeOf(parent);
    // Only column 0 has children. Describing first gives an untouched program node its real day
    // count.
    if (!n || parent.column() != 0) return 0;
    Describe(n);
    return n->Level == TNodeLevel::Session ? 0 : n->ChildCount;
}

bool TDeviceContentModel::hasChildren(const QModelIndex& parent) const {
    // Going through rowCount means that asking whether a node can expand also describes it.
    return rowCount(parent) > 0;
}

QVariant TDeviceContentModel::data(const QModelIndex& index, int role) const {
    TNode* n = NodeOf(index);
    if (!n) return {};
    switch (role) {
        case Qt::DisplayRole:
            return NodeText(n);
        case Qt::ToolTipRole:
            // The column is narrow: a slot's "P k: owner - name" is often cut, so its full
            // text is always at hand.
            return n->Level == TNodeLevel::Program ? NodeText(n) : QVariant();
        case SessionTypeRole:  // the same role as the program lists', for the tree delegate
            return n->Level == TNodeLevel::Session ? n->Info.ProgInfo.SessionType : ST_NONE;
        case SlotRole:
            return n->Info.ProgIdx;
        case ElideKeptHeadRole: {
            // A shortened slot text keeps its "P k: "; the program names tell the slots apart.
            if (n->Level != TNodeLevel::Program) return {};
            const QString text = NodeText(n);
            const QString& name = n->Info.ProgInfo.ProgName;
            // The kept head is the label's length minus the name's length. For example, "P 3: X"
            // with the name "X" keeps 5 characters, "P 3: ". A name that the label does not end
            // with keeps nothing.
            return !name.isEmpty() && text.endsWith(name) ? int(text.size() - name.size()) : 0;
        }
        default:
            return {};
    }
}

QStringList TDeviceContentModel::mimeTypes() const {
    return {QString::fromLatin1(TProgramListModel::kMimeType)};
}

// Only program nodes count, and each slot is written once in order of first appearance. For
// example, indexes for slot 3, one of its days, slot 3 again and slot 5 give count 2, followed by
// 3 and 5.
QMimeData* TDeviceContentModel::mimeData(const QModelIndexList& indexes) const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    std::vector<int> slotList;
    std::set<int> seen;
    for (const QModelIndex& i : indexes) {
        const TNode* n = NodeOf(i);
        if (n && n->Level == TNodeLevel::Program && seen.insert(n->Info.ProgIdx).second)
            slotList.push_back(n->Info.ProgIdx);
    }
    out << qint32(slotList.size());
    for (int s : slotList) out << qint32(s);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeType), bytes);
    return mime;
}

std::vector<int> TDeviceContentModel::DraggedSlots(const QMimeData* mime) {
    // A missing MIME object or another format gives an empty list.
    if (!mime || !mime->hasFormat(QString::fromLatin1(kMimeType))) return {};
    QDataStream in(mime->data(QString::fromLatin1(kMimeType)));
    qint32 count = 0;
    in >> count;
    std::vector<int> slotList;
    // At most 1000 slots are read, and reading stops at the first stream error. A negative or zero
    // count reads none.
    for (qint32 i = 0; i < count && i < 1000 && in.status() == QDataStream::Ok; ++i) {
        qint32 s = 0;
        in >> s;
        if (in.status() == QDataStream::Ok) slotList.push_back(s);
    }
    return slotList;
}

bool TDeviceContentModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                          const QModelIndex&) const {
    // Drops are offered only when the owner has set a handler and the data parses as a
    // program-list drag.
    return DropHandler && TProgramListModel::DragData(data).has_value();
}

bool TDeviceContentModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                       const QModelIndex& parent) {
    if (!DropHandler) return false;
    const auto d = TProgramListModel::DragData(data);
    if (!d) return false;
    QModelIndex target = parent;
    // A drop between rows targets the node at that row, clamped to the parent's last child. With
    // no children, the row becomes -1 and the index is invalid.
    if (row >= 0) target = index(std::min(row, rowCount(parent) - 1), 0, parent);
    // A drop below the last top-level row falls back to the last slot. For example, with 5 slots,
    // row 5 targets row 4.
    if (!target.isValid() && row >= 0 && !parent.isValid() && !FRoots.empty())
        target = index(static_cast<int>(FRoots.size()) - 1, 0);
    // The target is passed through ProgramIndex before the handler gets it. The target can still
    // be invalid when dropped on an empty tree.
    return DropHandler(*d, ProgramIndex(target));
}

}  // namespace velquin
