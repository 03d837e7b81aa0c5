// The five source lists: where each source lands, what a drag carries, what the buttons and
// presses tell the owner, columns and visibility, and the lists following the device's
// content file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMimeData>
#include <QSaveFile>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <memory>

#include "AppContext.h"
#include "Data_def.h"
#include "DeviceSimulator.h"
#include "HID_USBVelquin.h"
#include "InProcessSimBackend.h"
#include "MessageBox.h"
#include "PMData_u.h"
#include "SimState.h"
#include "SourceLists.h"
#include "TempDir.h"
#include "User_u.h"

using namespace velquin;
using namespace velquin::test;

// GoogleTest picks up this overload, so a failed QString comparison prints the text in quotes
// instead of raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// One QApplication serves every test of the process; it is created on first use and never deleted.
// argc and argv are static because QApplication keeps references to them for as long as it lives.
QApplication& App() {
    static int argc = 1;
    static char arg0[] = "editing_sourcelists_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

constexpr TSourceCategory MU = TSourceCategory::MU;
constexpr TSourceCategory ACTIVES = TSourceCategory::ACTIVES;
constexpr TSourceCategory GM = TSourceCategory::GM;
constexpr TSourceCategory EXT = TSourceCategory::EXT;
constexpr TSourceCategory VL = TSourceCategory::VL;
// Every category, so each case can check that the other four lists stayed empty.
constexpr std::array<TSourceCategory, 5> kAll = {MU, ACTIVES, GM, EXT, VL};

/// "DISPLAY=FNAME" of every item of a list, top to bottom.
QStringList Items(const QListWidget* list) {
    // The item's text is its display name, and Qt::UserRole holds its FName; the pair shows both
    // at once in a failure.
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text() + u'=' + list->item(i)->data(Qt::UserRole).toString();
    return out;
}

// Placements are indexed by the category's integer value, the same index the widgets use.
QStringList Items(const TSourcePlacement& placement, TSourceCategory list) {
    QStringList out;
    for (const TSourceItem& i : placement[int(list)]) out << i.DisplayName + u'=' + i.FName;
    return out;
}

/// Lets events run until `done` holds; false when it does not within five seconds. (A QTRY
/// macro that fails only returns from the test: GoogleTest would never hear of it.)
template <typename F>
bool Eventually(F done) {
    // qWaitFor keeps processing events and returns as soon as `done` holds.
    return QTest::qWaitFor(done, 5000);
}

/// Replaces a file the way the device link writes its content file: a new file renamed
/// over the old one.
void ReplaceFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and commit() renames it over `path`. A watcher of the
    // old file sees it replaced, not rewritten.
    QSaveFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
    ASSERT_TRUE(out.commit());
}

// Each test gets a fresh temporary folder, data definition and user session. The context points at
// them, and App() runs before any widget is made.
class SourceListsTest : public ::testing::Test {
protected:
    SourceListsTest() { App(); }

    TempDir Dir;
    TDataDef DataDef;
    TUserSession User;
    TAppContext Ctx;

    void SetUp() override {
        // The same folder serves both folder roles, so Content.txt, the device file and the filter
        // file all sit together.
        Ctx.Folders = TFolders{Dir.Path(), Dir.Path()};
        Ctx.DataDef = &DataDef;
        Ctx.User = &User;
    }

    // Defaults to the config page; the full window lays out and handles presses differently.
    std::unique_ptr<TSourceLists> Make(TSourceListsPlace place = TSourceListsPlace::ConfigPage) {
        return std::make_unique<TSourceLists>(place, Ctx);
    }

    /// Gives the lists the "SourceListFilters.ini" in `text`.
    void Filters(const QByteArray& text) {
        // The filters land in DataDef, which the placement reads on every fill. Titles are taken
        // from it when ApplyAccessLevel runs.
        ASSERT_TRUE(ReadSourceListFilters(
            DataDef, Dir.Write(QString::fromLatin1(SOURCE_LIST_FILTERS_FILE), text)));
    }
};

// ---- Where a source lands ----------------------------------------------------------------

TEST_F(SourceListsTest, BuiltInPrefixesPlaceEachLineInItsListWithItsUpperCaseName) {
    // Names are upper-cased. The display name drops the extension and a "~n" suffix, so
    // "mu12~1.wav" shows as MU12 with the FName MU12~1.WAV. GR goes to ACTIVES (BPListBox), GFM to
    // GM, X to EXT, and anything else to VL.
    auto lists = Make();
    lists->Fill({"mu12~1.wav", "GR3.wav", "gfm7.wav", "x1.wav", "abc.wav"}, {});
    // Looked up by the names the owner's windows use.
    auto list = [&](const char* name) { return lists->findChild<QListWidget*>(name); };
    EXPECT_EQ(Items(list("MuListbox")), QStringList{"MU12=MU12~1.WAV"});
    EXPECT_EQ(Items(list("BPListBox")), QStringList{"GR3=GR3.WAV"});
    EXPECT_EQ(Items(list("GMListBox")), QStringList{"GFM7=GFM7.WAV"});
    EXPECT_EQ(Items(list("ExtListBox")), QStringList{"X1=X1.WAV"});
    EXPECT_EQ(Items(list("VLListBox")), QStringList{"ABC=ABC.WAV"});
}

// Prefix matching ignores case, so "mu" and "zz" take "ZZ.WAV". The built-in prefixes still apply
// next to the file's, which is why gr2 stays in ACTIVES when only VL is configured.
TEST_F(SourceListsTest, PrefixesFromTheFilterFileDecideTheListInTheirOrder) {
    struct Case {
        const char* ini;
        const char* line;
        std::optional<TSourceCategory> list;  // nullopt: in no list
    };
    const Case cases[] = {
        // Overlapping prefixes: MU is tried before ACTIVES.
        {"[ACTIVES]\n1=MU5\n", "mu5track.wav", MU},
        {"[ACTIVES]\n1=MU5\n2=ZZ\n", "zz1.wav", ACTIVES},
        // VL with prefixes of its own takes only those; the rest is listed nowhere.
        {"[VL]\n1=VL\n", "MD5.wav", std::nullopt},
        {"[VL]\n1=VL\n", "vl_1.wav", VL},
        {"[VL]\n1=VL\n", "gr2.wav", ACTIVES},
        {"[MU]\n1=mu\n2=zz\n", "ZZ.WAV", MU},
    };
    for (const Case& c : cases) {
        // Without the reset, an earlier case's prefixes would still decide this line.
        DataDef.ResetSourceLists();
        Filters(c.ini);
        const TSourcePlacement placed = PlaceSources(DataDef, {QString::fromLatin1(c.line)}, {});
        for (TSourceCategory list : kAll) {
            const bool expected = c.list == list;
            // Comparing a nullopt case with any category is false, so an unlisted line must leave
            // all five lists empty.
            EXPECT_EQ(placed[int(list)].size(), expected ? 1u : 0u)
                << c.ini << " " << c.line << " list " << int(list);
        }
    }
}

// Trace of the device file: GR3~2.WAV has display name GR3, already given by Content.txt, so it is
// dropped. crs1~1.wav follows the device's own CRS1.WAV, so it is dropped too. ASR9.WAV is already
// in Content.txt, so it appears once. Both GR3.WAV lines of Content.txt stay.
TEST_F(SourceListsTest, DeviceLinesAlreadyListedAreSkippedAndContentLinesAllKept) {
    const QStringList content = {"GR3.WAV", "gr3.wav", "GR3~1.WAV", "  ", "", "ASR9.WAV"};
    const QStringList device = {"GR3~2.WAV", "CRS1.WAV", "crs1~1.wav", "AR7.WAV", "ASR9.WAV"};
    const TSourcePlacement placed = PlaceSources(DataDef, content, device);
    // Sorted by display name; equal names keep their order; blank lines are no sources; a
    // device name is skipped after a line of either file with its display name.
    EXPECT_EQ(Items(placed, ACTIVES), (QStringList{"AR7=AR7.WAV", "ASR9=ASR9.WAV", "CRS1=CRS1.WAV",
                                                   "GR3=GR3.WAV", "GR3=GR3.WAV", "GR3=GR3~1.WAV"}));
    EXPECT_TRUE(placed[int(VL)].empty());

    // The same display name in another list is no duplicate.
    Filters("[GM]\n1=CRS\n");
    // Even with a GM filter loaded, a device GR3.WAV after a content GR3.WAV still adds nothing to
    // ACTIVES.
    EXPECT_EQ(Items(PlaceSources(DataDef, {"GR3.WAV"}, {"GR3.WAV"}), ACTIVES),
              QStringList{"GR3=GR3.WAV"});
}

// The second fill names no MU or X source, so those lists must come out empty, not keep the first
// fill.
TEST_F(SourceListsTest, FillingEmptiesTheListsFirst) {
    auto lists = Make();
    lists->Fill({"GR1.WAV", "MU1.WAV"}, {"X1.WAV"});
    lists->Fill({"GR2.WAV"}, {});
    EXPECT_EQ(Items(lists->List(ACTIVES)), QStringList{"GR2=GR2.WAV"});
    EXPECT_EQ(lists->List(MU)->count(), 0);
    EXPECT_EQ(lists->List(EXT)->count(), 0);
}

// ---- Reading the files -------------------------------------------------------------------

TEST_F(SourceListsTest, ReadsContentTxtAndTheDeviceContentFileWithAnyLineEnd) {
    // The content file mixes CRLF, CR alone and LF, and the device file has no final line end.
    // X1~1.WAV from the device is dropped because X1 came from Content.txt, leaving X1 and X2
    // sorted.
    Dir.Write("Content.txt", "MU1.WAV\r\nGR\xC9T.WAV\rX1.WAV\n");
    const QString device = Dir.Write("DEV_1.txt", "X2.WAV\r\nX1~1.WAV\r\nGM4.WAV");
    auto lists = Make();
    // An empty result means no file was reported as unusable.
    EXPECT_TRUE(lists->FillFromPaths(Dir.File("Content.txt"), device).isEmpty());
    EXPECT_EQ(Items(lists->List(MU)), QStringList{"MU1=MU1.WAV"});
    // Single-byte text: 0xC9 is É.
    EXPECT_EQ(Items(lists->List(ACTIVES)), QStringList{QString::fromUtf8("GRÉT=GRÉT.WAV")});
    EXPECT_EQ(Items(lists->List(EXT)), (QStringList{"X1=X1.WAV", "X2=X2.WAV"}));
    EXPECT_EQ(Items(lists->List(GM)), QStringList{"GM4=GM4.WAV"});
}

TEST_F(SourceListsTest, FilesThatCannotBeReadGiveNoItemsAndAreNamedWithoutBlocking) {
    // Content.txt is made a FIFO, so reading it plainly would block.
    const QString fifo = Dir.File("Content.txt");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // One byte over the limit.
    const QString big = Dir.Write("BIG.txt", QByteArray(MAX_CONTENT_FILE_BYTES + 1, 'X'));
    const QString device = Dir.Write("DEV.txt", "GR1.WAV\r\n");
    auto lists = Make();

    // A FIFO is never opened (opening it would wait for a writer that never comes).
    EXPECT_EQ(lists->FillFromPaths(fifo, device),
              QStringList{FileCheckText(TFileCheck::NotRegular, fifo, MAX_CONTENT_FILE_BYTES)});
    EXPECT_EQ(Items(lists->List(ACTIVES)), QStringList{"GR1=GR1.WAV"});
    // A missing content file yields no message, while the oversized device file is reported. With
    // neither read, every list is empty.
    EXPECT_EQ(lists->FillFromPaths(Dir.File("none.txt"), big),
              QStringList{FileCheckText(TFileCheck::TooLarge, big, MAX_CONTENT_FILE_BYTES)});
    for (TSourceCategory list : kAll) EXPECT_EQ(lists->List(list)->count(), 0);
    // Exactly at the limit is still read.
    Dir.Write("BIG.txt", QByteArray(MAX_CONTENT_FILE_BYTES, 'X'));
    EXPECT_TRUE(lists->FillFromPaths(Dir.File("none.txt"), big).isEmpty());
    EXPECT_EQ(lists->List(EXT)->count(), 1);
}

// Without a controller, FillFromFiles reads only Content.txt and watches no device file.
TEST_F(SourceListsTest, FillFromFilesTakesTheContentFileOfTheDeviceTheLinkIdentified) {
    Dir.Write("Content.txt", "GR1.WAV\r\n");
    auto lists = Make();
    // No link, or a link without a device: "Content.txt" alone.
    lists->FillFromFiles();
    EXPECT_EQ(Items(lists->List(ACTIVES)), QStringList{"GR1=GR1.WAV"});
    EXPECT_TRUE(lists->WatchedDeviceContentFile().isEmpty());

    // GR1~1.WAV shows as GR1, already listed from Content.txt, so only X7 arrives from the device.
    devsim::TSimDeviceState state = devsim::NewSimState(4, true);
    state.ExternalFiles = {{"X7.WAV", "Seven.wav"}, {"GR1~1.WAV", "One again.wav"}};
    devsim::TDeviceSimulator sim(std::move(state));
    // The link's timing runs on this manual timer. runUntil advances it 10 ms per round, for up to
    // 6000 rounds, processing events in between.
    auto* timer = new TManualTimerSource;
    TLinkTiming timing;
    timing.Timer.reset(timer);
    THID_VelquinController link(std::make_unique<devsim::TInProcessSimBackend>(sim),
                                std::move(timing));
    TScriptedMessageBoxes boxes;
    // The link writes the device content file into the test folder, where the lists look for it.
    link.SetContentFiles(Dir.Path(), false, &boxes);
    Ctx.Controller = &link;
    auto runUntil = [&](auto done) {
        for (int i = 0; i < 6000 && !done(); ++i) {
            QCoreApplication::processEvents();
            timer->Advance(10);
        }
        return done();
    };
    int identified = 0;
    // Every identification adds one, so the replug below waits for the count to reach 2.
    QObject::connect(&link, &THID_VelquinController::OnStatusChanged,
                     [&](TVelquinStatus s) { identified += s == TS_InitDone; });
    link.Start();
    ASSERT_TRUE(runUntil([&] { return identified == 1; }));

    EXPECT_TRUE(lists->FillFromFiles().isEmpty());
    EXPECT_EQ(Items(lists->List(EXT)), QStringList{"X7=X7.WAV"});
    EXPECT_EQ(Items(lists->List(ACTIVES)), QStringList{"GR1=GR1.WAV"});
    // The watched path is the link's file name for the connected device ID, inside the working
    // folder.
    EXPECT_EQ(lists->WatchedDeviceContentFile(),
              Dir.File(THID_VelquinController::DeviceContentFileName(link.ConnectedDeviceID())));

    // The device comes back with other files: the link writes its content file again and
    // the lists follow it, keeping the current item.
    lists->List(ACTIVES)->setCurrentRow(0);
    devsim::TSimDeviceState changed = sim.State();
    changed.ExternalFiles = {{"X8.WAV", "Eight.wav"}, {"MU3.WAV", "Three.wav"}};
    // The link must forget the device before the state is swapped. Otherwise the replug would not
    // be a new identification.
    sim.Unplug();
    ASSERT_TRUE(runUntil([&] { return link.ConnectedDeviceID().isEmpty(); }));
    ASSERT_TRUE(sim.ReplaceState(changed, nullptr));
    sim.Plug();
    ASSERT_TRUE(runUntil([&] { return identified == 2; }));
    // The refill follows the link's rewrite of the file, so it can only be waited for.
    EXPECT_TRUE(Eventually([&] { return Items(lists->List(EXT)) == QStringList{"X8=X8.WAV"}; }));
    EXPECT_EQ(Items(lists->List(MU)), QStringList{"MU3=MU3.WAV"});
    EXPECT_EQ(lists->CurrentFName(ACTIVES), QStringLiteral("GR1.WAV"));
    // The link goes out of scope before the lists do, so the context must not keep pointing at it.
    Ctx.Controller = nullptr;
}

// ---- Following the device content file ---------------------------------------------------

TEST_F(SourceListsTest, BothWindowsFollowARewriteOfTheDeviceContentFile) {
    // Each place has its own watcher, so both must follow the same file.
    const QString device = Dir.Write("DEV.txt", "X1.WAV\r\nX3.WAV\r\n");
    auto page = Make(TSourceListsPlace::ConfigPage);
    auto full = Make(TSourceListsPlace::FullConfigWindow);
    for (auto* lists : {page.get(), full.get()}) {
        lists->FillFromPaths(Dir.File("Content.txt"), device);
        // Row 1 is X3.WAV. After X2 is inserted, X3 sits at row 2, so keeping it current means the
        // selection follows the FName, not the row.
        lists->List(EXT)->setCurrentRow(1);
    }
    // Replaced by rename, so the watch must survive the old file going away.
    ReplaceFile(device, "X1.WAV\r\nX2.WAV\r\nX3.WAV\r\n");
    for (auto* lists : {page.get(), full.get()}) {
        EXPECT_TRUE(Eventually([&] { return lists->List(EXT)->count() == 3; }));
        EXPECT_EQ(lists->CurrentFName(EXT), QStringLiteral("X3.WAV"));
    }
    // Written in place as well as replaced; and again after the first replacement.
    {
        // Appending rewrites the same file, which raises a different kind of notification than a
        // rename.
        QFile f(device);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("X4.WAV\r\n");
    }
    EXPECT_TRUE(Eventually([&] { return page->List(EXT)->count() == 4; }));
    // A second replacement checks that the watch still holds after the first.
    ReplaceFile(device, "GR1.WAV\r\n");
    EXPECT_TRUE(
        Eventually([&] { return Items(full->List(ACTIVES)) == QStringList{"GR1=GR1.WAV"}; }));
    EXPECT_EQ(full->List(EXT)->count(), 0);
}

// The file does not exist when the lists are filled. They must still pick it up once it is first
// written.
TEST_F(SourceListsTest, ADeviceContentFileIsFollowedFromItsFirstWritingAndAfterAnUnchangedOne) {
    // The link knows the device before its content file is written.
    const QString device = Dir.File("DEV.txt");
    auto lists = Make();
    lists->FillFromPaths(Dir.File("Content.txt"), device);
    EXPECT_EQ(lists->List(EXT)->count(), 0);
    ReplaceFile(device, "X1.WAV\r\n");
    EXPECT_TRUE(Eventually([&] { return Items(lists->List(EXT)) == QStringList{"X1=X1.WAV"}; }));
    // Written again with the same names: nothing to refill, and the next change still counts,
    // however it is written.
    // A mark on the item outlives only a list that was not filled again.
    lists->List(EXT)->item(0)->setData(Qt::UserRole + 1, true);
    ReplaceFile(device, "X1.WAV\r\n");
    // Nothing should change here, so a fixed wait stands in for a condition.
    QTest::qWait(400);
    EXPECT_TRUE(lists->List(EXT)->item(0)->data(Qt::UserRole + 1).toBool());
    // In place this time, which only the file itself tells.
    {
        QFile f(device);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("X2.WAV\r\n");
    }
    EXPECT_TRUE(Eventually([&] { return lists->List(EXT)->count() == 2; }));
}

// A rename elsewhere in the folder still notifies the folder watch. The lists reread the device
// file, find the same names, and leave the items alone.
TEST_F(SourceListsTest, OtherFilesOfTheWorkingFolderDoNotRefillTheLists) {
    const QString device = Dir.Write("DEV.txt", "X1.WAV\r\n");
    auto lists = Make();
    lists->FillFromPaths(Dir.File("Content.txt"), device);
    // A mark on the item outlives only a list that was not filled again.
    lists->List(EXT)->item(0)->setData(Qt::UserRole + 1, true);
    ReplaceFile(Dir.File("StandardSort.txt"), "12\r\n");
    // The folder's notification is taken, the device file read and found unchanged.
    QTest::qWait(400);
    EXPECT_TRUE(lists->List(EXT)->item(0)->data(Qt::UserRole + 1).toBool());
}

// A plain Fill has no files behind it, so DeviceContentChanged has nothing to reread and the items
// stay.
TEST_F(SourceListsTest, DeviceContentChangedRefillsOnlyListsFilledFromTheFiles) {
    const QString device = Dir.Write("DEV.txt", "X1.WAV\r\n");
    auto lists = Make();
    lists->Fill({"GR1.WAV"}, {});
    lists->DeviceContentChanged();
    EXPECT_EQ(Items(lists->List(ACTIVES)), QStringList{"GR1=GR1.WAV"});
    EXPECT_TRUE(lists->WatchedDeviceContentFile().isEmpty());

    lists->FillFromPaths(Dir.File("Content.txt"), device);
    lists->List(EXT)->setCurrentRow(0);
    // Dir.Write rewrites the file in place. The call right after it rereads without waiting for
    // the watcher.
    Dir.Write("DEV.txt", "X0.WAV\r\nX1.WAV\r\n");
    // At once, without waiting for the file's notification, keeping the current item.
    lists->DeviceContentChanged();
    EXPECT_EQ(Items(lists->List(EXT)), (QStringList{"X0=X0.WAV", "X1=X1.WAV"}));
    EXPECT_EQ(lists->CurrentFName(EXT), QStringLiteral("X1.WAV"));
    // Content.txt does not exist in this folder, so the refill leaves ACTIVES empty.
    EXPECT_EQ(lists->List(ACTIVES)->count(), 0);
}

// ---- Buttons, presses and drags ----------------------------------------------------------

TEST_F(SourceListsTest, AButtonOffersItsListsCurrentItemAndNothingWithoutOne) {
    // Sorted, the ACTIVES list holds GR1.WAV at row 0 and GR2~1.WAV at row 1, while MU holds
    // MU1.WAV.
    auto lists = Make();
    lists->Fill({"GR1.WAV", "GR2~1.WAV", "MU1.WAV"}, {});
    QStringList applied;
    QList<TSourceCategory> clicked;
    QObject::connect(lists.get(), &TSourceLists::OnApplySource,
                     [&](const QString& f) { applied << f; });
    QObject::connect(lists.get(), &TSourceLists::OnSourceButtonClick,
                     [&](TSourceCategory c) { clicked << c; });
    lists->show();

    // BPBtn belongs to ACTIVES. With no current item, the click is still reported but no source is
    // applied.
    QTest::mouseClick(lists->findChild<QToolButton*>("BPBtn"), Qt::LeftButton);
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(clicked, QList<TSourceCategory>{ACTIVES});

    QListWidget* bp = lists->List(ACTIVES);
    // A click at the centre of row 1 makes GR2~1.WAV current.
    QTest::mouseClick(bp->viewport(), Qt::LeftButton, {}, bp->visualItemRect(bp->item(1)).center());
    ASSERT_EQ(bp->currentRow(), 1);
    QTest::mouseClick(lists->findChild<QToolButton*>("BPBtn"), Qt::LeftButton);
    EXPECT_EQ(applied, QStringList{"GR2~1.WAV"});
    // Another list's button offers that list's item, or nothing.
    QTest::mouseClick(lists->findChild<QToolButton*>("MuBtn"), Qt::LeftButton);
    EXPECT_EQ(applied, QStringList{"GR2~1.WAV"});
    EXPECT_EQ(clicked, (QList<TSourceCategory>{ACTIVES, ACTIVES, MU}));
    EXPECT_EQ(lists->findChild<QToolButton*>("MuBtn")->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(SourceListsTest, PressesInAListTellWhichListAndButtonAndWhatTheyMean) {
    auto lists = Make(TSourceListsPlace::FullConfigWindow);
    lists->Fill({"GR1.WAV", "X1.WAV"}, {});
    lists->show();
    QList<std::pair<TSourceCategory, Qt::MouseButton>> presses;
    QObject::connect(lists.get(), &TSourceLists::OnListMouseDown,
                     [&](TSourceCategory c, Qt::MouseButton b) {
                         presses.append({c, b});
                     });
    // Presses go to the viewport, where the list widget receives them, and report the list and the
    // button.
    QTest::mousePress(lists->List(ACTIVES)->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    QTest::mousePress(lists->List(EXT)->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(presses, (QList<std::pair<TSourceCategory, Qt::MouseButton>>{
                           {ACTIVES, Qt::RightButton}, {EXT, Qt::LeftButton}}));

    using A = TSourceListPressAction;
    const auto page = TSourceListsPlace::ConfigPage;
    const auto full = TSourceListsPlace::FullConfigWindow;
    struct Case {
        TSourceListsPlace place;
        TSourceCategory list;
        Qt::MouseButton button;
        A action;
    };
    // On the config page every press forgets the focus grid. In the full window a right press on
    // ACTIVES clears grid selections, and other buttons there do nothing. Presses in the other
    // lists forget the focus grid.
    const Case cases[] = {
        {page, ACTIVES, Qt::RightButton, A::ForgetFocusGrid},
        {page, MU, Qt::LeftButton, A::ForgetFocusGrid},
        {full, ACTIVES, Qt::RightButton, A::ClearGridSelections},
        {full, ACTIVES, Qt::LeftButton, A::None},
        {full, ACTIVES, Qt::MiddleButton, A::None},
        {full, VL, Qt::RightButton, A::ForgetFocusGrid},
        {full, EXT, Qt::LeftButton, A::ForgetFocusGrid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SourceListPressAction(c.place, c.list, c.button), c.action)
            << int(c.place) << " " << int(c.list) << " " << int(c.button);
}

TEST_F(SourceListsTest, ADraggedItemCarriesItsFNameAndIsOnlyEverCopied) {
    auto lists = Make();
    lists->Fill({"gfm7~2.wav"}, {});
    QListWidget* gm = lists->List(GM);
    QAbstractItemModel* model = gm->model();
    // The model builds the drag data itself; the payload is the upper-cased FName in the one
    // source format.
    std::unique_ptr<QMimeData> mime(model->mimeData({model->index(0, 0)}));
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->formats(), QStringList{QString::fromLatin1(SOURCE_FNAME_MIME_TYPE)});
    EXPECT_EQ(SourceFNameFromMime(mime.get()), QStringLiteral("GFM7~2.WAV"));
    // A move would take the source out of the list.
    EXPECT_EQ(model->supportedDragActions(), Qt::DropActions(Qt::CopyAction));
    // Only this instance's lists count as its own; a second TSourceLists's GM list does not.
    EXPECT_TRUE(lists->IsOwnList(gm));
    EXPECT_FALSE(lists->IsOwnList(Make()->List(GM)));

    // A null pointer and plain text give no name. So does each payload in the loop: an empty one,
    // one with a line break, 256 bytes, one with a NUL, and one with byte 0xFF.
    EXPECT_EQ(SourceFNameFromMime(nullptr), QString());
    QMimeData text;
    text.setText("GR1.WAV");
    EXPECT_EQ(SourceFNameFromMime(&text), QString());
    for (const QByteArray& bad : {QByteArray(), QByteArray("GR1.WAV\nX"), QByteArray(256, 'A'),
                                  QByteArray("GR\x00.WAV", 7), QByteArray("GR\xff.WAV")}) {
        QMimeData m;
        m.setData(QString::fromLatin1(SOURCE_FNAME_MIME_TYPE), bad);
        EXPECT_EQ(SourceFNameFromMime(&m), QString()) << bad.toHex().constData();
    }
}

// ---- Columns, visibility and titles --------------------------------------------------------

TEST_F(SourceListsTest, ColumnsFollowTheListsWidth) {
    // 300 items overflow every width, so the column count shows in the layout. For example, a
    // config page 400 wide gives 8 columns, while the full window at 400 gives 5.
    struct Case {
        TSourceListsPlace place;
        int width;
        int columns;
    };
    const Case cases[] = {
        {TSourceListsPlace::ConfigPage, 400, 8},
        {TSourceListsPlace::ConfigPage, 260, 5},
        {TSourceListsPlace::FullConfigWindow, 400, 5},
        {TSourceListsPlace::FullConfigWindow, 260, 3},
    };
    QStringList many;
    for (int i = 0; i < 300; ++i) many << QStringLiteral("GR%1.WAV").arg(i, 3, 10, QChar('0'));
    for (const Case& c : cases) {
        auto lists = Make(c.place);
        lists->Fill(many, {});
        // Shown at 500 wide, then narrowed, so the columns must follow a width change made after
        // showing.
        lists->resize(500, 600);
        lists->show();
        lists->resize(c.width, 600);
        TSourceListBox* bp = lists->List(ACTIVES);
        ASSERT_TRUE(Eventually([&] { return bp->width() == c.width; })) << bp->width();
        EXPECT_EQ(bp->Columns(), c.columns) << c.width;
        // The items stand in that many columns across the visible width.
        ASSERT_TRUE(Eventually([&] { return bp->visualItemRect(bp->item(0)).height() > 0; }));
        // Distinct left edges of the items fully inside the viewport give the number of columns
        // actually drawn.
        QSet<int> lefts;
        for (int i = 0; i < bp->count(); ++i) {
            const QRect r = bp->visualItemRect(bp->item(i));
            if (r.left() >= 0 && r.right() < bp->viewport()->width()) lefts.insert(r.left());
        }
        EXPECT_EQ(lefts.size(), c.columns) << c.width;
    }
}

// Levels 0 and 1 show no list, level 2 only ACTIVES, and level 3 and above all five, with label
// and button following the list. Alone, ACTIVES must exceed 480 of the 600 pixels. With all five
// it must stay under 120.
TEST_F(SourceListsTest, TheLevelDecidesWhichListsShowAndActivesAloneFillsThePanel) {
    auto lists = Make();
    lists->resize(300, 600);
    lists->show();
    struct Case {
        TAccessLevel level;
        QList<TSourceCategory> shown;
    };
    const Case cases[] = {
        {LEVEL_0, {}},
        {LEVEL_1, {}},
        {LEVEL_2, {ACTIVES}},
        {LEVEL_3, {MU, ACTIVES, GM, EXT, VL}},
        {LEVEL_4, {MU, ACTIVES, GM, EXT, VL}},
        {LEVEL_ADMIN, {MU, ACTIVES, GM, EXT, VL}},
    };
    for (const Case& c : cases) {
        lists->ApplyAccessLevel(c.level);
        // Lets the layout apply the new visibility before sizes are checked.
        QApplication::processEvents();
        for (TSourceCategory list : kAll) {
            const bool shown = c.shown.contains(list);
            EXPECT_EQ(lists->List(list)->isVisible(), shown) << LevelName(c.level).toStdString();
            EXPECT_EQ(lists->Label(list)->isVisible(), shown);
            EXPECT_EQ(lists->Button(list)->isVisible(), shown);
        }
        const int height = lists->List(ACTIVES)->height();
        if (c.shown.size() == 1) {
            EXPECT_GT(height, 600 * 8 / 10);
        } else if (c.shown.size() == 5) {
            EXPECT_LT(height, 600 / 5);
        }
    }
}

// The defaults apply until the filter file gives titles. Keys ignore case ("vl"), and a list
// without a key, like MU, keeps its default.
TEST_F(SourceListsTest, TitlesComeFromTheFilterFileWhenTheWindowIsShown) {
    auto lists = Make();
    EXPECT_EQ(lists->Label(GM)->text(), QStringLiteral("GM + GFM"));
    EXPECT_EQ(lists->Label(VL)->text(), QStringLiteral("VL, MD and others"));
    Filters("[ListTitles]\nGM=Music\nvl=Voices\n");
    lists->ApplyAccessLevel(LEVEL_4);
    EXPECT_EQ(lists->Label(GM)->text(), QStringLiteral("Music"));
    EXPECT_EQ(lists->Label(VL)->text(), QStringLiteral("Voices"));
    EXPECT_EQ(lists->Label(MU)->text(), QStringLiteral("MU"));
}

}  // namespace
