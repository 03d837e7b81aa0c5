#pragma once
// Node records of the three-level program trees (program / day / session slot) and what a
// drag of their nodes carries.

#include <QString>
#include <QtGlobal>
#include <vector>

namespace velquin {

/// Session kind of a slot: no session or empty, microphone only, source only, both.
enum TSessionType : int { ST_NONE = -1, ST_MIC_ONLY = 0, ST_SOURCE_ONLY = 1, ST_SOURCE_MIC = 2 };

struct TProgramListInfo {
    int ProgID = -1;
    /// Program name; for a slot the session's Sourcepath once its day was expanded.
    QString ProgName;
    /// Program: its day count; day: day number; slot: session number.
    int DayCount = 0;
    bool Template = false;
    int SessionType = ST_NONE;
    bool AutoPlay = false;
    bool RandomPlay = false;
};

/// Client programs and device slots carry a little more.
struct TClientProgramsListInfo {
    TProgramListInfo ProgInfo;
    QString ProgAlias;
    int Status = 0;
    int ProgIdx = -1;  ///< device program slot
};

/// Node level of a program tree.
enum class TNodeLevel { Program = 0, Day = 1, Session = 2 };

/// The program lists: the three template lists and a client's programs.
enum class TProgramListKind { SR, CUSTOM, ER, Client };

/// One dragged node.
struct TDraggedNode {
    TNodeLevel Level = TNodeLevel::Program;
    int ProgID = -1;
    int Day = 0;      ///< day number (day and session nodes)
    int Session = 0;  ///< session number (session nodes)
    bool Template = false;
    int DayCount = 0;  ///< the program's day count
    QString ProgName;  ///< the program's name
};

/// What a drag of program nodes carries.
struct TProgramDragData {
    /// Identity of the model the drag came from (compare with TProgramListModel::Identity).
    quint64 Source = 0;
    TProgramListKind SourceKind = TProgramListKind::SR;
    std::vector<TDraggedNode> Nodes;
};

/// SessionType of a slot from its source and microphone flag.
inline int SlotSessionType(bool hasSource, bool micOn) {
    if (hasSource) return micOn ? ST_SOURCE_MIC : ST_SOURCE_ONLY;
    return micOn ? ST_MIC_ONLY : ST_NONE;
}

}  // namespace velquin
