// The "Program Configuration" page's rules without the page: what each level may copy and
// configure, and which day pages a program has.
#include <gtest/gtest.h>

#include "ProgramConfigRules.h"

using namespace velquin;

// The table gives both rules per list kind and level. SR lists cannot be copied at level 1, and
// offer the day count only at level 4. ER lists copy at levels 1 and 3 without a day count. CUSTOM
// lists always copy, and offer the day count from level 3.
TEST(ProgramConfigRules, CopyingToCustomByListAndLevel) {
    using K = TProgramListKind;
    const struct {
        K from;
        TAccessLevel level;
        bool allowed, dayCount;
    } cases[] = {
        {K::SR, LEVEL_1, false, false},    {K::SR, LEVEL_2, true, false},
        {K::SR, LEVEL_3, true, false},     {K::SR, LEVEL_4, true, true},
        {K::ER, LEVEL_1, true, false},     {K::ER, LEVEL_3, true, false},
        {K::CUSTOM, LEVEL_1, true, false}, {K::CUSTOM, LEVEL_2, true, false},
        {K::CUSTOM, LEVEL_3, true, true},  {K::CUSTOM, LEVEL_4, true, true},
    };
    for (const auto& c : cases) {
        // The streamed kind and level label a failing row, so the table's bad entry can be found.
        EXPECT_EQ(CopyToCustomAllowed(c.from, c.level), c.allowed) << int(c.from) << ' ' << c.level;
        EXPECT_EQ(CopyDayCountOffered(c.from, c.level), c.dayCount)
            << int(c.from) << ' ' << c.level;
    }
}

// Pages are numbered from 1 and hold four days each, so the pages offered are the days divided by
// four and rounded up. For example, 13 days give 4 pages and 17 give 5. Page 0 and pages past that
// count are never offered, and 0 days offer none.
TEST(ProgramConfigRules, DayPagesFollowTheDayCount) {
    const struct {
        int days;
        int pages;  // pages offered, from the first
    } cases[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {12, 3}, {13, 4}, {16, 4}, {17, 5}, {20, 5}};
    for (const auto& c : cases)
        for (int page = 0; page <= 6; ++page)
            EXPECT_EQ(DayPageOffered(page, c.days), page >= 1 && page <= c.pages)
                << c.days << " days, page " << page;
}

// With no list selected only the level counts: level 3 yes, level 2 no. A CUSTOM list has the tab
// even at level 1. For ER at level 2 the last flag decides, and level 3 has it either way.
// Creating templates starts at level 3.
TEST(ProgramConfigRules, TheDaysTabByLevelAndSelection) {
    using K = TProgramListKind;
    EXPECT_TRUE(DaysTabOffered(std::nullopt, LEVEL_3, false, false));
    EXPECT_FALSE(DaysTabOffered(std::nullopt, LEVEL_2, false, false));
    EXPECT_TRUE(DaysTabOffered(K::CUSTOM, LEVEL_1, false, false));
    EXPECT_FALSE(DaysTabOffered(K::ER, LEVEL_2, true, false));
    EXPECT_TRUE(DaysTabOffered(K::ER, LEVEL_3, true, false));
    EXPECT_TRUE(DaysTabOffered(K::ER, LEVEL_2, true, true));
    EXPECT_FALSE(CreatesTemplates(LEVEL_2));
    EXPECT_TRUE(CreatesTemplates(LEVEL_3));
}
