/*
 * Fixed tables and lookups behind the session settings: language presets and their defaults, the
 * filter catalog and the text made from filter parameters, microphone values, trigger levels, the
 * choice lists offered at each access level, and the conversions between values and device codes.
 * Access levels are first reduced to a band by BandOf, and every choice list branches on that
 * band. TDataDef holds the process-wide lists; its FilterList starts as the catalog in catalog
 * order, so a catalog index is also a list index, and custom entries are only ever appended after
 * it.
 */
#include "Data_def.h"

#include <algorithm>

#include "Strings.h"

namespace velquin {

// ---------------------------------------------------------------------------------------------
// Presets

const std::array<const char*, LANGUAGE_COUNT> LanguageNames = {
    "Neutral",   "User",      "Pedagogic", "Chant 1",        "Chant 2",      "Reading 1",
    "Reading 2", "Reading 3", "Reading 4", "Reading 5",      "German",       "Swedish",
    "American",  "English",   "Chinese",   "Spanish",        "French",       "Italian",
    "Japanese",  "Polish",    "Russian",   "Arabic",         "Dutch",        "Portuguese",
    "Greek",     "Hebrew",    "Brasilian", "Luxembourg",     "Swiss-German", "Korean",
    "Ukrain",    "Afrikaans", "Catalan",   "Arabic Saudian", "Tunesian"};

// Same order as LanguageNames and LanguageDefaults, so one index gives a preset's name, code and
// default values.
const std::array<const char*, LANGUAGE_COUNT> LanguageCodes = {
    "--", "USR", "PD", "CH1", "CH2", "RD1", "RD2", "RD3", "RD4", "RD5", "GE", "SE",
    "AM", "EN",  "CH", "SP",  "FR",  "IT",  "JP",  "PL",  "RU",  "AR",  "NL", "PO",
    "GR", "HB",  "BR", "LX",  "CHG", "KOR", "UKR", "AFR", "CAT", "ARS", "TUN"};

// C1_1, C1_2, C2_1, C2_2, Delay, Presession, Fixed
const std::array<TLanguageDefault, LANGUAGE_COUNT> LanguageDefaults = {{
    {0, 0, 0, 0, 0, 0, false},       // 0
    {0, 0, 0, 0, 0, 0, false},       // 1
    {5, -5, -5, 5, 10, 100, false},  // 2
    {5, -5, -3, 3, 10, 10, false},   // 3
    {5, -5, -3, 3, 3, 6, false},     // 4
    {5, -5, -5, 5, 10, 10, false},   // 5
    {5, -5, -5, 5, 3, 10, false},    // 6
    {5, -5, -5, 5, 3, 6, false},     // 7
    {5, -5, -5, 5, 3, 4, false},     // 8
    {5, -5, -5, 5, 0, 0, false},     // 9
    {5, -5, 5, 2, 5, 6, true},       // 10
    {5, -5, 4, 2, 6, 6, true},       // 11
    {5, -5, -3, -3, 3, 2, true},     // 12
    {5, -5, -5, 5, 0, 0, true},      // 13
    {5, -5, 4, -2, 5, 6, true},      // 14
    {0, 0, 5, -5, 0, 8, true},       // 15
    {5, -5, -2, -2, 2, 4, true},     // 16
    {5, -5, -3, 3, 3, 6, true},      // 17
    {5, -5, 2, -2, 5, 6, true},      // 18
    {5, -5, 2, 4, 4, 7, true},       // 19
    {5, -5, 4, 4, 7, 8, true},       // 20
    {0, 0, 4, -4, 5, 5, true},       // 21
    {5, -5, 4, -2, 4, 6, true},      // 22
    {5, -5, 4, 4, 7, 10, true},      // 23
    {5, -5, 2, 2, 4, 6, true},       // 24
    {5, -5, -3, 4, 4, 4, true},      // 25
    {5, -5, 3, 4, 3, 6, true},       // 26
    {5, -5, 5, 3, 5, 7, true},       // 27
    {5, -5, 2, 3, 4, 2, true},       // 28
    {5, -5, 2, -2, 5, 6, true},      // 29
    {5, -5, 5, 4, 4, 7, true},       // 30
    {5, -5, 2, -2, 4, 6, true},      // 31
    {5, -5, 2, -2, 3, 5, true},      // 32
    {5, -5, 3, -3, 4, 4, true},      // 33
    {0, 0, 5, -5, 4, 4, true},       // 34
}};

// Exact, case-sensitive comparison with the names in LanguageNames; the position found is also the
// index into LanguageDefaults, and an empty or unknown name gives -1.
int LanguageIndex(const QString& name) {
    if (name.isEmpty()) return -1;
    for (int i = 0; i < LANGUAGE_COUNT; ++i)
        if (name == QLatin1String(LanguageNames[i])) return i;
    return -1;
}

// True only when all six values equal the preset's defaults; Fixed is not compared. Example: index
// 2 with 5, -5, -5, 5, 10, 100 gives true, and any index outside the table gives false.
bool LanguageHasDefaults(int index, int c11, int c12, int c21, int c22, int delay, int presession) {
    if (index < 0 || index >= LANGUAGE_COUNT) return false;
    const TLanguageDefault& d = LanguageDefaults[index];
    return d.C1_1 == c11 && d.C1_2 == c12 && d.C2_1 == c21 && d.C2_2 == c22 && d.Delay == delay &&
           d.Presession == presession;
}

// Both ends of the range count as microphone presets.
bool IsMicPreset(int index) {
    return index >= LANG_FIRST_MIC && index <= LANG_LAST_MIC;
}

// ---------------------------------------------------------------------------------------------
// Filters

const std::array<const char*, 19> PredefFilterNames = {
    "LP 0-4000/12dB",        "LP 0-6000/12dB",       "LP 0-4000/24dB",       "LP 0-6000/24dB",
    "BPU 800-6000/12dB",     "BPU1 500-3000/12-6dB", "BP1 500-3000/36-24dB", "BP2 800-4000/36-24dB",
    "BP3 1200-4000/36-24dB", "LP 0-3000/24dB",       "BP 1000-3000/24dB",    "BP 1500-4000/24dB",
    "BP 2000-4000/24dB",     "BP 2000-6000/24dB",    "BP 2000-6000/24dB",    "LP 0-500/24dB",
    "LP 0-1500/24dB",        "LP 0-2000/24dB",       "LP 0-2500/24dB"};

// FiltMode, HPFilter, Stop_f, HPSlope, Predef, Reverse, Peak, Level 4 position.
// The names in the comments are what FormatFilterText makes of each entry.
const std::array<TFilterCatalogEntry, FILTER_CATALOG_COUNT> FilterCatalog = {{
    {0, 0, -1, 0, 0, false, false, 0},          // 0 None
    {4, 250, -1, 24, 0, false, false, 1},       // 1 HP 250/24dB
    {1, 500, -1, 24, 0, false, false, 5},       // 2 HP 500/24dB
    {1, 1000, -1, 12, 0, false, false, 6},      // 3 HP 1000/12dB
    {1, 1000, -1, 24, 0, false, false, 7},      // 4 HP 1000/24dB
    {1, 1500, -1, 24, 0, false, false, 8},      // 5 HP 1500/24dB
    {1, 2000, -1, 24, 0, false, false, 9},      // 6 HP 2000/24dB
    {1, 2500, -1, 6, 0, false, false, 10},      // 7 HP 2500/6dB
    {1, 2500, -1, 24, 0, false, false, 11},     // 8 HP 2500/24dB
    {1, 3000, -1, 24, 0, false, false, 12},     // 9 HP 3000/24dB
    {1, 4000, -1, 24, 0, false, false, 13},     // 10 HP 4000/24dB
    {1, 5000, -1, 24, 0, false, false, 14},     // 11 HP 5000/24dB
    {1, 6000, -1, 24, 0, false, false, 15},     // 12 HP 6000/24dB
    {4, 7000, -1, 24, 0, false, false, 16},     // 13 HP 7000/24dB
    {1, 8000, -1, 24, 0, false, false, 17},     // 14 HP 8000/24dB
    {4, 4000, -1, 36, 0, false, false, 18},     // 15 HP 4000/36dB
    {4, 5000, -1, 36, 0, false, false, 19},     // 16 HP 5000/36dB
    {4, 6000, -1, 36, 0, false, false, 20},     // 17 HP 6000/36dB
    {4, 7000, -1, 36, 0, false, false, 21},     // 18 HP 7000/36dB
    {4, 8000, -1, 36, 0, false, false, 22},     // 19 HP 8000/36dB
    {3, 0, 1500, 24, 0, false, false, 23},      // 20 LP 0-1500/24dB
    {3, 0, 2000, 24, 0, false, false, 24},      // 21 LP 0-2000/24dB
    {3, 0, 2500, 24, 0, false, false, 25},      // 22 LP 0-2500/24dB
    {3, 0, 3000, 24, 0, false, false, 26},      // 23 LP 0-3000/24dB
    {2, 0, 4000, 12, 0, false, false, 27},      // 24 LP 0-4000/12dB
    {2, 0, 4000, 24, 2, false, false, 28},      // 25 LP 0-4000/24dB
    {2, 0, 6000, 12, 1, false, false, 29},      // 26 LP 0-6000/12dB
    {2, 0, 6000, 24, 3, false, false, 30},      // 27 LP 0-6000/24dB
    {4, 1000, 3000, 24, 24, false, false, 31},  // 28 BP 1000-3000/24dB
    {4, 1500, 4000, 24, 24, false, false, 32},  // 29 BP 1500-4000/24dB
    {4, 2000, 4000, 24, 24, false, false, 33},  // 30 BP 2000-4000/24dB
    {4, 2000, 6000, 24, 24, false, false, 34},  // 31 BP 2000-6000/24dB
    {2, 800, 6000, 12, 4, false, false, 35},    // 32 BP 800-6000/12dB
    {4, 500, 3000, 12, 6, false, false, 36},    // 33 BP 500-3000/12-6dB
    {4, 500, 3000, 36, 24, false, false, 37},   // 34 BP 500-3000/36-24dB
    {4, 800, 4000, 36, 24, false, false, 38},   // 35 BP 800-4000/36-24dB
    {4, 1200, 4000, 36, 24, false, false, 39},  // 36 BP 1200-4000/36-24dB
    {5, 0, 1500, 24, 0, false, true, 40},       // 37 Scan 0-1500-0/24dB
    {5, 0, 2000, 24, 0, false, true, 41},       // 38 Scan 0-2000-0/24dB
    {5, 0, 3000, 24, 0, false, true, 42},       // 39 Scan 0-3000-0/24dB
    {5, 0, 4000, 24, 0, false, true, 43},       // 40 Scan 0-4000-0/24dB
    {5, 1000, 2000, 24, 0, false, true, 44},    // 41 Scan 1000-2000-1000/24dB
    {5, 1000, 4000, 24, 0, false, true, 45},    // 42 Scan 1000-4000-1000/24dB
    {5, 1500, 5000, 24, 0, false, true, 46},    // 43 Scan 1500-5000-1500/24dB
    {5, 2000, 6000, 24, 0, false, true, 47},    // 44 Scan 2000-6000-2000/24dB
    {5, 0, 8000, 24, 0, true, false, 48},       // 45 Scan 8000-0/24dB
    {5, 0, 8000, 36, 0, true, false, 49},       // 46 Scan 8000-0/36dB
    {5, 0, 8000, 24, 0, false, false, 50},      // 47 Scan 0-8000/24dB
    {5, 0, 8000, 36, 0, false, false, 51},      // 48 Scan 0-8000/36dB
    {5, 0, 4000, 24, 0, false, false, 52},      // 49 Scan 0-4000/24dB
    {5, 0, 4000, 24, 0, true, false, 53},       // 50 Scan 4000-0/24dB
    {4, 375, -1, 6, 0, false, false, 2},        // 51 HP 375/6dB
    {4, 375, -1, 12, 0, false, false, 3},       // 52 HP 375/12dB
    {4, 375, -1, 24, 0, false, false, 4},       // 53 HP 375/24dB
    {5, 4000, 8000, 24, 0, false, false, 54},   // 54 Scan 4000-8000/24dB
    {5, 4000, 8000, 24, 0, true, false, 55},    // 55 Scan 8000-4000/24dB
}};

// Copies an entry's parameters into the form that FormatFilterText and the lookups take; the name
// is not carried over.
TFilterParams ParamsOf(const TFilterValueInfo& info) {
    return {info.FiltMode, info.HPSlope, info.HPFilter, info.Stop_f,
            info.Reverse,  info.Peak,    info.Predef};
}

// Filter names are data as well as text: the filter list is searched by them and the
// spreadsheet holds them, so they stay as the table writes them in every language.
namespace {

QString HighPass(int l, int s) {
    return SourceStrF(S::FiltHighPass, {(long long)l, (long long)s});
}
QString LowPass(int u, int s) {
    return SourceStrF(S::FiltLowPass, {(long long)u, (long long)s});
}
QString BandPass(int l, int u, int s) {
    return SourceStrF(S::FiltBandPass, {(long long)l, (long long)u, (long long)s});
}

}  // namespace

// Predef is read only in the edge modes, where it holds the slope of the upper edge (s2).
// Parameters outside the rules of the mode give the None text, or an empty text for the high-pass
// mode.
QString FormatFilterText(const TFilterParams& p, int mode) {
    const int l = p.HPFilter, u = p.Stop_f, s = p.HPSlope, s2 = p.Predef;
    switch (mode) {
        case FM_HIGHPASS:
            // A high-pass with an upper edge is no form the editors produce; it has no text.
            if (l > 0 && u <= 0) return HighPass(l, s);
            return {};
        case FM_PREDEFINED:
            // A band-pass here needs no slope check; a high-pass or low-pass needs a slope above
            // 0.
            if (l > 0 && u > 0) return BandPass(l, u, s);
            if (l > 0 && u <= 0 && s > 0) return HighPass(l, s);
            if (l <= 0 && u > 0 && s > 0) return LowPass(u, s);
            return SourceStr(S::FiltNone);
        case FM_LOWPASS:
            if (l <= 0 && u > 0 && s > 0) return LowPass(u, s);
            return SourceStr(S::FiltNone);
        case FM_EDGES:
        case FM_EDGES_OLD:
            // Example: lower 500, upper 3000, slope 12, Predef 6 takes the two-slope text; with
            // Predef 12 both slopes agree and the one-slope band-pass text is used.
            if (l > 0 && u > 0) {
                if (s2 == s && s2 > 0) return BandPass(l, u, s);
                if (s > 0 && s2 > 0)
                    return SourceStrF(S::FiltBandPassTwoSlopes,
                                      {(long long)l, (long long)u, (long long)s, (long long)s2});
                return SourceStr(S::FiltNone);
            }
            // A single edge needs the other edge's slope to be 0, so a high-pass with a stray
            // upper slope falls to None.
            if (l > 0 && u <= 0 && s > 0 && s2 == 0) return HighPass(l, s);
            if (l <= 0 && u > 0 && s == 0 && s2 > 0) return LowPass(u, s2);
            return SourceStr(S::FiltNone);
        case FM_SCAN:
            // An upper edge of -1 gives None here, while a lower edge of 0 is allowed, as in the
            // "Scan 0-..." entries.
            if (l < 0 || u < 0) return SourceStr(S::FiltNone);
            // Peak is tested before Reverse, so an entry with both set reads as a peak scan;
            // Reverse only swaps the two frequencies in the text, as catalog entry 45 shows.
            if (p.Peak)
                return SourceStrF(S::FiltScanPeak,
                                  {(long long)l, (long long)u, (long long)l, (long long)s});
            if (p.Reverse)
                return SourceStrF(S::FiltScan, {(long long)u, (long long)l, (long long)s});
            return SourceStrF(S::FiltScan, {(long long)l, (long long)u, (long long)s});
        default:  // FM_NONE and anything unknown
            return SourceStr(S::FiltNone);
    }
}

QString FormatFilterText(const TFilterValueInfo& info) {
    return FormatFilterText(ParamsOf(info), info.FiltMode);
}

namespace {

// Each mode compares its own set of fields. The high-pass rule does not compare FiltMode but does
// compare Reverse, Peak and Predef; the old edges rule leaves Predef out, the old form having one
// slope.
bool Matches(const TFilterValueInfo& e, const TFilterParams& p, int mode, bool byPredef) {
    switch (mode) {
        case FM_HIGHPASS:
            return e.HPSlope == p.HPSlope && e.HPFilter == p.HPFilter && e.Stop_f == p.Stop_f &&
                   e.Reverse == p.Reverse && e.Peak == p.Peak && e.Predef == p.Predef;
        case FM_PREDEFINED:
            if (e.FiltMode != FM_PREDEFINED) return false;
            // With byPredef, a predefined entry is recognized by its Predef number alone, whatever
            // its edges and slope.
            if (byPredef) return e.Predef == p.Predef;
            return e.HPFilter == p.HPFilter && e.Stop_f == p.Stop_f && e.HPSlope == p.HPSlope;
        case FM_LOWPASS:
            return e.FiltMode == FM_LOWPASS && e.Stop_f == p.Stop_f && e.HPSlope == p.HPSlope;
        case FM_EDGES:
            return e.FiltMode == FM_EDGES && e.HPFilter == p.HPFilter && e.HPSlope == p.HPSlope &&
                   e.Stop_f == p.Stop_f && e.Predef == p.Predef;
        case FM_SCAN:
            return e.FiltMode == FM_SCAN && e.HPFilter == p.HPFilter && e.HPSlope == p.HPSlope &&
                   e.Stop_f == p.Stop_f && e.Reverse == p.Reverse && e.Peak == p.Peak;
        case FM_EDGES_OLD:
            return e.FiltMode == FM_EDGES_OLD && e.HPFilter == p.HPFilter &&
                   e.HPSlope == p.HPSlope && e.Stop_f == p.Stop_f;
        default:
            return false;
    }
}

}  // namespace

// The first match in list order wins, so a catalog entry is preferred over a custom entry with the
// same values. FM_NONE ignores the parameters and finds the first entry whose mode is FM_NONE; no
// match gives -1.
int FindFilterEntry(const std::vector<TFilterValueInfo>& list, const TFilterParams& params,
                    int mode, bool byPredef) {
    for (size_t i = 0; i < list.size(); ++i) {
        const bool hit = mode == FM_NONE ? list[i].FiltMode == FM_NONE
                                         : Matches(list[i], params, mode, byPredef);
        if (hit) return static_cast<int>(i);
    }
    return -1;
}

// The 0 upper edge becomes -1 first, so an old form without an upper edge gets an upper slope of
// 0. Example: old form with lower edge 0, upper 4000 and slope 24 becomes edges with HPSlope 0 and
// Predef 24, which FormatFilterText reads as a low-pass of 4000 at 24 dB.
TFilterParams NormalizeSessionFilter(TFilterParams raw) {
    if (raw.Stop_f == 0) raw.Stop_f = -1;
    if (raw.FilterMode == FM_EDGES_OLD) {
        // The old form had one slope for both edges; the upper edge now carries its own.
        raw.Predef = raw.Stop_f > 0 ? raw.HPSlope : 0;
        if (raw.HPFilter <= 0) raw.HPSlope = 0;
        raw.FilterMode = FM_EDGES;
    }
    return raw;
}

// An index outside the catalog returns the info as default-constructed, with no name set. The name
// is made by FormatFilterText from the entry's own mode, so it is the text the catalog comments
// show.
TFilterValueInfo FilterCatalogInfo(int index) {
    TFilterValueInfo info;
    if (index < 0 || index >= FILTER_CATALOG_COUNT) return info;
    const TFilterCatalogEntry& c = FilterCatalog[index];
    info.FiltMode = c.FiltMode;
    info.HPFilter = c.HPFilter;
    info.Stop_f = c.Stop_f;
    info.HPSlope = c.HPSlope;
    info.Predef = c.Predef;
    info.Reverse = c.Reverse;
    info.Peak = c.Peak;
    info.Name = FormatFilterText(info);
    return info;
}

// Inverts Level4Pos into order[position] = catalog index. Example: entry 51 (HP 375/6dB) has
// position 2, so order[2] is 51 and it is listed right after HP 250. Each position must occur
// once: a position no entry has stays 0, the None entry, and a repeated one keeps the later entry.
std::array<int, FILTER_CATALOG_COUNT> FilterLevel4Order() {
    std::array<int, FILTER_CATALOG_COUNT> order{};
    for (int i = 0; i < FILTER_CATALOG_COUNT; ++i) order[FilterCatalog[i].Level4Pos] = i;
    return order;
}

namespace {

enum class TBand { L0, L1, L2, L3, L4, Admin };

// Every threshold is an unsigned comparison with a level code, so a code between two levels
// acts as the lower one.
TBand BandOf(TAccessLevel level) {
    if (level >= LEVEL_ADMIN) return TBand::Admin;
    if (level >= LEVEL_4) return TBand::L4;
    if (level >= LEVEL_3) return TBand::L3;
    if (level >= LEVEL_2) return TBand::L2;
    if (level >= LEVEL_1) return TBand::L1;
    return TBand::L0;
}

// Catalog indexes of the short filter lists. With the microphone on, Level 2 and Level 3 are
// offered the same list that Level 2 may keep.
constexpr std::array<int, 6> kMicFiltersLevel2 = {0, 2, 4, 5, 6, 7};     // ... HP 2500/6dB
constexpr std::array<int, 7> kMicFiltersLevel3 = {0, 1, 2, 3, 4, 5, 6};  // ... HP 2000/24dB
constexpr std::array<int, 7> kFiltersLevel3 = {0, 2, 4, 5, 6, 8, 9};     // ... HP 3000/24dB

// Formats each listed catalog entry again and compares the text, so any filter, custom or not,
// whose name reads the same passes.
template <size_t N>
bool NameInCatalog(const QString& name, const std::array<int, N>& indexes) {
    for (int i : indexes)
        if (FilterCatalogInfo(i).Name == name) return true;
    return false;
}

}  // namespace

// Level 0 and 1 keep no filter with the microphone on; Level 2 keeps only its own short list, and
// every higher band, administrators included, keeps the Level 3 list.
bool FilterAllowedWithMic(const QString& name, TAccessLevel level) {
    switch (BandOf(level)) {
        case TBand::L0:
        case TBand::L1:
            return false;
        case TBand::L2:
            return NameInCatalog(name, kMicFiltersLevel2);
        default:
            return NameInCatalog(name, kMicFiltersLevel3);
    }
}

// ---------------------------------------------------------------------------------------------
// Microphone

const std::array<TMicValueInfo, MIC_VALUE_COUNT> MicValueTable = {{
    {"None", 0, false, false},
    {"10", 0, true, false},
    {"15", 3, true, false},
    {"20", 1, true, false},
    {"30", 2, true, false},
    {"10R", 0, true, true},
    {"15R", 3, true, true},
    {"20R", 1, true, true},
    {"30R", 2, true, true},
}};

// Example: time id 1, microphone on, no repeat matches the "20" row and returns 3. With the
// microphone off, time and repeat flag are ignored and None is returned; a time id that no row
// carries returns -1.
int MicChoiceIndex(int micTimeId, bool micFlag, bool repeatFlag) {
    // Sessions from files that knew no microphone time carry -1.
    if (micTimeId < 0) return micFlag ? MIC_CHOICE_30R : MIC_CHOICE_NONE;
    if (!micFlag) return MIC_CHOICE_NONE;
    for (int i = 0; i < MIC_VALUE_COUNT; ++i) {
        const TMicValueInfo& m = MicValueTable[i];
        if (m.MicTime_ID == micTimeId && m.MicFlag == micFlag && m.RepeatFlag == repeatFlag)
            return i;
    }
    return -1;
}

int MicValueIndex(const QString& name) {
    for (int i = 0; i < MIC_VALUE_COUNT; ++i)
        if (name == QLatin1String(MicValueTable[i].Name)) return i;
    return -1;
}

// Ids 0 to 3 are 10, 20, 30 and 15 minutes, the order MicValueTable's time column follows ("15"
// carries id 3); any other id gives 0.
int MicTimeMinutes(int micTimeId) {
    static constexpr std::array<int, 4> kMinutes = {10, 20, 30, 15};
    if (micTimeId < 0 || micTimeId >= static_cast<int>(kMinutes.size())) return 0;
    return kMinutes[micTimeId];
}

// ---------------------------------------------------------------------------------------------
// Trigger levels

const std::array<TTriggerLevel, MIC_TRIGGER_COUNT> DefaultMicTriggerLevels = {{
    {0x2A00, 0x2AA0, 0x20DC},
    {0x2AA1, 0x2AA0, 0x1EE0},
    {0x1FB1, 0x1FB0, 0x15EC},
    {0x1611, 0x1610, 0x0E40},
    {0x0FA1, 0x0FA0, 0x09C4},
}};

// Row 0 of each table is also what MicTrigger and MusicTrigger return for an id outside the table.
const std::array<TTriggerLevel, MUSIC_TRIGGER_COUNT> DefaultMusicTriggerLevels = {{
    {0x3200, 0x3270, 0x2034},
    {0x3271, 0x3270, 0x26B8},
    {0x2AA1, 0x2AA0, 0x20DC},
    {0x1F41, 0x1F40, 0x1770},
}};

// The open level has no None choice, unlike the trigger lists.
QStringList MicOpenChoices() {
    return {SourceStr(S::LevelTextLow), SourceStr(S::LevelTextMedium), SourceStr(S::LevelTextHigh)};
}

QStringList MusicTriggerChoices() {
    return {SourceStr(S::LevelTextNone), SourceStr(S::LevelTextLow), SourceStr(S::LevelTextMedium),
            SourceStr(S::LevelTextHigh)};
}

// The microphone list is the music list plus one level above High, so the first four choices sit
// at the same positions in both.
QStringList MicTriggerChoices() {
    return MusicTriggerChoices() << SourceStr(S::LevelTextHighPlus);
}

// ---------------------------------------------------------------------------------------------
// Display texts

QString SourceDisplayName(const QString& sourcepath) {
    for (qsizetype i = 0; i < sourcepath.size(); ++i) {
        const QChar c = sourcepath.at(i);
        if (c == u'~' || c == u'.') return sourcepath.left(i);
    }
    return sourcepath;
}

namespace {
constexpr std::array<int, 3> kBoneAirPercent = {100, 75, 50};
}

// Index 0, 1 and 2 give 100, 75 and 50 percent; any other index gives an empty text.
QString BoneAirText(int boneAir) {
    if (boneAir < 0 || boneAir >= static_cast<int>(kBoneAirPercent.size())) return {};
    return SourceStrF(S::BoneAirPercentFmt, {(long long)kBoneAirPercent[boneAir]});
}

// ---------------------------------------------------------------------------------------------
// Choice lists

namespace {

// With the microphone on only values of 10 or less are kept: Numbers({100, 80, 60}, true) is
// empty.
QStringList Numbers(std::initializer_list<int> values, bool micOn = false) {
    QStringList out;
    for (int v : values)
        if (!micOn || v <= 10) out << QString::number(v);
    return out;
}

// Counts down from `from` to `to`, both included: CountDown(100, 20, 10, false) gives nine values,
// 100 to 20. step must be above 0.
QStringList CountDown(int from, int to, int step, bool micOn) {
    QStringList out;
    for (int v = from; v >= to; v -= step)
        if (!micOn || v <= 10) out << QString::number(v);
    return out;
}

// Each index must lie inside MicValueTable; it is not checked.
QStringList MicNames(std::initializer_list<int> indexes) {
    QStringList out;
    for (int i : indexes) out << QLatin1String(MicValueTable[i].Name);
    return out;
}

}  // namespace

// Only Level 2, 3 and 4 get presets; the lower bands and administrators get an empty list. Level 4
// gets every preset from Pedagogic on, the others stop at the last microphone preset.
QStringList PresetChoices(TAccessLevel level) {
    const TBand band = BandOf(level);
    QStringList out;
    if (band != TBand::L2 && band != TBand::L3 && band != TBand::L4) return out;
    // "Neutral" and "User" are never offered.
    const int last = band == TBand::L4 ? LANGUAGE_COUNT - 1 : LANG_LAST_MIC;
    for (int i = LANG_PEDAGOGIC; i <= last; ++i) out << QLatin1String(LanguageNames[i]);
    return out;
}

// The preset's position in LanguageNames picks its kind: Pedagogic, Reading 1 to 5 (positions 5 to
// 9) or Chant 1 and 2 (positions 3 and 4); an unknown name counts as Other.
QStringList MicChoices(TAccessLevel level, bool pmDataLoaded, const QString& preset) {
    enum { Pedagogic, Reading, Chant, Other } kind = Other;
    const int index = LanguageIndex(preset);
    if (index == LANG_PEDAGOGIC)
        kind = Pedagogic;
    else if (index >= 5 && index <= 9)
        kind = Reading;
    else if (index == 3 || index == 4)
        kind = Chant;

    // Indexes: None 0, 10 1, 15 2, 20 3, 30 4, 10R 5, 15R 6, 20R 7, 30R 8.
    const TBand band = BandOf(level);
    // TBand is ordered L0 to L4 and then Admin, so wide covers Level 3, Level 4 and
    // administrators, and Level 2 only with pm data loaded.
    const bool wide = band >= TBand::L3 || (band == TBand::L2 && pmDataLoaded);
    // The narrow lists never hold 30 or 30R. Example: Level 2 without pm data and preset "Chant 1"
    // gets 10R, 15R and 20R.
    if (!wide) {
        switch (kind) {
            case Pedagogic:
                return MicNames({0, 1, 2, 3});
            case Reading:
                return MicNames({1, 2, 3, 5, 6, 7});
            case Chant:
                return MicNames({5, 6, 7});
            case Other:
                return MicNames({0, 1, 2, 3, 5, 6, 7});
        }
    }
    switch (kind) {
        case Pedagogic:
            return MicNames({0, 1, 2, 3, 4});
        case Reading:
            // None is offered to Reading presets only from Level 4 up, administrators included.
            if (band >= TBand::L4) return MicNames({0, 1, 2, 3, 4, 5, 6, 7, 8});
            return MicNames({1, 2, 3, 4, 5, 6, 7, 8});
        case Chant:
            return MicNames({5, 6, 7, 8});
        case Other:
            if (band == TBand::L2) return MicNames({0, 1, 2, 3, 5, 6, 7, 8});
            return MicNames({0, 1, 2, 3, 4, 5, 6, 7, 8});
    }
    return {};
}

// 30 minutes is added from Level 3 up, and at Level 2 once pm data is loaded.
QStringList TrackDurChoices(TAccessLevel level, bool pmDataLoaded) {
    const TBand band = BandOf(level);
    if (band <= TBand::L1 || (band == TBand::L2 && !pmDataLoaded)) return Numbers({10, 15, 20});
    return Numbers({10, 15, 20, 30});
}

// Level 2 and 3 get 100 % and 75 %, Level 4 all three; the other bands get none.
QStringList BoneAirChoices(TAccessLevel level) {
    int count = 0;
    switch (BandOf(level)) {
        case TBand::L2:
        case TBand::L3:
            count = 2;
            break;
        case TBand::L4:
            count = 3;
            break;
        default:
            break;
    }
    QStringList out;
    for (int i = 0; i < count; ++i) out << BoneAirText(i);
    return out;
}

// Level 4 gets 12 down to 0, or 10 down to 0 with the microphone on; administrators get an empty
// list.
QStringList DelayChoices(TAccessLevel level, bool micOn) {
    switch (BandOf(level)) {
        case TBand::L0:
        case TBand::L1:
        case TBand::L2:
            return Numbers({10, 8}, micOn);
        case TBand::L3:
            return Numbers({10, 8, 7, 5}, micOn);
        case TBand::L4:
            return CountDown(12, 0, 1, micOn);
        case TBand::Admin:
            break;
    }
    return {};
}

// Level 0 and 1 get an empty list with the microphone on, since all their values exceed 10.
QStringList PresessionChoices(TAccessLevel level, bool micOn, bool standardProgram) {
    switch (BandOf(level)) {
        case TBand::L0:
        case TBand::L1:
            return Numbers({100, 80, 60}, micOn);
        case TBand::L2:
            // The microphone presets need a presession of 10 or less; Level 2 is offered 10
            // then, although its list without the microphone holds no such value.
            return micOn ? Numbers({10}) : Numbers({100, 80, 60, 40});
        case TBand::L3:
            return Numbers({100, 80, 60, 40, 20, 10}, micOn);
        case TBand::L4:
            // 100 to 20 in steps of 10, then 10 to 0 in steps of 1; with the microphone on the
            // first part drops out and 10 to 0 remain.
            return CountDown(100, 20, 10, micOn) + CountDown(10, 0, 1, micOn);
        case TBand::Admin:
            break;
    }
    return {};
}

QStringList BalanceChoices() {
    return CountDown(10, 1, 1, false);
}

QStringList BoneBoostChoices() {
    return Numbers({0, 6, 12});
}

// ---------------------------------------------------------------------------------------------
// Device codes

namespace {

// An unknown value gets code 0, the same as the table's first value: EdgeFreqCode(750) and
// EdgeFreqCode(0) both give 0.
template <size_t N>
int CodeOf(const std::array<int, N>& table, int value) {
    const auto it = std::find(table.begin(), table.end(), value);
    return it == table.end() ? 0 : static_cast<int>(it - table.begin());
}

// A code outside the table gives 0.
template <size_t N>
int ValueOf(const std::array<int, N>& table, int code) {
    if (code < 0 || code >= static_cast<int>(N)) return 0;
    return table[code];
}

constexpr std::array<int, 11> kEdgeFreqs = {0,    500,  1000, 1500, 2000, 2500,
                                            3000, 4000, 5000, 6000, 8000};
constexpr std::array<int, 6> kSlopes6 = {6, 12, 18, 24, 30, 36};
constexpr std::array<int, 4> kSlopes4 = {6, 12, 24, 36};
// Not sorted, since the position is the device code: UpperEdgeFreqCode(6000) is 3, and 1800 shares
// code 0 with any unknown frequency.
constexpr std::array<int, 14> kUpperEdgeFreqs = {1800, 3000, 4000, 6000, 500,  1500, 2000,
                                                 2500, 7000, 8000, 800,  1000, 1200, 5000};
constexpr std::array<int, 17> kLowerEdgeFreqs = {
    0, 250, 375, 500, 800, 1000, 1200, 1500, 1800, 2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000};
constexpr std::array<int, 17> kLowerEdgeCodesShallow = {0, 15, 17, 1, 12, 2, 13, 3, 14,
                                                        4, 5,  6,  7, 8,  9, 16, 10};
constexpr std::array<int, 17> kLowerEdgeCodesSteep = {0,  10,  16,  22,  37,  47,  57,  72, 87,
                                                      97, 122, 147, 157, 167, 177, 187, 197};
constexpr std::array<int, 4> kMicTimeCodes = {0x10, 0x20, 0x30, 0x70};

// The code table of a lower edge for a slope; null for a slope that has none.
const std::array<int, 17>* LowerEdgeTable(int slope) {
    // Negative slopes, 6 and 12 share one code table, 24 and 36 the other; any other slope has no
    // lower edge code and yields 0 both ways.
    if (slope < 0 || slope == 6 || slope == 12) return &kLowerEdgeCodesShallow;
    if (slope == 24 || slope == 36) return &kLowerEdgeCodesSteep;
    return nullptr;
}

}  // namespace

int EdgeFreqCode(int hz) {
    return CodeOf(kEdgeFreqs, hz);
}
int EdgeFreqFromCode(int code) {
    return ValueOf(kEdgeFreqs, code);
}
// The code is the position among six slopes here and among four in SlopeCode4: 24 dB is code 3 in
// the first and 2 in the second.
int SlopeCode6(int db) {
    return CodeOf(kSlopes6, db);
}
int SlopeFromCode6(int code) {
    return ValueOf(kSlopes6, code);
}
int SlopeCode4(int db) {
    return CodeOf(kSlopes4, db);
}
int SlopeFromCode4(int code) {
    return ValueOf(kSlopes4, code);
}

// 24 and 36 get the codes SlopeCode6 gives them (3 and 5); every other slope gives 0.
int ScanSlopeCode(int db) {
    if (db == 24) return 3;
    if (db == 36) return 5;
    return 0;
}

int ScanSlopeFromCode(int code) {
    if (code == 3) return 24;
    if (code == 5) return 36;
    return 0;
}

int UpperEdgeFreqCode(int hz) {
    return CodeOf(kUpperEdgeFreqs, hz);
}
int UpperEdgeFreqFromCode(int code) {
    return ValueOf(kUpperEdgeFreqs, code);
}

// The frequency's position in kLowerEdgeFreqs picks the code from the slope's table: 1000 Hz sits
// at position 5, so slope 24 gives 47 and slope 12 gives 2.
int LowerEdgeCode(int hz, int slope) {
    const auto* codes = LowerEdgeTable(slope);
    if (!codes) return 0;
    const auto it = std::find(kLowerEdgeFreqs.begin(), kLowerEdgeFreqs.end(), hz);
    if (it == kLowerEdgeFreqs.end()) return 0;
    return (*codes)[it - kLowerEdgeFreqs.begin()];
}

// The reverse lookup searches the code in the slope's table: code 47 with slope 24 gives 1000. An
// unknown code gives 0, the same as 0 Hz.
int LowerEdgeFreqFromCode(int code, int slope) {
    const auto* codes = LowerEdgeTable(slope);
    if (!codes) return 0;
    const auto it = std::find(codes->begin(), codes->end(), code);
    if (it == codes->end()) return 0;
    return kLowerEdgeFreqs[it - codes->begin()];
}

// Ids 0 to 3 give the codes 0x10, 0x20, 0x30 and 0x70; any other id gives 0.
int MicTimeCode(int micTimeId) {
    return ValueOf(kMicTimeCodes, micTimeId);
}

int MicTimeIdFromCode(int code) {
    // 0x70 (15 minutes) is sent but never recognized when read back.
    switch (code) {
        case 0x10:
            return 0;
        case 0x20:
            return 1;
        case 0x30:
            return 2;
        default:
            return -1;
    }
}

// ---------------------------------------------------------------------------------------------
// The SR order list

void TSROrderList::Assign(QStringList lines) {
    // Example: for "a", "b", "a" the index holds a at 0 and b at 1.
    FLines = std::move(lines);
    FIndex.clear();
    FIndex.reserve(FLines.size());
    // Walking backwards leaves the first position of a repeated text.
    for (int i = FLines.size() - 1; i >= 0; --i) FIndex[FLines[i]] = i;
}

// ---------------------------------------------------------------------------------------------
// The process-wide lists

TDataDef::TDataDef()
    : MicTriggerLevels(DefaultMicTriggerLevels), MusicTriggerLevels(DefaultMusicTriggerLevels) {
    // The trigger tables start as copies of the defaults; then the source lists, the microphone
    // names and the filter list are built.
    ResetSourceLists();
    for (const TMicValueInfo& m : MicValueTable) MicValueList << QLatin1String(m.Name);
    // Leaves room for custom entries beyond the catalog, which AddCustomFilterEntry appends.
    FilterList.reserve(FILTER_CATALOG_COUNT + 16);
    // Catalog order is kept, so FilterList[i] is catalog entry i; FilterChoices and
    // FilterIndexForSession rely on that.
    for (int i = 0; i < FILTER_CATALOG_COUNT; ++i) FilterList.push_back(FilterCatalogInfo(i));
    // Scan filter names follow the Level 4 order, not the catalog order.
    for (int i : FilterLevel4Order())
        if (FilterList[i].FiltMode == FM_SCAN) ScanFilterNames << FilterList[i].Name;
}

// Titles and prefix lists pair by position: MU, the actives, GM, EXT and VL, which has no
// prefixes. Both are replaced whole, so any change made to them is lost.
void TDataDef::ResetSourceLists() {
    SourceListTitles = {Str(S::SourceListTitleMU), Str(S::SourceListTitleACTIVES),
                        Str(S::SourceListTitleGM), Str(S::SourceListTitleEXT),
                        Str(S::SourceListTitleVL)};
    SourcePrefixes = {QStringList{"MU"},
                      QStringList{"GR", "CRS", "VG", "ASR", "AR", "RSR", "RDPR", "RNR", "2GR"},
                      QStringList{"GM", "GFM"}, QStringList{"X"}, QStringList{}};
}

// Always appends, even when an equal entry exists; the mode comes from the argument, not from
// params.FilterMode, and the name is FormatFilterText's text for that mode.
QString TDataDef::AddCustomFilterEntry(const TFilterParams& params, int mode) {
    TFilterValueInfo info;
    info.HPSlope = params.HPSlope;
    info.HPFilter = params.HPFilter;
    info.Stop_f = params.Stop_f;
    info.Reverse = params.Reverse;
    info.Peak = params.Peak;
    info.Predef = params.Predef;
    info.FiltMode = mode;
    info.Name = FormatFilterText(params, mode);
    FilterList.push_back(info);
    return info.Name;
}

// Looks for the normalized filter among all entries by the rule of its mode, predefined ones by
// Predef alone; then for a custom entry with equal parameters; only then appends one, whose index
// is the list's last.
int TDataDef::FilterIndexForSession(const TFilterParams& raw) {
    const TFilterParams p = NormalizeSessionFilter(raw);
    const int found = FindFilterEntry(FilterList, p, p.FilterMode, true);
    if (found >= 0) return found;
    // Kinds no rule matches (a damaged FilterMode) would otherwise add one more entry at every
    // reload of the day; an identical custom entry from an earlier reading is used instead.
    for (size_t i = FILTER_CATALOG_COUNT; i < FilterList.size(); ++i)
        if (ParamsOf(FilterList[i]) == p) return static_cast<int>(i);
    AddCustomFilterEntry(p, p.FilterMode);
    return static_cast<int>(FilterList.size()) - 1;
}

// Copies entries out of FilterList by catalog index, so custom entries are never offered. Level 2
// without the microphone gets the None entry alone; Level 0, 1 and administrators get an empty
// list.
std::vector<TFilterValueInfo> TDataDef::FilterChoices(TAccessLevel level, bool micOn) const {
    std::vector<TFilterValueInfo> out;
    auto take = [&](auto indexes) {
        for (int i : indexes) out.push_back(FilterList[i]);
    };
    switch (BandOf(level)) {
        case TBand::L2:
            if (micOn)
                take(kMicFiltersLevel2);
            else
                take(std::array<int, 1>{0});
            break;
        case TBand::L3:
            if (micOn)
                take(kMicFiltersLevel2);
            else
                take(kFiltersLevel3);
            break;
        case TBand::L4:
            // Level 4 gets the whole catalog in Level 4 order, whether the microphone is on or
            // not.
            take(FilterLevel4Order());
            break;
        default:
            break;
    }
    return out;
}

// An id outside the table falls back to the first row; the reference points into this object's own
// table.
const TTriggerLevel& TDataDef::MicTrigger(int micTriggerId) const {
    if (micTriggerId < 0 || micTriggerId >= MIC_TRIGGER_COUNT) return MicTriggerLevels[0];
    return MicTriggerLevels[micTriggerId];
}

const TTriggerLevel& TDataDef::MusicTrigger(int triggerId) const {
    if (triggerId < 0 || triggerId >= MUSIC_TRIGGER_COUNT) return MusicTriggerLevels[0];
    return MusicTriggerLevels[triggerId];
}

}  // namespace velquin
