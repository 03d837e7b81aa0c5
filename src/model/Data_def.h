#pragma once
// Session parameter vocabularies: presets, filters, microphone choices, trigger levels and the
// small codes the device receives for them. The tables are constant; the lists that are built
// once at start-up live in one TDataDef object that the application owns and passes around.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "User_u.h"

namespace velquin {

// ---------------------------------------------------------------------------------------------
// Presets ("Language" column). The index is what the device receives; the database stores the
// name.

constexpr int LANGUAGE_COUNT = 35;
extern const std::array<const char*, LANGUAGE_COUNT> LanguageNames;  // "Neutral", "User", ...
extern const std::array<const char*, LANGUAGE_COUNT> LanguageCodes;  // "--", "USR", "PD", ...

struct TLanguageDefault {
    int C1_1, C1_2, C2_1, C2_2, Delay, Presession;
    bool Fixed;  ///< a language: gains, delay and presession are not editable in the grid
};
extern const std::array<TLanguageDefault, LANGUAGE_COUNT> LanguageDefaults;

/// Preset indexes with a meaning of their own.
constexpr int LANG_NEUTRAL = 0;
constexpr int LANG_USER = 1;
constexpr int LANG_PEDAGOGIC = 2;
constexpr int LANG_FIRST_MIC = 3;        ///< "Chant 1": first of the presets that switch the mic on
constexpr int LANG_LAST_MIC = 9;         ///< "Reading 5"
constexpr int LANG_FIRST_LANGUAGE = 10;  ///< "German": first of the fixed languages

/// Preset index of a name: exact, case-sensitive; -1 when absent or empty.
int LanguageIndex(const QString& name);
/// True when `index` is 0..34 and all six values equal that preset's defaults.
bool LanguageHasDefaults(int index, int c11, int c12, int c21, int c22, int delay, int presession);
/// Presets 3 to 9 (Chant 1, Chant 2, Reading 1 to 5) switch the microphone on.
bool IsMicPreset(int index);

// ---------------------------------------------------------------------------------------------
// Defaults of a new session.

constexpr int DEFAULT_START_VOLUME = -36;

// ---------------------------------------------------------------------------------------------
// Filters.

/// Filter kinds (FilterMode / FiltMode).
constexpr int FM_NONE = 0;
constexpr int FM_HIGHPASS = 1;
constexpr int FM_PREDEFINED = 2;
constexpr int FM_LOWPASS = 3;
constexpr int FM_EDGES = 4;  ///< lower and upper edge, each with its own slope
constexpr int FM_SCAN = 5;
constexpr int FM_EDGES_OLD = 6;  ///< older form of FM_EDGES with one slope for both edges

/// One filter choice. `Predef` is the predefined filter number in mode 2 and the slope of the
/// upper edge in mode 4.
struct TFilterValueInfo {
    QString Name;
    int HPSlope = 0;
    int HPFilter = 0;
    int Stop_f = -1;
    bool Reverse = false;
    bool Peak = false;
    int Predef = 0;
    int FiltMode = 0;

    bool operator==(const TFilterValueInfo&) const = default;
};

/// The filter values of one session as read from it.
struct TFilterParams {
    int FilterMode = 0;
    int HPSlope = 0;
    int HPFilter = 0;
    int Stop_f = -1;  ///< pass a null column as 0 or -1: both read as "no upper edge"
    bool Reverse = false;
    bool Peak = false;
    int Predef = 0;

    bool operator==(const TFilterParams&) const = default;
};

TFilterParams ParamsOf(const TFilterValueInfo& info);  ///< FilterMode taken from FiltMode

/// Display text of a filter parameter set read as filter kind `mode`.
QString FormatFilterText(const TFilterParams& params, int mode);
/// Display text of an entry under its own FiltMode.
QString FormatFilterText(const TFilterValueInfo& info);

/// Index of the first entry of `list` that matches `params` under the rule of `mode`; -1 when
/// none does (and for modes outside 0..6).
int FindFilterEntry(const std::vector<TFilterValueInfo>& list, const TFilterParams& params,
                    int mode, bool byPredef);

/// The session's filter as the grids read it: Stop_f 0 (or null) becomes -1 and the old
/// one-slope edge form (mode 6) becomes mode 4.
TFilterParams NormalizeSessionFilter(TFilterParams raw);

/// Names of the predefined filters of the device, indexed by Predef_Filter.
extern const std::array<const char*, 19> PredefFilterNames;

/// One constant entry of the filter catalog; `Level4Pos` is its place in the Level 4 offer.
struct TFilterCatalogEntry {
    int FiltMode, HPFilter, Stop_f, HPSlope, Predef;
    bool Reverse, Peak;
    int Level4Pos;
};
constexpr int FILTER_CATALOG_COUNT = 56;
extern const std::array<TFilterCatalogEntry, FILTER_CATALOG_COUNT> FilterCatalog;

/// Catalog entry `index` with its computed name.
TFilterValueInfo FilterCatalogInfo(int index);
/// Catalog indexes in the order Level 4 is offered them.
std::array<int, FILTER_CATALOG_COUNT> FilterLevel4Order();

/// Whether the filter named `name` may stay in force when the microphone is switched on.
bool FilterAllowedWithMic(const QString& name, TAccessLevel level);

// ---------------------------------------------------------------------------------------------
// Microphone.

struct TMicValueInfo {
    const char* Name;
    int MicTime_ID;
    bool MicFlag;
    bool RepeatFlag;
};
constexpr int MIC_VALUE_COUNT = 9;
extern const std::array<TMicValueInfo, MIC_VALUE_COUNT> MicValueTable;

constexpr int MIC_CHOICE_NONE = 0;  ///< index of "None" in MicValueTable
constexpr int MIC_CHOICE_30R = 8;   ///< index of "30R"

/// Index into MicValueTable of stored microphone values; -1 when none matches.
int MicChoiceIndex(int micTimeId, bool micFlag, bool repeatFlag);
/// Index of a MicValueTable name; -1 when absent.
int MicValueIndex(const QString& name);
/// Microphone time 0, 1, 2, 3 → 10, 20, 30, 15 minutes; 0 for any other value.
int MicTimeMinutes(int micTimeId);

// ---------------------------------------------------------------------------------------------
// Trigger levels.

struct TTriggerLevel {
    uint16_t V1, V2, V3;
    bool operator==(const TTriggerLevel&) const = default;
};
constexpr int MIC_TRIGGER_COUNT = 5;
constexpr int MUSIC_TRIGGER_COUNT = 4;
extern const std::array<TTriggerLevel, MIC_TRIGGER_COUNT> DefaultMicTriggerLevels;
extern const std::array<TTriggerLevel, MUSIC_TRIGGER_COUNT> DefaultMusicTriggerLevels;

/// "Low", "Medium", "High" (MicOpen_ID 0..2).
QStringList MicOpenChoices();
/// "None", "Low", "Medium", "High" (Trigger_ID 0..3).
QStringList MusicTriggerChoices();
/// "None", "Low", "Medium", "High", "High++" (MicTrigger_ID 0..4).
QStringList MicTriggerChoices();

// ---------------------------------------------------------------------------------------------
// Other display texts.

/// Sourcepath up to the first "~" or "."; all of it when it holds neither.
QString SourceDisplayName(const QString& sourcepath);
/// BoneAir 0, 1, 2 → "100%", "75%", "50%"; empty for any other value.
QString BoneAirText(int boneAir);

// ---------------------------------------------------------------------------------------------
// Choice lists per access level. `pmDataLoaded` widens some lists at Level 2.

QStringList PresetChoices(TAccessLevel level);
/// Names of MicValueTable offered for a session whose preset is `preset`.
QStringList MicChoices(TAccessLevel level, bool pmDataLoaded, const QString& preset);
QStringList TrackDurChoices(TAccessLevel level, bool pmDataLoaded);
/// "100%", "75%", "50%" as far as the level allows; the position is the BoneAir value.
QStringList BoneAirChoices(TAccessLevel level);
QStringList DelayChoices(TAccessLevel level, bool micOn);
/// `standardProgram`: an SR program is selected (the values are the same either way).
QStringList PresessionChoices(TAccessLevel level, bool micOn, bool standardProgram);
QStringList BalanceChoices();
QStringList BoneBoostChoices();

// ---------------------------------------------------------------------------------------------
// Device codes. A value outside a table gives code 0 unless stated; a reverse lookup of an
// unknown code gives 0 unless stated.

int EdgeFreqCode(int hz);  ///< 0, 500, … 8000 Hz → 0..10
int EdgeFreqFromCode(int code);
int SlopeCode6(int db);  ///< 6, 12, 18, 24, 30, 36 dB → 0..5
int SlopeFromCode6(int code);
int SlopeCode4(int db);  ///< 6, 12, 24, 36 dB → 0..3
int SlopeFromCode4(int code);
int ScanSlopeCode(int db);  ///< 24 dB → 3, 36 dB → 5
int ScanSlopeFromCode(int code);
int UpperEdgeFreqCode(int hz);  ///< 1800, 3000, … 5000 Hz → 0..13
int UpperEdgeFreqFromCode(int code);
/// Lower edge code: one table for 6 or 12 dB (or a negative slope: not given), another for 24
/// or 36 dB; any other slope gives 0.
int LowerEdgeCode(int hz, int slope);
int LowerEdgeFreqFromCode(int code, int slope);
int MicTimeCode(int micTimeId);  ///< 0, 1, 2, 3 → 0x10, 0x20, 0x30, 0x70
/// 0x10, 0x20, 0x30 → 0, 1, 2; -1 for any other byte (0x70 included).
int MicTimeIdFromCode(int code);

// ---------------------------------------------------------------------------------------------
// Side data (see PMData_u.h for the files).

/// The source list a source file name belongs to.
enum class TSourceCategory { MU, ACTIVES, GM, EXT, VL, None };
constexpr int SOURCE_LIST_COUNT = 5;  ///< MU, ACTIVES, GM, EXT, VL

/// The SR order list: texts in file order, with a lookup of the first position of a text
/// (the SR trees compare positions for every pair they sort).
class TSROrderList {
public:
    void Assign(QStringList lines);
    void Clear() { Assign({}); }
    const QStringList& Lines() const { return FLines; }
    /// Position of the first line equal to `text`; -1 when absent.
    int IndexOf(const QString& text) const { return FIndex.value(text, -1); }

private:
    QStringList FLines;
    QHash<QString, int> FIndex;
};

// ---------------------------------------------------------------------------------------------
// The process-wide lists of the model, owned by the application and passed by reference.

class TDataDef {
public:
    /// Builds MicValueList, FilterList (the catalog with computed names), ScanFilterNames, the
    /// built-in trigger tables, the source list titles and prefixes; empty SR order.
    TDataDef();

    /// Catalog entries first (index = catalog index), then custom entries in the order they
    /// were added. Indexes stay valid for the whole run.
    std::vector<TFilterValueInfo> FilterList;
    QStringList MicValueList;
    QStringList ScanFilterNames;  ///< names of the mode-5 entries in Level 4 order
    std::array<TTriggerLevel, MIC_TRIGGER_COUNT> MicTriggerLevels;
    std::array<TTriggerLevel, MUSIC_TRIGGER_COUNT> MusicTriggerLevels;

    /// Titles and name prefixes of the five source lists, in TSourceCategory order.
    std::array<QString, SOURCE_LIST_COUNT> SourceListTitles;
    std::array<QStringList, SOURCE_LIST_COUNT> SourcePrefixes;

    /// The SR order list: one decimal program ID text per line of "StandardSort.txt".
    TSROrderList SROrder;
    /// Where "StandardSort.txt" was loaded from and is saved to.
    QString StandardSortPath;

    /// Appends an entry named FormatFilterText(params, mode) with FiltMode = mode; returns
    /// the name. The new entry is the last of FilterList.
    QString AddCustomFilterEntry(const TFilterParams& params, int mode);

    /// FilterList index of a session's filter: normalizes it (NormalizeSessionFilter), finds
    /// the matching entry and adds a custom one when none matches.
    int FilterIndexForSession(const TFilterParams& raw);

    /// The filter choices offered at `level` with the microphone on or off.
    std::vector<TFilterValueInfo> FilterChoices(TAccessLevel level, bool micOn) const;

    /// Trigger values sent for an ID; an ID outside the table uses record 0.
    const TTriggerLevel& MicTrigger(int micTriggerId) const;
    const TTriggerLevel& MusicTrigger(int triggerId) const;

    /// Restores the built-in source list titles and prefixes.
    void ResetSourceLists();
};

}  // namespace velquin
