/*
 * Checks the preset, filter, microphone and device-code tables, and the lookups built on them,
 * against fixed expectations. Most tests run a table of cases in a loop. The helpers Join and
 * Names turn a list into one comma-joined string, so a whole choice list is compared in one
 * assertion. P builds a filter parameter set from positional arguments. Several tests build a
 * TDataDef and read its FilterList, whose order must match kCatalogNames; the session tests grow
 * that list by appending entries, so their expected indices depend on the order of calls within
 * each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "Data_def.h"

using namespace velquin;

namespace {

// The texts users know the catalog entries by, in catalog order.
const char* const kCatalogNames[FILTER_CATALOG_COUNT] = {"None",
                                                         "HP 250/24dB",
                                                         "HP 500/24dB",
                                                         "HP 1000/12dB",
                                                         "HP 1000/24dB",
                                                         "HP 1500/24dB",
                                                         "HP 2000/24dB",
                                                         "HP 2500/6dB",
                                                         "HP 2500/24dB",
                                                         "HP 3000/24dB",
                                                         "HP 4000/24dB",
                                                         "HP 5000/24dB",
                                                         "HP 6000/24dB",
                                                         "HP 7000/24dB",
                                                         "HP 8000/24dB",
                                                         "HP 4000/36dB",
                                                         "HP 5000/36dB",
                                                         "HP 6000/36dB",
                                                         "HP 7000/36dB",
                                                         "HP 8000/36dB",
                                                         "LP 0-1500/24dB",
                                                         "LP 0-2000/24dB",
                                                         "LP 0-2500/24dB",
                                                         "LP 0-3000/24dB",
                                                         "LP 0-4000/12dB",
                                                         "LP 0-4000/24dB",
                                                         "LP 0-6000/12dB",
                                                         "LP 0-6000/24dB",
                                                         "BP 1000-3000/24dB",
                                                         "BP 1500-4000/24dB",
                                                         "BP 2000-4000/24dB",
                                                         "BP 2000-6000/24dB",
                                                         "BP 800-6000/12dB",
                                                         "BP 500-3000/12-6dB",
                                                         "BP 500-3000/36-24dB",
                                                         "BP 800-4000/36-24dB",
                                                         "BP 1200-4000/36-24dB",
                                                         "Scan 0-1500-0/24dB",
                                                         "Scan 0-2000-0/24dB",
                                                         "Scan 0-3000-0/24dB",
                                                         "Scan 0-4000-0/24dB",
                                                         "Scan 1000-2000-1000/24dB",
                                                         "Scan 1000-4000-1000/24dB",
                                                         "Scan 1500-5000-1500/24dB",
                                                         "Scan 2000-6000-2000/24dB",
                                                         "Scan 8000-0/24dB",
                                                         "Scan 8000-0/36dB",
                                                         "Scan 0-8000/24dB",
                                                         "Scan 0-8000/36dB",
                                                         "Scan 0-4000/24dB",
                                                         "Scan 4000-0/24dB",
                                                         "HP 375/6dB",
                                                         "HP 375/12dB",
                                                         "HP 375/24dB",
                                                         "Scan 4000-8000/24dB",
                                                         "Scan 8000-4000/24dB"};

// Joining with commas turns a whole list into one string, so a failed comparison prints every
// entry; an empty list gives an empty string, which is how the tests express "no choices".
QString Join(const QStringList& list) {
    return list.join(u',');
}

// Only each entry's Name is kept, in list order, so a choice list is checked by its names;
// parameters are checked separately where they matter.
QString Names(const std::vector<TFilterValueInfo>& list) {
    QStringList out;
    for (const auto& f : list) out << f.Name;
    return out.join(u',');
}

// The arguments come in reading order (kind, lower edge, upper edge, slope), but the braced list
// fills the members in another order: the slope goes second and s2 last. The failure messages read
// lower as HPFilter, upper as Stop_f, slope as HPSlope and s2 as Predef. In modes 4 and 6, s2 acts
// as the upper edge's slope, so P(4, 500, 3000, 12, 6) reads "BP 500-3000/12-6dB". An upper edge
// of -1 means none.
TFilterParams P(int mode, int l, int u, int s, int s2 = 0, bool rev = false, bool peak = false) {
    return {mode, s, l, u, rev, peak, s2};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Presets

TEST(Presets, IndexIsExactAndCaseSensitive) {
    // Lookup is by whole, exact name: a changed case, a trailing space, the empty string or an
    // unknown name each give -1, as the cases below check.
    EXPECT_EQ(LanguageIndex("Neutral"), 0);
    EXPECT_EQ(LanguageIndex("Pedagogic"), LANG_PEDAGOGIC);
    EXPECT_EQ(LanguageIndex("Reading 5"), LANG_LAST_MIC);
    EXPECT_EQ(LanguageIndex("German"), LANG_FIRST_LANGUAGE);
    EXPECT_EQ(LanguageIndex("Tunesian"), 34);
    EXPECT_EQ(LanguageIndex("pedagogic"), -1);
    EXPECT_EQ(LanguageIndex("Pedagogic "), -1);
    EXPECT_EQ(LanguageIndex(""), -1);
    EXPECT_EQ(LanguageIndex("Klingon"), -1);
    // Every name maps back to its own row, so no duplicate name hides a later row.
    for (int i = 0; i < LANGUAGE_COUNT; ++i) EXPECT_EQ(LanguageIndex(LanguageNames[i]), i);
    // Codes are looked up by row number, not by name.
    EXPECT_STREQ(LanguageCodes[2], "PD");
    EXPECT_STREQ(LanguageCodes[28], "CHG");
}

TEST(Presets, DefaultsTestAndFixedLanguages) {
    // All six values after the row must equal that row's defaults; changing only the fifth or the
    // sixth value by one, as the next two lines do, gives false.
    EXPECT_TRUE(LanguageHasDefaults(2, 5, -5, -5, 5, 10, 100));
    EXPECT_FALSE(LanguageHasDefaults(2, 5, -5, -5, 5, 9, 100));
    EXPECT_FALSE(LanguageHasDefaults(2, 5, -5, -5, 4, 10, 100));
    EXPECT_TRUE(LanguageHasDefaults(15, 0, 0, 5, -5, 0, 8));  // Spanish
    EXPECT_TRUE(LanguageHasDefaults(34, 0, 0, 5, -5, 4, 4));  // Tunesian, the last row
    EXPECT_TRUE(LanguageHasDefaults(4, 5, -5, -3, 3, 3, 6));  // Chant 2
    // Rows outside the table, below 0 or past the last row at 34, give false instead of reading
    // beyond it.
    EXPECT_FALSE(LanguageHasDefaults(-1, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(LanguageHasDefaults(35, 0, 0, 0, 0, 0, 0));
    // Exactly the rows from LANG_FIRST_LANGUAGE on are fixed, and exactly rows 3 to 9 count as
    // microphone presets; row 4 is Chant 2 according to the case above.
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        EXPECT_EQ(LanguageDefaults[i].Fixed, i >= LANG_FIRST_LANGUAGE) << i;
        EXPECT_EQ(IsMicPreset(i), i >= 3 && i <= 9) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Filter texts

TEST(FilterText, EveryModeAndItsEdges) {
    struct Case {
        TFilterParams p;
        int mode;
        const char* text;
    };
    // Modes 0, 7 and -1 give "None" whatever the edges. High-pass is the only rule that yields an
    // empty text, not "None", when the edges do not fit. For scans, Peak makes the text run
    // lower-upper-lower, so 1000 and 2000 read "1000-2000-1000". Reverse alone runs from the upper
    // edge to the lower, so 0 and 8000 read "8000-0". A zero upper edge still prints as "0-0".
    const Case cases[] = {
        {P(0, 500, 3000, 24), 0, "None"},
        {P(0, 500, -1, 24), 7, "None"},
        {P(0, 500, -1, 24), -1, "None"},
        // High-pass: only a lower edge gives a text; anything else has none at all.
        {P(1, 500, -1, 24), 1, "HP 500/24dB"},
        {P(1, 500, 3000, 24), 1, ""},
        {P(1, 0, -1, 24), 1, ""},
        // Predefined: described by its edges.
        {P(2, 800, 6000, 12, 4), 2, "BP 800-6000/12dB"},
        {P(2, 1000, -1, 12), 2, "HP 1000/12dB"},
        {P(2, 1000, -1, 0), 2, "None"},
        {P(2, 0, 4000, 24, 2), 2, "LP 0-4000/24dB"},
        {P(2, 0, -1, 24), 2, "None"},
        // Low-pass: a lower edge makes it none.
        {P(3, 0, 3000, 24), 3, "LP 0-3000/24dB"},
        {P(3, 500, 3000, 24), 3, "None"},
        {P(3, 0, 3000, 0), 3, "None"},
        // Edges with separate slopes.
        {P(4, 1000, 3000, 24, 24), 4, "BP 1000-3000/24dB"},
        {P(4, 500, 3000, 12, 6), 4, "BP 500-3000/12-6dB"},
        {P(4, 500, 3000, 0, 24), 4, "None"},
        {P(4, 500, 3000, 24, 0), 4, "None"},
        {P(4, 250, -1, 24, 0), 4, "HP 250/24dB"},
        {P(4, 250, -1, 24, 12), 4, "None"},
        {P(4, 0, 4000, 0, 24), 4, "LP 0-4000/24dB"},
        {P(4, 0, 4000, 24, 24), 4, "None"},
        {P(6, 1200, 4000, 36, 24), 6, "BP 1200-4000/36-24dB"},
        {P(6, 0, 4000, 0, 24), 6, "LP 0-4000/24dB"},
        // Scans: Peak wins over Reverse; a negative edge gives none, zero does not.
        {P(5, 0, 1500, 24, 0, false, true), 5, "Scan 0-1500-0/24dB"},
        {P(5, 1000, 2000, 24, 0, true, true), 5, "Scan 1000-2000-1000/24dB"},
        {P(5, 0, 8000, 36, 0, true, false), 5, "Scan 8000-0/36dB"},
        {P(5, 4000, 8000, 24), 5, "Scan 4000-8000/24dB"},
        {P(5, -1, 8000, 24), 5, "None"},
        {P(5, 0, -1, 24), 5, "None"},
        {P(5, 0, 0, 24), 5, "Scan 0-0/24dB"},
    };
    // Each failure prints the mode and the four numbers, since the case table carries no labels of
    // its own.
    for (const Case& c : cases)
        EXPECT_EQ(FormatFilterText(c.p, c.mode), QString::fromUtf8(c.text))
            << "mode " << c.mode << " L " << c.p.HPFilter << " U " << c.p.Stop_f << " S "
            << c.p.HPSlope << " S2 " << c.p.Predef;
}

// ---------------------------------------------------------------------------------------------
// The catalog

TEST(FilterCatalog, ComputedNamesAndFilterList) {
    // A fresh TDataDef holds one FilterList entry per catalog row; each entry's name must equal
    // kCatalogNames and its kind must equal the FilterCatalog row's.
    const TDataDef data;
    ASSERT_EQ(data.FilterList.size(), size_t(FILTER_CATALOG_COUNT));
    for (int i = 0; i < FILTER_CATALOG_COUNT; ++i) {
        EXPECT_EQ(data.FilterList[i].Name, QString::fromUtf8(kCatalogNames[i])) << i;
        EXPECT_EQ(data.FilterList[i].FiltMode, FilterCatalog[i].FiltMode) << i;
    }
    // Computed from its edges, not the device's name of predefined filter 4.
    EXPECT_EQ(data.FilterList[32].Name, "BP 800-6000/12dB");
    // Entry 32 carries predefined number 4, yet its name is the edge text; the device's own name
    // for 4 differs from it by the extra U.
    EXPECT_EQ(data.FilterList[32].Predef, 4);
    EXPECT_STREQ(PredefFilterNames[4], "BPU 800-6000/12dB");
    // The microphone texts run from "None" to "30R", one per MIC_VALUE_COUNT row.
    EXPECT_EQ(data.MicValueList.size(), MIC_VALUE_COUNT);
    EXPECT_EQ(data.MicValueList.first(), "None");
    EXPECT_EQ(data.MicValueList.last(), "30R");
}

TEST(FilterCatalog, Level4OrderIsAPermutationWithTheHP375EntriesEarly) {
    // The order lists catalog indices for the level-4 choice list; sorting it and comparing with
    // 0, 1, 2 and so on proves that each index appears exactly once.
    const auto order = FilterLevel4Order();
    std::array<int, FILTER_CATALOG_COUNT> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::array<int, FILTER_CATALOG_COUNT> expected{};
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sorted, expected);

    // The pairs are (position, catalog index). The three HP 375 entries, catalog 51 to 53, move up
    // to positions 2 to 4. Catalog entries 2 to 50 therefore shift three places down: 20 lands at
    // 23 and 50 at 53. Entries 0, 1, 54 and 55 keep their places.
    const std::pair<int, int> known[] = {{0, 0}, {1, 1},   {2, 51},  {3, 52},  {4, 53}, {5, 2},
                                         {6, 3}, {23, 20}, {53, 50}, {54, 54}, {55, 55}};
    for (auto [pos, index] : known) EXPECT_EQ(order[pos], index) << "position " << pos;

    const TDataDef data;
    // The scan names are the scan entries in catalog order, 37 to 50 and then 54 and 55, sixteen
    // in all, without "None".
    ASSERT_EQ(data.ScanFilterNames.size(), 16);
    EXPECT_EQ(data.ScanFilterNames.first(), "Scan 0-1500-0/24dB");
    EXPECT_EQ(data.ScanFilterNames.last(), "Scan 8000-4000/24dB");
    EXPECT_FALSE(data.ScanFilterNames.contains("None"));
}

// ---------------------------------------------------------------------------------------------
// Finding a filter entry

TEST(FindFilter, RulesPerMode) {
    const TDataDef data;
    const auto& list = data.FilterList;
    struct Case {
        TFilterParams p;
        int mode;
        bool byPredef;
        int index;
    };
    // An index of -1 means not found. byPredef matters only in mode 2: with it the predefined
    // number is matched, so 4 finds 32, 0 finds 24 and 17 finds nothing. Without it the edges and
    // slope are matched and the number is ignored, so s2 99 still finds 27. Mode 1 compares the
    // lower edge and Reverse, and an upper edge of 3000 finds nothing. In mode 5, Reverse finds
    // the 8000-0 entry 45, neither flag finds the 0-8000 entry 47, and Peak alone finds none.
    // Modes 9 and -1 give -1.
    const Case cases[] = {
        // Mode 0 ignores every parameter.
        {P(0, 1234, 99, 7, 3, true, true), 0, true, 0},
        // Mode 1 does not compare the kind: the mode-4 high-pass at 250 Hz matches.
        {P(1, 250, -1, 24), 1, true, 1},
        {P(1, 500, -1, 24), 1, true, 2},
        {P(1, 500, -1, 24, 0, true), 1, true, -1},
        {P(1, 500, 3000, 24), 1, true, -1},
        // Mode 2: by number, or by edges.
        {P(2, 0, 0, 0, 4), 2, true, 32},
        {P(2, 0, 0, 0, 0), 2, true, 24},
        {P(2, 0, 6000, 24, 99), 2, false, 27},
        {P(2, 0, 1500, 24), 2, false, -1},  // only a low-pass (mode 3) has these edges
        {P(2, 0, 0, 0, 17), 2, true, -1},
        // Mode 3 ignores the lower edge.
        {P(3, 999, 2000, 24), 3, true, 21},
        {P(3, 0, 4000, 12), 3, true, -1},  // a mode-2 entry has these
        // Mode 4 compares both slopes.
        {P(4, 500, 3000, 12, 6), 4, true, 33},
        {P(4, 500, 3000, 12, 7), 4, true, -1},
        {P(4, 375, -1, 12), 4, true, 52},
        // Mode 5: direction and peak count.
        {P(5, 0, 8000, 24, 0, true), 5, true, 45},
        {P(5, 0, 8000, 24), 5, true, 47},
        {P(5, 0, 8000, 24, 0, false, true), 5, true, -1},
        {P(5, 4000, 8000, 24, 0, true), 5, true, 55},
        // Mode 6 only matches entries of mode 6; the catalog has none.
        {P(6, 1000, 3000, 24, 24), 6, true, -1},
        {P(1, 500, -1, 24), 9, true, -1},
        {P(1, 500, -1, 24), -1, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFilterEntry(list, c.p, c.mode, c.byPredef), c.index)
            << "mode " << c.mode << " L " << c.p.HPFilter << " U " << c.p.Stop_f;

    // The first mode-0 entry counts, and mode 6 finds its own kind.
    std::vector<TFilterValueInfo> fixture(3);
    // Entry 0 is made mode 1, so the first mode-0 entry is at index 1; finding it shows that mode
    // 0 takes the first entry of kind 0, whatever its other members hold.
    fixture[0].FiltMode = 1;
    fixture[1].FiltMode = 0;
    fixture[2] = {"x", 24, 1000, 3000, false, false, 99, 6};
    EXPECT_EQ(FindFilterEntry(fixture, P(0, 0, -1, 0), 0, false), 1);
    EXPECT_EQ(FindFilterEntry(fixture, P(6, 1000, 3000, 24, 1), 6, false), 2);
    // An empty list finds nothing, even for mode 0.
    EXPECT_EQ(FindFilterEntry({}, P(0, 0, -1, 0), 0, false), -1);
}

// ---------------------------------------------------------------------------------------------
// Reading a session's filter

TEST(SessionFilter, OldEdgeFormBecomesModeFour) {
    struct Case {
        TFilterParams raw;
        TFilterParams read;
    };
    // A mode-6 raw set becomes mode 4 with separate slopes. For example, 0 to 4000 at 24 dB
    // becomes lower slope 0 and upper slope 24. A lower edge of 500 with Stop_f 0 gets upper edge
    // -1, and its stray s2 of 9 becomes 0. A mode-1 set only has its Stop_f 0 changed to -1, and a
    // mode-4 set with upper edge -5 passes unchanged.
    const Case cases[] = {
        // Only an upper edge: its slope moves to the upper edge.
        {P(6, 0, 4000, 24), P(4, 0, 4000, 0, 24)},
        // Both edges share the slope.
        {P(6, 1000, 3000, 24), P(4, 1000, 3000, 24, 24)},
        // Only a lower edge: no upper slope; Stop_f 0 is no upper edge.
        {P(6, 500, 0, 24, 9), P(4, 500, -1, 24, 0)},
        {P(6, 0, -1, 24, 9), P(4, 0, -1, 0, 0)},
        {P(1, 500, 0, 24), P(1, 500, -1, 24)},
        {P(4, 500, -5, 24), P(4, 500, -5, 24)},
    };
    // Comparing whole parameter sets relies on TFilterParams equality, so every member, slopes and
    // flags included, must match.
    for (const Case& c : cases) EXPECT_EQ(NormalizeSessionFilter(c.raw), c.read);
}

TEST(SessionFilter, IndexFindsCatalogOrAddsOneCustomEntry) {
    // The data is not const here, because a session filter with no catalog match is appended to
    // FilterList; the indices below depend on the call order.
    TDataDef data;
    // A 500 Hz high-pass stored with Stop_f 0 is still the catalog entry.
    EXPECT_EQ(data.FilterIndexForSession(P(1, 500, 0, 24)), 2);
    EXPECT_EQ(data.FilterIndexForSession(P(6, 1000, 3000, 24)), 28);
    EXPECT_EQ(data.FilterIndexForSession(P(2, 0, 0, 0, 3)), 27);
    // None of the three lookups above appended anything.
    ASSERT_EQ(data.FilterList.size(), size_t(FILTER_CATALOG_COUNT));

    // After normalizing, this is a mode-4 low-pass with lower slope 0 and upper slope 24, which no
    // catalog entry matches; it is appended at the first index past the catalog, with its text as
    // its name.
    const int lp = data.FilterIndexForSession(P(6, 0, 4000, 24));
    EXPECT_EQ(lp, FILTER_CATALOG_COUNT);
    EXPECT_EQ(data.FilterList[lp].Name, "LP 0-4000/24dB");
    EXPECT_EQ(data.FilterList[lp].FiltMode, 4);
    EXPECT_EQ(data.FilterList[lp].HPSlope, 0);
    EXPECT_EQ(data.FilterList[lp].Predef, 24);
    // Reading it again finds the entry that was added.
    EXPECT_EQ(data.FilterIndexForSession(P(6, 0, 4000, 24)), lp);

    // A damaged kind matches no rule; it is added once, not at every reading.
    const int odd = data.FilterIndexForSession(P(9, 500, -1, 24));
    // Kind 9 matches no rule, so it is appended after the low-pass and named "None". A second read
    // with Stop_f 0 instead of -1 returns the same index, and the list grows by exactly two in
    // all.
    EXPECT_EQ(odd, FILTER_CATALOG_COUNT + 1);
    EXPECT_EQ(data.FilterList[odd].Name, "None");
    EXPECT_EQ(data.FilterIndexForSession(P(9, 500, 0, 24)), odd);
    EXPECT_EQ(data.FilterList.size(), size_t(FILTER_CATALOG_COUNT + 2));
}

TEST(SessionFilter, AddCustomEntryAppendsNamedEntry) {
    TDataDef data;
    // The call returns the new entry's name and appends the entry with all its parameters, Reverse
    // included.
    EXPECT_EQ(data.AddCustomFilterEntry(P(1, 700, -1, 12, 0, true), 1), "HP 700/12dB");
    const TFilterValueInfo& e = data.FilterList.back();
    EXPECT_EQ(e.FiltMode, 1);
    EXPECT_EQ(e.HPFilter, 700);
    EXPECT_TRUE(e.Reverse);
    // The mode given wins over the parameter set's own.
    EXPECT_EQ(data.AddCustomFilterEntry(P(1, 0, 4000, 0, 24), 4), "LP 0-4000/24dB");
    // Mode 4 is stored although the parameter set itself says mode 1.
    EXPECT_EQ(data.FilterList.back().FiltMode, 4);
}

// ---------------------------------------------------------------------------------------------
// Microphone

TEST(Microphone, ChoiceIndexOfStoredValues) {
    struct Case {
        int time;
        bool flag, repeat;
        int index;
    };
    // The arguments are time id, flag and repeat. With the flag clear the result is None whatever
    // the time; time -1 with the flag set is 30R. Time ids do not map in their own order: 0, 3 and
    // 1 give choices 1, 2 and 3. With repeat set, 3 gives 6 and 2 gives 8. Ids 4 and 7 give -1.
    const Case cases[] = {
        {-1, true, false, MIC_CHOICE_30R},
        {-1, false, true, MIC_CHOICE_NONE},
        {2, false, true, MIC_CHOICE_NONE},
        {0, true, false, 1},
        {3, true, false, 2},
        {1, true, false, 3},
        {2, true, true, 8},
        {3, true, true, 6},
        {4, true, false, -1},
        {7, true, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MicChoiceIndex(c.time, c.flag, c.repeat), c.index)
            << c.time << " " << c.flag << " " << c.repeat;
    // From row 1 on, each row's stored values and its name lead back to that row, and the minutes
    // for its time id equal its name with R removed; row 0, None, is skipped.
    for (int i = 1; i < MIC_VALUE_COUNT; ++i) {
        const TMicValueInfo& m = MicValueTable[i];
        EXPECT_EQ(MicChoiceIndex(m.MicTime_ID, m.MicFlag, m.RepeatFlag), i);
        EXPECT_EQ(MicValueIndex(m.Name), i);
        // The name tells the minutes the time stands for.
        EXPECT_EQ(QString::number(MicTimeMinutes(m.MicTime_ID)), QString(m.Name).remove(u'R'));
    }
    // Time ids outside the table give 0 minutes.
    EXPECT_EQ(MicTimeMinutes(4), 0);
    EXPECT_EQ(MicTimeMinutes(-1), 0);
}

TEST(Microphone, LevelTexts) {
    // Music triggers offer None and three levels, microphone triggers add High++, and the opening
    // level offers no None.
    EXPECT_EQ(Join(MicOpenChoices()), "Low,Medium,High");
    EXPECT_EQ(Join(MusicTriggerChoices()), "None,Low,Medium,High");
    EXPECT_EQ(Join(MicTriggerChoices()), "None,Low,Medium,High,High++");
}

TEST(Triggers, OutOfRangeIdUsesRecordZero) {
    const TDataDef data;
    // An id outside the table returns record zero instead of failing; -1 is compared with record
    // zero directly.
    EXPECT_EQ(data.MicTrigger(4), (TTriggerLevel{0x0FA1, 0x0FA0, 0x09C4}));
    EXPECT_EQ(data.MicTrigger(5), (TTriggerLevel{0x2A00, 0x2AA0, 0x20DC}));
    EXPECT_EQ(data.MicTrigger(-1), data.MicTriggerLevels[0]);
    EXPECT_EQ(data.MusicTrigger(3), (TTriggerLevel{0x1F41, 0x1F40, 0x1770}));
    EXPECT_EQ(data.MusicTrigger(4), (TTriggerLevel{0x3200, 0x3270, 0x2034}));
}

// ---------------------------------------------------------------------------------------------
// Choice lists

TEST(Choices, Presets) {
    // Levels 0, 1 and admin get no presets at all.
    for (TAccessLevel level : {LEVEL_0, LEVEL_1, LEVEL_ADMIN})
        EXPECT_TRUE(PresetChoices(level).isEmpty()) << level;
    const QString eight =
        "Pedagogic,Chant 1,Chant 2,Reading 1,Reading 2,Reading 3,Reading 4,Reading 5";
    EXPECT_EQ(Join(PresetChoices(LEVEL_2)), eight);
    EXPECT_EQ(Join(PresetChoices(LEVEL_3)), eight);
    const QStringList all = PresetChoices(LEVEL_4);
    // Level 4 adds the fixed languages after the eight microphone presets: 33 entries, German
    // first and Tunesian last, while Neutral and User are never offered.
    ASSERT_EQ(all.size(), 33);
    EXPECT_EQ(all.mid(0, 8).join(u','), eight);
    EXPECT_EQ(all[8], "German");
    EXPECT_EQ(all.last(), "Tunesian");
    EXPECT_FALSE(all.contains("Neutral"));
    EXPECT_FALSE(all.contains("User"));
}

TEST(Choices, MicrophoneByLevelAndPreset) {
    struct Case {
        TAccessLevel level;
        bool lib;
        const char* preset;
        const char* choices;
    };
    // Up to level 3, Pedagogic offers None and plain times, a Reading preset offers plain and
    // repeat times without None, and a Chant preset offers repeat times only. Other presets, the
    // empty name and unknown names get the full list. At level 4, a Reading preset gets the full
    // list as well. Times of 30 appear from level 3 on, or at level 2 with lib set; at level 1,
    // lib changes nothing. At level 2 with lib, Neutral gets 30R but not 30.
    const Case cases[] = {
        {LEVEL_0, false, "Pedagogic", "None,10,15,20"},
        {LEVEL_1, false, "Reading 3", "10,15,20,10R,15R,20R"},
        {LEVEL_2, false, "Chant 2", "10R,15R,20R"},
        {LEVEL_2, false, "German", "None,10,15,20,10R,15R,20R"},
        {LEVEL_2, false, "", "None,10,15,20,10R,15R,20R"},
        // The library only widens Level 2.
        {LEVEL_1, true, "Pedagogic", "None,10,15,20"},
        {LEVEL_2, true, "Pedagogic", "None,10,15,20,30"},
        {LEVEL_2, true, "Reading 1", "10,15,20,30,10R,15R,20R,30R"},
        {LEVEL_2, true, "Chant 1", "10R,15R,20R,30R"},
        {LEVEL_2, true, "Neutral", "None,10,15,20,10R,15R,20R,30R"},
        {LEVEL_3, false, "Pedagogic", "None,10,15,20,30"},
        {LEVEL_3, false, "Reading 5", "10,15,20,30,10R,15R,20R,30R"},
        {LEVEL_3, false, "Chant 1", "10R,15R,20R,30R"},
        {LEVEL_3, false, "French", "None,10,15,20,30,10R,15R,20R,30R"},
        {LEVEL_4, false, "Pedagogic", "None,10,15,20,30"},
        {LEVEL_4, false, "Reading 2", "None,10,15,20,30,10R,15R,20R,30R"},
        {LEVEL_4, false, "Chant 2", "10R,15R,20R,30R"},
        {LEVEL_ADMIN, false, "Reading 2", "None,10,15,20,30,10R,15R,20R,30R"},
        {LEVEL_ADMIN, false, "User", "None,10,15,20,30,10R,15R,20R,30R"},
        // Preset names are matched exactly: this is no Reading preset.
        {LEVEL_3, false, "reading 1", "None,10,15,20,30,10R,15R,20R,30R"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Join(MicChoices(c.level, c.lib, c.preset)), c.choices)
            << c.level << " " << c.lib << " " << c.preset;
}

TEST(Choices, Filters) {
    const TDataDef data;
    const QString micList = "None,HP 500/24dB,HP 1000/24dB,HP 1500/24dB,HP 2000/24dB,HP 2500/6dB";
    struct Case {
        TAccessLevel level;
        bool micOn;
        QString names;
    };
    // Levels 0, 1 and admin get no filters. Level 2 without the microphone gets only None. With
    // the microphone, levels 2 and 3 get the same six entries. Level 3 without it gets None and
    // the six 24 dB high-passes from 500 to 3000 Hz.
    const Case cases[] = {
        {LEVEL_0, false, ""},
        {LEVEL_1, true, ""},
        {LEVEL_2, false, "None"},
        {LEVEL_2, true, micList},
        {LEVEL_3, false,
         "None,HP 500/24dB,HP 1000/24dB,HP 1500/24dB,HP 2000/24dB,HP 2500/24dB,HP 3000/24dB"},
        {LEVEL_3, true, micList},
        {LEVEL_ADMIN, false, ""},
        {LEVEL_ADMIN, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(data.FilterChoices(c.level, c.micOn)), c.names) << c.level << c.micOn;

    // At level 4 the list is the whole catalog, microphone on or off, in FilterLevel4Order:
    // position 2 holds catalog 51, HP 375/6dB, and position 5 holds catalog 2.
    for (bool micOn : {false, true}) {
        const auto all = data.FilterChoices(LEVEL_4, micOn);
        ASSERT_EQ(all.size(), size_t(FILTER_CATALOG_COUNT));
        EXPECT_EQ(all[2].Name, "HP 375/6dB");
        EXPECT_EQ(all[5].Name, "HP 500/24dB");
        EXPECT_EQ(all.back().Name, "Scan 8000-4000/24dB");
        // The choices carry the parameters, not just the names.
        EXPECT_EQ(all[2].HPFilter, 375);
        EXPECT_EQ(all[2].FiltMode, 4);
    }
    // Custom entries added during the run are never offered.
    TDataDef grown;
    // The appended entry lies past the catalog, and FilterChoices still returns only the catalog's
    // count.
    grown.AddCustomFilterEntry(P(1, 700, -1, 12), 1);
    EXPECT_EQ(grown.FilterChoices(LEVEL_4, false).size(), size_t(FILTER_CATALOG_COUNT));
}

TEST(Choices, FilterAllowedWithMic) {
    struct Case {
        const char* name;
        bool l1, l2, l3, admin;
    };
    // The columns are level 1, level 2, level 3 and admin; level 4 is checked against the level-3
    // column. Level 1 allows nothing. "HP 2500/6dB" is allowed only at level 2, while the 250 Hz
    // and 1000/12 dB high-passes are allowed from level 3 on. Names match exactly, so "none"
    // fails.
    const Case cases[] = {
        {"None", false, true, true, true},
        {"HP 250/24dB", false, false, true, true},
        {"HP 1000/12dB", false, false, true, true},
        {"HP 2000/24dB", false, true, true, true},
        {"HP 2500/6dB", false, true, false, false},
        {"HP 2500/24dB", false, false, false, false},
        {"LP 0-4000/24dB", false, false, false, false},
        {"none", false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilterAllowedWithMic(c.name, LEVEL_1), c.l1) << c.name;
        EXPECT_EQ(FilterAllowedWithMic(c.name, LEVEL_2), c.l2) << c.name;
        EXPECT_EQ(FilterAllowedWithMic(c.name, LEVEL_3), c.l3) << c.name;
        EXPECT_EQ(FilterAllowedWithMic(c.name, LEVEL_4), c.l3) << c.name;
        EXPECT_EQ(FilterAllowedWithMic(c.name, LEVEL_ADMIN), c.admin) << c.name;
    }
}

TEST(Choices, NumericListsPerLevel) {
    const QString delay4 = "12,11,10,9,8,7,6,5,4,3,2,1,0";
    const QString pres4 = "100,90,80,70,60,50,40,30,20,10,9,8,7,6,5,4,3,2,1,0";
    struct Case {
        TAccessLevel level;
        bool lib;
        QString track, boneAir, delay, delayMic, pres, presMic;
    };
    // The columns are track durations, bone/air ratios, delays without and with the microphone,
    // and presession values without and with it. The third PresessionChoices argument is tried
    // both ways and must not change the result. At admin, only the track list is non-empty. At
    // level 4, delays run from 12 to 0 without the microphone and from 10 to 0 with it.
    const Case cases[] = {
        {LEVEL_0, false, "10,15,20", "", "10,8", "10,8", "100,80,60", ""},
        {LEVEL_1, true, "10,15,20", "", "10,8", "10,8", "100,80,60", ""},
        {LEVEL_2, false, "10,15,20", "100%,75%", "10,8", "10,8", "100,80,60,40", "10"},
        {LEVEL_2, true, "10,15,20,30", "100%,75%", "10,8", "10,8", "100,80,60,40", "10"},
        {LEVEL_3, false, "10,15,20,30", "100%,75%", "10,8,7,5", "10,8,7,5", "100,80,60,40,20,10",
         "10"},
        {LEVEL_4, false, "10,15,20,30", "100%,75%,50%", delay4, "10,9,8,7,6,5,4,3,2,1,0", pres4,
         "10,9,8,7,6,5,4,3,2,1,0"},
        {LEVEL_ADMIN, true, "10,15,20,30", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(Join(TrackDurChoices(c.level, c.lib)), c.track);
        EXPECT_EQ(Join(BoneAirChoices(c.level)), c.boneAir);
        EXPECT_EQ(Join(DelayChoices(c.level, false)), c.delay);
        EXPECT_EQ(Join(DelayChoices(c.level, true)), c.delayMic);
        for (bool sr : {false, true}) {
            EXPECT_EQ(Join(PresessionChoices(c.level, false, sr)), c.pres);
            EXPECT_EQ(Join(PresessionChoices(c.level, true, sr)), c.presMic);
        }
    }
    // Balance and bone boost take no level. BoneAirText(2) matches the third entry of the level-4
    // ratio list, and 3, past that list, gives an empty text.
    EXPECT_EQ(Join(BalanceChoices()), "10,9,8,7,6,5,4,3,2,1");
    EXPECT_EQ(Join(BoneBoostChoices()), "0,6,12");
    EXPECT_EQ(BoneAirText(2), "50%");
    EXPECT_EQ(BoneAirText(3), "");
}

TEST(Choices, LevelCodesBetweenLevelsActAsTheLowerOne) {
    // A code just above LEVEL_4 acts as LEVEL_4, one just under LEVEL_3 acts as LEVEL_2, 0 acts as
    // LEVEL_0, and the all-ones value acts as admin.
    EXPECT_EQ(PresetChoices(LEVEL_4 + 1), PresetChoices(LEVEL_4));
    EXPECT_EQ(DelayChoices(LEVEL_3 - 1, false), DelayChoices(LEVEL_2, false));
    EXPECT_EQ(PresessionChoices(0, false, false), PresessionChoices(LEVEL_0, false, false));
    EXPECT_EQ(PresetChoices(0xFFFFFFFFu), PresetChoices(LEVEL_ADMIN));
}

// ---------------------------------------------------------------------------------------------
// Device codes

TEST(DeviceCodes, ForwardAndReverse) {
    struct Table {
        const char* what;
        int (*code)(int);
        int (*value)(int);
        std::vector<int> values;
    };
    // In each table the position is the device code: the value at index i encodes to i, and i
    // decodes back to it. Unknown values and codes past either end give 0. Zero is also the valid
    // code for each table's first value (0 Hz, 6 dB, 1800 Hz), so a result of 0 alone does not
    // tell a failed lookup from the first entry.
    const Table tables[] = {
        {"edge",
         EdgeFreqCode,
         EdgeFreqFromCode,
         {0, 500, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000, 8000}},
        {"slope6", SlopeCode6, SlopeFromCode6, {6, 12, 18, 24, 30, 36}},
        {"slope4", SlopeCode4, SlopeFromCode4, {6, 12, 24, 36}},
        {"upper",
         UpperEdgeFreqCode,
         UpperEdgeFreqFromCode,
         {1800, 3000, 4000, 6000, 500, 1500, 2000, 2500, 7000, 8000, 800, 1000, 1200, 5000}},
    };
    for (const Table& t : tables) {
        for (size_t i = 0; i < t.values.size(); ++i) {
            EXPECT_EQ(t.code(t.values[i]), int(i)) << t.what << " " << t.values[i];
            EXPECT_EQ(t.value(int(i)), t.values[i]) << t.what << " code " << i;
        }
        EXPECT_EQ(t.code(7777), 0) << t.what;
        EXPECT_EQ(t.code(-1), 0) << t.what;
        EXPECT_EQ(t.value(int(t.values.size())), 0) << t.what;
        EXPECT_EQ(t.value(-1), 0) << t.what;
    }
    // Scan slopes use the six-step numbering for 24 and 36 dB only: 12 dB encodes to 0, and code 4
    // decodes to 0.
    EXPECT_EQ(ScanSlopeCode(24), 3);
    EXPECT_EQ(ScanSlopeCode(36), 5);
    EXPECT_EQ(ScanSlopeCode(12), 0);
    EXPECT_EQ(ScanSlopeFromCode(3), 24);
    EXPECT_EQ(ScanSlopeFromCode(5), 36);
    EXPECT_EQ(ScanSlopeFromCode(4), 0);
}

TEST(DeviceCodes, LowerEdgeBySlope) {
    struct Case {
        int hz, slope, code;
    };
    // The table used depends on the slope. 6 dB, 12 dB and -1 share one table, 24 dB and 36 dB the
    // other, and other slopes such as 18 or 0 give 0. 375 Hz is 17 in the first table and 16 in
    // the second. Unlisted edges such as 600 Hz or 0 Hz also give 0.
    const Case cases[] = {
        {375, 6, 17},  {375, 12, 17},  {375, -1, 17},   {375, 24, 16},   {375, 36, 16},
        {375, 18, 0},  {375, 0, 0},    {8000, 12, 10},  {250, 36, 10},   {500, 6, 1},
        {500, 24, 22}, {7000, 6, 16},  {7000, 24, 187}, {8000, 24, 197}, {0, 24, 0},
        {600, 6, 0},   {1200, 12, 13}, {1800, 36, 87},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LowerEdgeCode(c.hz, c.slope), c.code) << c.hz << "/" << c.slope;
        // A code of 0 marks no valid encoding, so only nonzero codes are decoded back.
        if (c.code != 0) {
            EXPECT_EQ(LowerEdgeFreqFromCode(c.code, c.slope), c.hz) << c.code << "/" << c.slope;
        }
    }
    // The same code means different edges under the two slope tables.
    EXPECT_EQ(LowerEdgeFreqFromCode(10, 6), 8000);
    // Code 10 is 8000 Hz under 6 dB but 250 Hz under 24 dB; 11 is no code in the 24 dB table, and
    // slope 18 belongs to neither table.
    EXPECT_EQ(LowerEdgeFreqFromCode(10, 24), 250);
    EXPECT_EQ(LowerEdgeFreqFromCode(11, 24), 0);
    EXPECT_EQ(LowerEdgeFreqFromCode(10, 18), 0);
}

TEST(DeviceCodes, MicrophoneTime) {
    // Time ids 0 to 3 each map to a code, and codes decode back to 0, 1 and 2. The code for id 3
    // decodes to -1, like code 0, so id 3 does not round-trip.
    EXPECT_EQ(MicTimeCode(0), 0x10);
    EXPECT_EQ(MicTimeCode(1), 0x20);
    EXPECT_EQ(MicTimeCode(2), 0x30);
    EXPECT_EQ(MicTimeCode(3), 0x70);
    EXPECT_EQ(MicTimeCode(4), 0);
    EXPECT_EQ(MicTimeCode(-1), 0);
    EXPECT_EQ(MicTimeIdFromCode(0x10), 0);
    EXPECT_EQ(MicTimeIdFromCode(0x20), 1);
    EXPECT_EQ(MicTimeIdFromCode(0x30), 2);
    EXPECT_EQ(MicTimeIdFromCode(0x70), -1);
    EXPECT_EQ(MicTimeIdFromCode(0), -1);
}

// ---------------------------------------------------------------------------------------------
// Source names

TEST(SourceNames, DisplayNameStopsAtTildeOrDot) {
    // The name is cut at whichever of '~' and '.' comes first, a name with neither is kept whole,
    // and a leading mark leaves an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"GR_TRACK.WAV", "GR_TRACK"},
        {"LONGNA~1.WAV", "LONGNA"},
        {"A.B~C", "A"},
        {"A~B.C", "A"},
        {"NOEXT", "NOEXT"},
        {"", ""},
        {".WAV", ""},
        {"~1", ""},
    };
    for (auto [path, name] : cases) EXPECT_EQ(SourceDisplayName(path), name) << path;
}
