#pragma once
// Node records of the three-level program trees (program / day / session slot).

#include <QString>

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

/// SessionType of a slot from its source and microphone flag.
inline int SlotSessionType(bool hasSource, bool micOn) {
    if (hasSource) return micOn ? ST_SOURCE_MIC : ST_SOURCE_ONLY;
    return micOn ? ST_MIC_ONLY : ST_NONE;
}

}  // namespace velquin
