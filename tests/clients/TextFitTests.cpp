// Texts in columns narrower than they are: every text of every vocabulary, drawn in its
// column at the widths the grids, lists and trees are given, stays distinct from its
// siblings, keeps the " *" marker and a slot's "P k: ", fits, and has the whole text as its
// tooltip. ctest runs these at 100 % and again at 200 % (QT_SCALE_FACTOR=2).

#include <QHeaderView>
#include <QMap>
#include <QStyleOptionViewItem>

#include "DayGridSet.h"
#include "DeviceColumnFixture.h"
#include "DistinctElide.h"
#include "PostedMessages.h"
#include "SessionGridView.h"
#include "SourceLists.h"
#include "Strings.h"

using namespace velquin;
using namespace velquin::test;

namespace {

/// The option a view hands its delegate for painting `index`.
QStyleOptionViewItem CellOption(const QAbstractItemView* view, const QModelIndex& index) {
    QStyleOptionViewItem opt;
    opt.initFrom(view->viewport());
    opt.widget = view;
    opt.font = view->font();
    opt.fontMetrics = view->fontMetrics();
    opt.rect = view->visualRect(index);
    return opt;
}

/// Sources as the devices and content files name them: families that differ late.
const QStringList kSources = {"MUSIC001.MP3",
                              "MUSIC002.MP3",
                              "MUSIC011.MP3",
                              "MUSIC012.MP3",
                              "SPEECH01.MP3",
                              "SPEECH02.MP3",
                              "GR3~Mozart.wav",
                              "GR3~Mozart 2.wav",
                              "Music 001 - Strings.mp3",
                              "Music 002 - Piano.mp3",
                              "Music 010 - Strings and Piano.mp3",
                              "Music 011 - Strings and Piano.mp3"};

class TextFit : public DeviceColumnTest {
protected:
    /// Checks every cell of `column` (rows 0 to `rows`-1) in `view`: what it shows is
    /// distinct among the column's different texts, fits the cell's text area, keeps a
    /// marker and a kept head, and anything shortened has the whole text as its tooltip.
    void CheckColumn(QAbstractItemView* view, int column, int rows, const char* what) {
        auto* delegate = qobject_cast<TDistinctElideDelegate*>(view->itemDelegate());
        ASSERT_NE(delegate, nullptr) << what;
        QMap<QString, QString> wholeOf;  // shown text -> whole text
        int shortened = 0;
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = view->model()->index(row, column, view->rootIndex());
            const QString whole = index.data().toString();
            if (whole.isEmpty()) continue;
            const QStyleOptionViewItem opt = CellOption(view, index);
            ASSERT_GT(opt.rect.width(), 0) << what;
            const QStyleOptionViewItem drawn = delegate->ShownOption(opt, index);
            const QString shown = drawn.text;
            SCOPED_TRACE(QStringLiteral("%1, width %2: \"%3\" shown as \"%4\"")
                             .arg(QLatin1String(what))
                             .arg(opt.rect.width())
                             .arg(whole, shown)
                             .toStdString());
            if (wholeOf.contains(shown)) {
                EXPECT_EQ(wholeOf[shown], whole) << "two texts look the same";
            }
            wholeOf[shown] = whole;
            // The style's text area: the cell less its margins (the cells have no picture).
            const int margin =
                view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            EXPECT_LE(QFontMetricsF(drawn.font, view).horizontalAdvance(shown),
                      opt.rect.width() - 2 * margin);
            if (whole.endsWith(kChangedMarker)) {
                EXPECT_TRUE(shown.endsWith(kChangedMarker));
            }
            const int head = index.data(ElideKeptHeadRole).toInt();
            EXPECT_TRUE(shown.startsWith(whole.left(head)));
            if (shown != whole) {
                ++shortened;
                EXPECT_EQ(delegate->ToolTipText(opt, index), whole);
            }
        }
        // The columns are narrow enough that the check is not empty.
        RecordProperty(std::string(what) + " shortened", shortened);
    }

    /// Rows holding, in column after column, every preset (plain and changed), microphone
    /// entry, filter and source.
    std::vector<TGridData> VocabularyRows(int* count) {
        const int presets = int(LanguageNames.size());
        const int mics = int(DataDef.MicValueList.size());
        const int filters = int(DataDef.FilterList.size());
        const int sources = int(kSources.size());
        *count = std::max({2 * presets, mics, filters, sources});
        std::vector<TGridData> rows(static_cast<size_t>(*count));
        for (int i = 0; i < *count; ++i) {
            TGridData& r = rows[size_t(i)];
            r.ValueType = DefaultGridValueTypes();
            if (i < 2 * presets) {
                r.SetCell(COL_PRESET, QLatin1String(LanguageNames[size_t(i % presets)]));
                r.ChangedDefault = i >= presets;
            }
            if (i < mics) r.SetCell(COL_MIC, i);
            if (i < filters) r.SetCell(COL_FILTER, i);
            if (i < sources) r.SetCell(COL_SOURCE, kSources[i]);
        }
        return rows;
    }

    void CheckVocabularyColumns(QAbstractItemView* view, int rows, const char* what) {
        for (int column : {COL_SOURCE, COL_PRESET, COL_MIC, COL_FILTER})
            CheckColumn(view, column, rows,
                        (std::string(what) + " column " + std::to_string(column)).c_str());
    }
};

}  // namespace

TEST_F(TextFit, DayGridColumnsKeepEveryVocabularyTextDistinct) {
    // One day grid as the Days tab and the full window make it, at its column widths; the
    // "Filter" column at the least it gets.
    QWidget host;
    TDayGridShared shared;
    TDayGridSet grids(Ctx, 1, MSG_DAY_EDIT_CELL, shared, &host);
    TSessionGridView* grid = grids.Grid(0);
    int width = 2 * grid->frameWidth();
    for (int w : TDayGridSet::kColumnWidths) width += w;
    int count = 0;
    grids.Model(0)->SetRows(VocabularyRows(&count));
    grid->resize(width, 40 * count);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_EQ(grid->header()->sectionSize(COL_FILTER), TDayGridSet::kColumnWidths[COL_FILTER]);
    CheckVocabularyColumns(grid, count, "day grid");
}

TEST_F(TextFit, SessionInformationColumnsKeepEveryVocabularyTextDistinct) {
    OpenPage();
    Page->resize(1008, 640);
    auto* view = Page->findChild<TSessionGridView*>(QStringLiteral("SessionInfoVTree"));
    ASSERT_NE(view, nullptr);
    int count = 0;
    Page->SessionInfoModel()->SetRows(VocabularyRows(&count));
    QCoreApplication::processEvents();
    CheckVocabularyColumns(view, count, "session information");
}

TEST_F(TextFit, SourceListsKeepEveryNameDistinct) {
    for (int divisor : {50, 70}) {
        TSourceListBox list(divisor, nullptr);
        for (const QString& s : kSources) list.addItem(SourceDisplayName(s));
        // Whole columns of the divisor's width: the narrowest cells the lists make.
        list.resize(6 * divisor + 2 * list.frameWidth(), 200);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        CheckColumn(&list, 0, list.count(),
                    divisor == 50 ? "page source list" : "full source list");
    }
}

TEST_F(TextFit, DeviceSlotsOfTwoProgramsOfOneClientStayDistinct) {
    const int client = Db.InsertClient("Okafor", "Daniel", "");
    const int morning = ClientProgram(client, "Sample SR Morning", 1);
    const int evening = ClientProgram(client, "Sample SR Evening", 1);
    Connect();
    Page->resize(1008, 640);
    ChooseClient(client);
    ASSERT_TRUE(SendToSlot(morning, 1));
    ASSERT_TRUE(RunUntil([&] { return Sent == 1; }));
    ASSERT_TRUE(RunUntil([&] { return !Tree()->IsEmpty() && !Page->GettingPrograms(); }));
    ASSERT_TRUE(SendToSlot(evening, 2));
    ASSERT_TRUE(RunUntil([&] { return Sent == 2; }));
    ASSERT_TRUE(RunUntil([&] { return !Tree()->IsEmpty() && !Page->GettingPrograms(); }));
    ASSERT_EQ(Tree()->index(0, 0).data().toString(), "P 1: Okafor Daniel - Sample SR Morning");
    ASSERT_EQ(Tree()->index(1, 0).data().toString(), "P 2: Okafor Daniel - Sample SR Evening");
    auto* tree = Find<QTreeView>("DeviceContentVTree");
    QCoreApplication::processEvents();
    CheckColumn(tree, 0, Tree()->rowCount(), "device slots");
    // The two programs are told apart by more than their slot numbers.
    auto* delegate = qobject_cast<TDistinctElideDelegate*>(tree->itemDelegate());
    const auto nameShown = [&](int row) {
        const QModelIndex i = Tree()->index(row, 0);
        return delegate->ShownText(CellOption(tree, i), i).mid(5);
    };
    EXPECT_NE(nameShown(0), nameShown(1));
}
