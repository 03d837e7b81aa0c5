// The filter menu of the "Filter" drop-down: what it offers by level and microphone, what a
// chosen leaf selects (and when it adds a custom filter), which items are checked when it
// opens; then the drop-down editor that carries it, and a user choosing from it on the
// Programs page's session grid with real presses on a real X server.
#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QStyleOptionViewItem>

#include "Eventually.h"
#include "CellEditDelegate.h"
#include "FilterMenu.h"
#include "GridData.h"
#include "GridInput.h"
#include "PageFixture.h"
#include "SessionGridView.h"
#include "SessionInfoModel.h"

using namespace velquin;
using namespace velquin::test;

namespace {

/// The action reached by following captions from the top of `menu`; nullptr when a caption
/// is missing on the way.
QAction* At(const QMenu& menu, const QStringList& path) {
    // Walks the menu one level per caption, so {"HP", "500", "24"} looks for "HP" at the top, then
    // "500" in HP's submenu, then "24" in that submenu. When two siblings share a caption, the
    // later one wins because the inner loop never breaks. A caption that follows a leaf finds a
    // null `level` and gives nullptr.
    const QMenu* level = &menu;
    QAction* found = nullptr;
    for (const QString& caption : path) {
        // Reset at each step, so a caption missing at a deeper level returns nullptr rather than
        // the match from the level above.
        found = nullptr;
        if (!level) return nullptr;
        for (QAction* a : level->actions())
            if (a->text() == caption) found = a;
        if (!found) return nullptr;
        level = found->menu();
    }
    return found;
}

/// Every leaf as the captions on its way, "BP 500 24 3000 24"; with `enabledOnly` the leaves
/// under a disabled item are left out.
void Leaves(const QMenu& menu, const QString& prefix, bool enabledOnly, QStringList& out) {
    // Goes depth-first in menu order and joins captions with spaces. Skipping a disabled item also
    // drops its whole subtree. A disabled leaf itself is dropped too.
    for (QAction* a : menu.actions()) {
        if (enabledOnly && !a->isEnabled()) continue;
        const QString path = prefix.isEmpty() ? a->text() : prefix + ' ' + a->text();
        if (a->menu())
            Leaves(*a->menu(), path, enabledOnly, out);
        else
            out << path;
    }
}

// With `enabledOnly` false, disabled items and their leaves are listed as well. Tests compare both
// lists to tell the offered leaves from the greyed-out ones.
QStringList Leaves(const QMenu& menu, bool enabledOnly = true) {
    QStringList out;
    Leaves(menu, {}, enabledOnly, out);
    return out;
}

// Unlike Leaves, it joins with '/', records checked submenu items as well as checked leaves, and
// descends into every submenu whether or not its item is checked or enabled.
void Checked(const QMenu& menu, const QString& prefix, QStringList& out) {
    for (QAction* a : menu.actions()) {
        const QString path = prefix.isEmpty() ? a->text() : prefix + '/' + a->text();
        if (a->isChecked()) out << path;
        if (a->menu()) Checked(*a->menu(), path, out);
    }
}

/// The checked items, each as its path of captions ("BP/500/24").
QStringList Checked(const QMenu& menu) {
    QStringList out;
    Checked(menu, {}, out);
    return out;
}

/// The leaf at `path`, triggered as a click does.
void Choose(const QMenu& menu, const QStringList& path) {
    // A failed ASSERT here ends only this helper, not the calling test. The test then goes on with
    // nothing triggered, and its later expectations are what fail.
    QAction* leaf = At(menu, path);
    ASSERT_NE(leaf, nullptr) << path.join(' ').toStdString();
    ASSERT_EQ(leaf->menu(), nullptr) << path.join(' ').toStdString() << " is no leaf";
    leaf->trigger();
}

class FilterMenuTest : public ::testing::Test {
protected:
    // Members initialize in declaration order, so this must stay above `Menu` and every other
    // widget member.
    QApplication& Application = App();  // before any widget
    TDataDef DataDef;
    QMenu Menu;
    QStringList Chosen;  ///< names the chosen leaves selected

    // An empty `scanNames` falls back to the definition's own 16 names. Each triggered leaf
    // appends whatever ChooseFilterLeaf returns for it, and that call may also append a custom
    // entry to DataDef.FilterList.
    void Build(TAccessLevel level, bool micOn, QStringList scanNames = {}) {
        if (scanNames.isEmpty()) scanNames = DataDef.ScanFilterNames;
        BuildFilterMenu(Menu, level, micOn, scanNames,
                        [this](const QAction& leaf) { Chosen << ChooseFilterLeaf(DataDef, leaf); });
    }

    // Compared against FILTER_CATALOG_COUNT, this shows how many custom filters were appended
    // after the catalog.
    int Size() const { return static_cast<int>(DataDef.FilterList.size()); }
};

}  // namespace

// Building the LEVEL_4 menu first and then a lower level checks that Build clears both the actions
// and the submenu objects left by an earlier build.
TEST_F(FilterMenuTest, OnlyLevel3AndAboveHaveAMenu) {
    for (TAccessLevel level : {LEVEL_0, LEVEL_1, LEVEL_2}) {
        EXPECT_FALSE(HasFilterMenu(level));
        Build(LEVEL_4, false);  // a menu left from an earlier editor
        Build(level, true);
        EXPECT_TRUE(Menu.isEmpty());
        EXPECT_TRUE(Menu.findChildren<QMenu*>().isEmpty()) << "submenus left behind";
    }
    for (TAccessLevel level : {LEVEL_3, LEVEL_4, LEVEL_ADMIN}) EXPECT_TRUE(HasFilterMenu(level));
}

// With the microphone on, level 3 gets None and five high-pass leaves, and no BP branch.
TEST_F(FilterMenuTest, Level3WithMicrophoneOffersNoneAndFiveHighPasses) {
    Build(LEVEL_3, true);
    EXPECT_EQ(Leaves(Menu), QStringList({"None", "HP 500 24", "HP 1000 24", "HP 1500 24",
                                         "HP 2000 24", "HP 2500 6"}));
}

// With the microphone off, level 3 offers 1 + 6 + 25 = 32 leaves. The band passes come lower edge
// first: all five upper edges for 500/6, then for 500/24, and so on.
TEST_F(FilterMenuTest, Level3WithoutMicrophoneOffersHighPassesAndItsBandPasses) {
    Build(LEVEL_3, false);
    QStringList expected = {"None"};
    for (int f : {500, 1000, 1500, 2000, 2500, 3000}) expected << QStringLiteral("HP %1 24").arg(f);
    const QList<QPair<int, int>> lower = {{500, 6}, {500, 24}, {800, 6}, {1000, 24}, {1500, 24}};
    const QList<QPair<int, int>> upper = {
        {3000, 24}, {4000, 24}, {6000, 24}, {8000, 6}, {8000, 24}};
    for (auto [f, s] : lower)
        for (auto [uf, us] : upper)
            expected << QStringLiteral("BP %1 %2 %3 %4").arg(f).arg(s).arg(uf).arg(us);
    EXPECT_EQ(Leaves(Menu), expected);
    // Comparing with disabled items included proves the restricted menu holds no greyed-out band
    // pass.
    EXPECT_EQ(Leaves(Menu, false), expected) << "a disabled item in the restricted menu";
}

// Expected count: 16 high-pass frequencies × 4 slopes = 64 HP leaves, 10 × 4 = 40 LP leaves, 15 ×
// 4 × 10 × 4 = 2400 BP leaves, and 16 scans. The same layout is expected at both levels and with
// or without the microphone.
TEST_F(FilterMenuTest, FullMenuAboveLevel3) {
    const QList<int> hp = {250,  375,  500,  800,  1000, 1200, 1500, 1800,
                           2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000};
    const QList<int> lp = {1500, 1800, 2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000};
    const QList<int> slopes = {6, 12, 24, 36};
    for (TAccessLevel level : {LEVEL_4, LEVEL_ADMIN}) {
        for (bool mic : {false, true}) {
            SCOPED_TRACE(mic ? "microphone" : "no microphone");
            Build(level, mic);
            QStringList top;
            for (QAction* a : Menu.actions()) top << a->text();
            EXPECT_EQ(top, QStringList({"None", "HP", "LP", "BP", "Scan"}));

            QStringList expected = {"None"};
            for (int f : hp)
                for (int s : slopes) expected << QStringLiteral("HP %1 %2").arg(f).arg(s);
            for (int f : lp)
                for (int s : slopes) expected << QStringLiteral("LP %1 %2").arg(f).arg(s);
            QStringList allBands, enabledBands;
            // mid(0, 15) drops 8000, the last high-pass frequency, so it is never a band-pass
            // lower edge.
            for (int f : hp.mid(0, 15))
                for (int s : slopes)
                    for (int uf : lp)
                        for (int us : slopes) {
                            const QString leaf =
                                QStringLiteral("BP %1 %2 %3 %4").arg(f).arg(s).arg(uf).arg(us);
                            allBands << leaf;
                            // The test is strictly greater. So "BP 3000 24 3000 24" is built but
                            // disabled, while "BP 3000 24 4000 24" is enabled.
                            if (uf > f) enabledBands << leaf;
                        }
            QStringList scans;
            for (const QString& n : DataDef.ScanFilterNames) scans << "Scan " + n;
            EXPECT_EQ(Leaves(Menu), expected + enabledBands + scans);
            EXPECT_EQ(Leaves(Menu, false), expected + allBands + scans);
            // Pins the scan list at 16, so the scan part of the expected leaves above has a known
            // length.
            EXPECT_EQ(DataDef.ScanFilterNames.size(), 16);
        }
    }
}

// The top tags are 0, 1, 3, 4 and 5; no top item carries 2.
TEST_F(FilterMenuTest, ItemsCarryTheirTagsAndBelowTheTopAreRadioItems) {
    Build(LEVEL_4, false);
    const QList<QPair<QString, int>> top = {
        {"None", 0}, {"HP", 1}, {"LP", 3}, {"BP", 4}, {"Scan", 5}};
    for (auto [caption, tag] : top) {
        QAction* a = At(Menu, {caption});
        ASSERT_NE(a, nullptr) << caption.toStdString();
        EXPECT_EQ(FilterMenuItemOf(*a)->Tag, tag) << caption.toStdString();
    }
    // Every item below the top: a number's tag is the number, a scan entry's its position;
    // each is one of a group of which at most one is checked.
    std::function<void(const QMenu&, int)> walk = [&](const QMenu& m, int depth) {
        // `position` counts every action at its level, so a scan entry's tag must equal its index
        // among its siblings.
        int position = 0;
        for (QAction* a : m.actions()) {
            const auto item = FilterMenuItemOf(*a);
            ASSERT_TRUE(item.has_value()) << a->text().toStdString();
            // Only items below the top are checked for an exclusive group; the top items are not
            // required to be checkable.
            if (depth > 0) {
                if (item->Kind == TFilterItemKind::ScanEntry)
                    EXPECT_EQ(item->Tag, position);
                else
                    EXPECT_EQ(QString::number(item->Tag), a->text());
                ASSERT_NE(a->actionGroup(), nullptr) << a->text().toStdString();
                EXPECT_TRUE(a->actionGroup()->isExclusive());
                EXPECT_TRUE(a->isCheckable());
            }
            ++position;
            if (a->menu()) walk(*a->menu(), depth + 1);
        }
    };
    walk(Menu, 0);
}

// `Added` is 0 when the chosen leaf names an existing entry and 1 when a custom entry is appended.
// For example, "HP 1200 6" has no entry, so it is appended, while "BP 1000 24 3000 24" is found.
TEST_F(FilterMenuTest, ChoosingALeafSelectsTheMatchingEntryOrAddsOne) {
    struct TCase {
        QStringList Path;
        QString Name;
        int Added;  ///< entries appended to the filter list
    };
    const std::vector<TCase> cases = {
        {{"None"}, "None", 0},
        {{"HP", "500", "24"}, "HP 500/24dB", 0},  // a catalog high-pass of kind 1
        {{"HP", "250", "24"}, "HP 250/24dB", 0},  // a catalog high-pass of kind 4
        {{"HP", "1200", "6"}, "HP 1200/6dB", 1},
        {{"LP", "3000", "24"}, "LP 0-3000/24dB", 1},
        {{"BP", "1000", "24", "3000", "24"}, "BP 1000-3000/24dB", 0},
        {{"BP", "500", "36", "3000", "24"}, "BP 500-3000/36-24dB", 0},
        {{"BP", "500", "24", "3000", "24"}, "BP 500-3000/24dB", 1},
        {{"BP", "800", "6", "8000", "24"}, "BP 800-8000/6-24dB", 1},
        {{"Scan", "Scan 0-1500-0/24dB"}, "Scan 0-1500-0/24dB", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path.join(' ').toStdString());
        // A fresh definition and menu per case keep an entry added by one case from turning the
        // next case into a match.
        TDataDef fresh;
        QMenu menu;
        QStringList chosen;
        BuildFilterMenu(menu, LEVEL_4, false, fresh.ScanFilterNames,
                        [&](const QAction& leaf) { chosen << ChooseFilterLeaf(fresh, leaf); });
        Choose(menu, c.Path);
        EXPECT_EQ(chosen, QStringList{c.Name});
        EXPECT_EQ(static_cast<int>(fresh.FilterList.size()), FILTER_CATALOG_COUNT + c.Added);
        // Choosing the same leaf again finds what the first choice found or added.
        Choose(menu, c.Path);
        EXPECT_EQ(chosen, QStringList({c.Name, c.Name}));
        EXPECT_EQ(static_cast<int>(fresh.FilterList.size()), FILTER_CATALOG_COUNT + c.Added);
    }
}

// The custom high-pass has no upper edge (Stop_f -1, Predef 0). The band pass keeps its upper edge
// in Stop_f, and its two 24 dB slopes land in HPSlope and Predef.
TEST_F(FilterMenuTest, ACustomFilterHoldsTheEdgesOfTheChosenLeaf) {
    Build(LEVEL_4, false);
    Choose(Menu, {"HP", "1200", "6"});
    ASSERT_EQ(Size(), FILTER_CATALOG_COUNT + 1);
    TFilterValueInfo hp;
    hp.Name = "HP 1200/6dB";
    hp.FiltMode = FM_EDGES;
    hp.HPFilter = 1200;
    hp.HPSlope = 6;
    hp.Stop_f = -1;
    hp.Predef = 0;
    EXPECT_EQ(DataDef.FilterList.back(), hp);

    // Appended after the high-pass, so back() is now this band pass and the list holds the catalog
    // plus two.
    Choose(Menu, {"BP", "500", "24", "3000", "24"});
    TFilterValueInfo bp;
    bp.Name = "BP 500-3000/24dB";
    bp.FiltMode = FM_EDGES;
    bp.HPFilter = 500;
    bp.HPSlope = 24;
    bp.Stop_f = 3000;
    bp.Predef = 24;
    EXPECT_EQ(DataDef.FilterList.back(), bp);
}

// The menu is built from names that FilterList does not hold. Choosing one yields an empty name
// and appends nothing.
TEST_F(FilterMenuTest, AScanNameTheListDoesNotHoldSelectsNothing) {
    Build(LEVEL_4, false, {"Scan 0-1500-0/24dB", "Scan 1-2-3/4dB"});
    Choose(Menu, {"Scan", "Scan 1-2-3/4dB"});
    EXPECT_EQ(Chosen, QStringList{QString()});
    EXPECT_EQ(Size(), FILTER_CATALOG_COUNT);
}

TEST_F(FilterMenuTest, OpeningChecksTheCurrentFilterAlongItsPath) {
    TFilterParams bp;
    bp.FilterMode = FM_EDGES;
    bp.HPFilter = 500;
    bp.HPSlope = 24;
    bp.Stop_f = 3000;
    bp.Predef = 24;
    // The band pass 500-3000/24dB, from the definition's lookup for these session parameters. Its
    // index is used both as a case and as the mark to clear.
    const int bandPass = DataDef.FilterIndexForSession(bp);
    // Looks only among the catalog entries. On a miss it records a failure and returns 0 ("None"'s
    // slot in the search), so the loop still runs.
    auto catalog = [&](const char* name) {
        for (int i = 0; i < FILTER_CATALOG_COUNT; ++i)
            if (DataDef.FilterList[static_cast<size_t>(i)].Name == QLatin1String(name)) return i;
        ADD_FAILURE() << "no catalog entry " << name;
        return 0;
    };
    struct TCase {
        int Entry;
        bool MicOn;
        TAccessLevel Level;
        QStringList Checked;
    };
    const std::vector<TCase> cases = {
        {bandPass,
         false,
         LEVEL_4,
         {"BP", "BP/500", "BP/500/24", "BP/500/24/3000", "BP/500/24/3000/24"}},
        {catalog("None"), false, LEVEL_4, {"None"}},
        {catalog("HP 1000/12dB"), false, LEVEL_4, {"HP", "HP/1000", "HP/1000/12"}},  // kind 1
        {catalog("HP 250/24dB"), false, LEVEL_4, {"HP", "HP/250", "HP/250/24"}},     // kind 4
        // A low-pass of kind 3 keeps its slope in HPSlope.
        {catalog("LP 0-3000/24dB"), false, LEVEL_4, {"LP", "LP/3000", "LP/3000/24"}},
        {catalog("LP 0-4000/24dB"), false, LEVEL_4, {"LP", "LP/4000", "LP/4000/24"}},  // kind 2
        {catalog("BP 800-6000/12dB"),
         false,
         LEVEL_4,
         {"BP", "BP/800", "BP/800/12", "BP/800/12/6000", "BP/800/12/6000/12"}},
        {catalog("BP 500-3000/36-24dB"),
         false,
         LEVEL_4,
         {"BP", "BP/500", "BP/500/36", "BP/500/36/3000", "BP/500/36/3000/24"}},
        {catalog("Scan 0-1500-0/24dB"), false, LEVEL_4, {"Scan", "Scan/Scan 0-1500-0/24dB"}},
        // The marking stops where the menu has no such item.
        {catalog("HP 2500/24dB"), true, LEVEL_3, {"HP", "HP/2500"}},
        {catalog("LP 0-3000/24dB"), false, LEVEL_3, {}},
    };
    // The last two cases show partial marking. At level 3 with the microphone on, HP 2500 has only
    // a slope-6 leaf, so 24 is never reached. At level 3 without the microphone there is no LP
    // branch, so nothing is checked.
    for (const TCase& c : cases) {
        const TFilterValueInfo& entry = DataDef.FilterList[static_cast<size_t>(c.Entry)];
        SCOPED_TRACE(entry.Name.toStdString());
        Build(c.Level, c.MicOn);
        // Marks of an earlier opening are cleared first.
        MarkFilterMenu(Menu, &DataDef.FilterList[static_cast<size_t>(bandPass)]);
        MarkFilterMenu(Menu, &entry);
        EXPECT_EQ(Checked(Menu), c.Checked);
    }
    // Passing null clears every mark.
    MarkFilterMenu(Menu, nullptr);
    EXPECT_EQ(Checked(Menu), QStringList());
}

// ----------------------------------------------------------------------- the drop-down editor

namespace {

/// A "Filter" drop-down editor of one row, made by the delegate as a grid would make it.
class FilterEditorTest : public ::testing::Test {
protected:
    QApplication& Application = App();  // before any widget
    TDataDef DataDef;
    TAccessLevel Level = LEVEL_4;
    TSessionInfoModel Model{DataDef, SESSION_INFO_COLUMN_COUNT};
    // The delegate asks for the level through this lambda each time, so a test sets `Level` before
    // calling Open.
    TCellEditDelegate Delegate{DataDef, [this] { return Level; }, false};
    QWidget Parent;
    QList<QVariant> Written;

    // Every cell is editable. Commits are only recorded in `Written`, and each must be for the
    // Filter column.
    void SetUp() override {
        Delegate.SetAutoOpen(false);
        Model.EditPermission = [](const TGridData&, int) { return true; };
        Model.CommitHandler = [this](int, int column, const QVariant& v) {
            EXPECT_EQ(column, COL_FILTER);
            Written << v;
            return true;
        };
    }

    // Replaces the model's rows with one row whose Filter cell holds `filter` and whose Mic cell
    // holds `mic`. The delegate then creates the editor under `Parent` and loads the cell into it.
    // The unique_ptr deletes the editor when the test drops it.
    std::unique_ptr<TChoiceEditor> Open(int filter, int mic = 0) {
        TGridData row;
        row.ValueType = DefaultGridValueTypes();
        row.SetCell(COL_MIC, mic);
        row.SetCell(COL_PRESET, QStringLiteral("Pedagogic"));
        row.SetCell(COL_FILTER, filter);
        Model.SetRows({row});
        const QModelIndex cell = Model.index(0, COL_FILTER);
        QStyleOptionViewItem option;
        std::unique_ptr<TChoiceEditor> editor(
            qobject_cast<TChoiceEditor*>(Delegate.createEditor(&Parent, option, cell)));
        EXPECT_NE(editor, nullptr);
        if (editor) Delegate.setEditorData(editor.get(), cell);
        return editor;
    }

    // Stands for the end of an edit; until this call nothing reaches `Written`.
    void Commit(TChoiceEditor* editor) {
        Delegate.setModelData(editor, &Model, Model.index(0, COL_FILTER));
    }

    QStringList Items(const QComboBox& combo) {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i) out << combo.itemText(i);
        return out;
    }
};

}  // namespace

// At LEVEL_2 the editor is still made, but the delegate holds no filter menu.
TEST_F(FilterEditorTest, BelowLevel3TheDropDownHasNoMenu) {
    Level = LEVEL_2;
    auto editor = Open(0, 1);
    EXPECT_EQ(Delegate.FilterMenu(), nullptr);
}

// The first custom entry lands at index FILTER_CATALOG_COUNT, right after the catalog, so that is
// the value written.
TEST_F(FilterEditorTest, AnAddedFilterIsSelectedAndTakenWhenTheEditEnds) {
    auto editor = Open(0);
    ASSERT_NE(Delegate.FilterMenu(), nullptr);
    const QStringList offered = Items(*editor);
    Choose(*Delegate.FilterMenu(), {"HP", "1200", "6"});
    EXPECT_EQ(editor->currentText(), "HP 1200/6dB");
    EXPECT_EQ(Items(*editor), offered + QStringList{"HP 1200/6dB"});
    EXPECT_TRUE(Written.isEmpty()) << "written before the edit ended";
    Commit(editor.get());
    EXPECT_EQ(Written, QList<QVariant>{FILTER_CATALOG_COUNT});

    // A later editor: the same choice finds that entry, and it is added to the drop-down once.
    Written.clear();
    // The second editor's row still holds filter 0. Choosing twice must add one drop-down item and
    // no second list entry.
    editor = Open(0);
    Choose(*Delegate.FilterMenu(), {"HP", "1200", "6"});
    Choose(*Delegate.FilterMenu(), {"HP", "1200", "6"});
    EXPECT_EQ(Items(*editor), offered + QStringList{"HP 1200/6dB"});
    EXPECT_EQ(DataDef.FilterList.size(), size_t(FILTER_CATALOG_COUNT + 1));
    Commit(editor.get());
    EXPECT_EQ(Written, QList<QVariant>{FILTER_CATALOG_COUNT});
}

// LP 3000/24 is found among the catalog entries by name, so nothing is appended and the drop-down
// keeps its items.
TEST_F(FilterEditorTest, AnEdgeBuiltLowPassIsTheCatalogsLowPassOfThatName) {
    auto editor = Open(0);
    const QStringList offered = Items(*editor);
    Choose(*Delegate.FilterMenu(), {"LP", "3000", "24"});
    EXPECT_EQ(editor->currentText(), "LP 0-3000/24dB");
    EXPECT_EQ(Items(*editor), offered) << "an entry the drop-down offers was added again";
    Commit(editor.get());
    ASSERT_EQ(Written.size(), 1);
    const int taken = Written[0].toInt();
    EXPECT_EQ(DataDef.FilterList[static_cast<size_t>(taken)].FiltMode, FM_LOWPASS);
    EXPECT_EQ(DataDef.FilterList[static_cast<size_t>(taken)].Name, "LP 0-3000/24dB");
    EXPECT_LT(taken, FILTER_CATALOG_COUNT);
}

// The two rows differ only in the microphone, so the BP branch at level 3 appears only without it.
TEST_F(FilterEditorTest, EachEditorGetsTheMenuOfItsRow) {
    Level = LEVEL_3;
    auto withMic = Open(0, 1);
    QStringList top;
    for (QAction* a : Delegate.FilterMenu()->actions()) top << a->text();
    EXPECT_EQ(top, QStringList({"None", "HP"}));
    // The first editor is destroyed before the second is created.
    withMic.reset();
    auto withoutMic = Open(0, 0);
    top.clear();
    for (QAction* a : Delegate.FilterMenu()->actions()) top << a->text();
    EXPECT_EQ(top, QStringList({"None", "HP", "BP"}));
}

// Emitting aboutToShow stands for the menu opening. The marks follow the editor text when it names
// a filter, fall back to the row's filter when the text is empty, and are cleared for unknown
// text.
TEST_F(FilterEditorTest, TheMenuMarksTheDropDownsTextOrElseTheRowsFilter) {
    TFilterParams bp;
    bp.FilterMode = FM_EDGES;
    bp.HPFilter = 500;
    bp.HPSlope = 24;
    bp.Stop_f = 3000;
    bp.Predef = 24;
    auto editor = Open(DataDef.FilterIndexForSession(bp));
    QMenu* menu = Delegate.FilterMenu();
    emit menu->aboutToShow();
    EXPECT_EQ(Checked(*menu),
              QStringList({"BP", "BP/500", "BP/500/24", "BP/500/24/3000", "BP/500/24/3000/24"}));
    editor->setEditText("HP 1000/24dB");
    emit menu->aboutToShow();
    EXPECT_EQ(Checked(*menu), QStringList({"HP", "HP/1000", "HP/1000/24"}));
    editor->setEditText("");
    emit menu->aboutToShow();
    EXPECT_EQ(Checked(*menu).size(), 5) << "the row's filter is marked when the text is empty";
    editor->setEditText("no such filter");
    emit menu->aboutToShow();
    EXPECT_EQ(Checked(*menu), QStringList());
}

// ----------------------------------------------------------------------- under a user's hands

namespace {

/// The Programs page with a client program's first day in its session grid; session 3 has the
/// microphone on.
class FilterMenuOnGrid : public PageTest {
protected:
    int Client = -1, Prog = -1;
    TSessionGridView* View = nullptr;
    TSessionInfoModel* Rows = nullptr;

    // Builds a client with a one-day program. Session 3 of day 1 gets the microphone parameters of
    // MicValueTable[1]. The page opens at LEVEL_4 on that client, with the program expanded and
    // its first child clicked, so day 1 fills the session grid.
    void SetUp() override {
        PageTest::SetUp();
        Client = Db.InsertClient("Doe", "Jane", "");
        Prog = ClientProgram(Client, "Prog", 1);
        const TMicValueInfo& ten = MicValueTable[1];
        Db.SetMicParamsForSession(Prog, 1, 3, ten.MicTime_ID, ten.MicFlag, ten.RepeatFlag);
        SetLevel(LEVEL_4);
        OpenPage();
        ChooseClient(Client);
        View = Find<TSessionGridView>("SessionInfoVTree");
        Rows = Page->SessionInfoModel();
        auto* tree = Find<QTreeView>("ClientProgsTree");
        TProgramListModel* m = Page->ClientProgramsModel();
        tree->expand(m->FindProgram(Prog));
        Click(tree, m->index(0, 0, m->FindProgram(Prog)));
        ASSERT_EQ(Page->ShownDay(), 1);
    }

    // Diffs the Session table against the snapshot. Rows of day 1's sessions 1 to 4 are named S1
    // to S4, and any other row is named "#<id>".
    QStringList ChangesSince(const QMap<qint64, QMap<QString, QString>>& before) {
        return TableChanges(before, DumpTable(Db.Db(), QStringLiteral("Session")),
                            [this](qint64 id) {
                                for (int s = 1; s <= 4; ++s)
                                    if (Db.GetSessionID(Prog, 1, s) == id)
                                        return QStringLiteral("S%1").arg(s);
                                return QStringLiteral("#%1").arg(id);
                            });
    }

    /// Opens the row's "Filter" editor by a press on the cell and closes the list it opens.
    TChoiceEditor* OpenFilterEditor(int row) {
        const QModelIndex cell = Rows->index(row, COL_FILTER);
        PressCell(View, cell);
        ReleaseCell(View, cell);
        TChoiceEditor* editor = nullptr;
        // The lambda gives the ASSERT macro a void function to return from, since this helper
        // returns a pointer.
        [&] { ASSERT_EVENTUALLY((editor = qobject_cast<TChoiceEditor*>(OpenCellEditor(View)))); }();
        if (!editor) return nullptr;
        // The list may or may not pop up with the editor. It is closed only if it shows within 500
        // ms.
        if (QTest::qWaitFor([&] { return OpenList(editor) != nullptr; }, 500)) {
            PressKey(Qt::Key_Escape);
            [&] { ASSERT_EVENTUALLY(!OpenList(editor)); }();
        }
        return editor;
    }

    /// Where the text field of a drop-down is: away from its arrow button.
    static QPoint TextPoint(TChoiceEditor* editor) {
        // For a 90-pixel-wide text field, the point is at x = 30, well left of the arrow at the
        // right edge.
        return QPoint(editor->lineEdit()->width() / 3, editor->lineEdit()->height() / 2);
    }

    // Null when no popup is active or when the popup is not a menu, such as the drop-down's own
    // list.
    static QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

    /// Clicks the item `caption` of an open menu; returns its submenu once it shows.
    static QMenu* ClickItem(QMenu* menu, const QString& caption) {
        QAction* item = At(*menu, {caption});
        if (!item) {
            ADD_FAILURE() << "no item " << caption.toStdString();
            return nullptr;
        }
        // Moving the pointer there first makes the item the hovered one before the click.
        const QPoint at = menu->actionGeometry(item).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        // A leaf returns null without a failure, so the last click of a path may end in null.
        if (!item->menu()) return nullptr;
        QMenu* sub = item->menu();
        [&] { ASSERT_EVENTUALLY(sub->isVisible()); }();
        return sub;
    }
};

}  // namespace

// Row 1 is session 2, which has no filter yet. The path BP › 800 › 24 › 4000 › 24 must reach the
// table only when Return is pressed, and then as six Session columns of S2.
TEST_F(FilterMenuOnGrid, DoubleClickOpensTheMenuAtTheCellAndAChoiceIsWrittenOnEnter) {
    const auto before = DumpTable(Db.Db(), QStringLiteral("Session"));
    TChoiceEditor* editor = OpenFilterEditor(1);
    ASSERT_NE(editor, nullptr);
    QTest::mouseDClick(editor->lineEdit(), Qt::LeftButton, Qt::NoModifier, TextPoint(editor));
    QMenu* menu = nullptr;
    ASSERT_EVENTUALLY((menu = OpenMenu()) != nullptr);
    const QRect cell = View->visualRect(Rows->index(1, COL_FILTER));
    // The menu's top-left corner is the cell's top-left corner, in global coordinates.
    EXPECT_EQ(menu->pos(), View->viewport()->mapToGlobal(cell.topLeft()));
    // The row's filter is none.
    EXPECT_EQ(Checked(*menu), QStringList{"None"});

    QMenu* level = menu;
    for (const char* caption : {"BP", "800", "24", "4000"}) {
        level = ClickItem(level, caption);
        ASSERT_NE(level, nullptr) << caption;
    }
    ClickItem(level, "24");
    ASSERT_EVENTUALLY(!OpenMenu());
    EXPECT_EQ(editor->currentText(), "BP 800-4000/24dB");
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(ChangesSince(before), QStringList()) << "written before Enter";

    PressKey(Qt::Key_Return);
    ASSERT_EVENTUALLY(OpenCellEditor(View) == nullptr);
    EXPECT_EQ(ChangesSince(before),
              QStringList({"S2.FilterMode=4", "S2.Filtering=1", "S2.HPFilter=800",
                           "S2.Predef_Filter=24", "S2.Start_f=800", "S2.Stop_f=4000"}));
}

// Row 2 is session 3, the one with the microphone on. At level 3 it gets only the five high
// passes, and choosing 2500/6 writes S3 with a Stop_f of -1.
TEST_F(FilterMenuOnGrid, AtLevel3TheContextMenuOfAMicrophoneRowOffersItsHighPasses) {
    SetLevel(LEVEL_3);
    const auto before = DumpTable(Db.Db(), QStringLiteral("Session"));
    TChoiceEditor* editor = OpenFilterEditor(2);
    ASSERT_NE(editor, nullptr);
    const QPoint at = TextPoint(editor);
    // A real right click: the system's press is what opens a context menu on X.
    ASSERT_TRUE(XClick(editor->lineEdit()->mapToGlobal(at), 3));
    QMenu* menu = nullptr;
    ASSERT_EVENTUALLY((menu = OpenMenu()) != nullptr);
    EXPECT_EQ(Leaves(*menu), QStringList({"None", "HP 500 24", "HP 1000 24", "HP 1500 24",
                                          "HP 2000 24", "HP 2500 6"}));
    ClickItem(ClickItem(ClickItem(menu, "HP"), "2500"), "6");
    ASSERT_EVENTUALLY(!OpenMenu());
    EXPECT_EQ(editor->currentText(), "HP 2500/6dB");
    PressKey(Qt::Key_Return);
    ASSERT_EVENTUALLY(OpenCellEditor(View) == nullptr);
    EXPECT_EQ(ChangesSince(before),
              QStringList({"S3.FilterMode=1", "S3.Filtering=1", "S3.HPFilter=2500", "S3.HPSlope=6",
                           "S3.Start_f=2500", "S3.Stop_f=-1"}));
}

// At level 2 the double click must neither open a popup nor end the edit. Escape then closes the
// editor.
TEST_F(FilterMenuOnGrid, AtLevel2ADoubleClickOpensNoMenu) {
    SetLevel(LEVEL_2);
    TChoiceEditor* editor = OpenFilterEditor(1);
    ASSERT_NE(editor, nullptr);
    QTest::mouseDClick(editor->lineEdit(), Qt::LeftButton, Qt::NoModifier, TextPoint(editor));
    QTest::qWait(200);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(Page->CellEditDelegate()->FilterMenu(), nullptr);
    EXPECT_TRUE(editor->isVisible()) << "the double click ended the edit";
    PressKey(Qt::Key_Escape);
    ASSERT_EVENTUALLY(OpenCellEditor(View) == nullptr);
}
