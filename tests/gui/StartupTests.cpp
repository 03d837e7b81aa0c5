// Start-up: the order of the steps, the splash's minimum time, the single instance, the
// command line, a database that cannot be opened, and what the main window reads while it
// is created and first shown.
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include "Data_def.h"
#include "GuiTestSupport.h"
#include "MainStatusBar.h"
#include "Strings.h"
#include "User_u.h"

using namespace velquin;
using namespace velquin::test;

TEST_F(ShellTest, StartsInOrderAndOpensOnTheProgramsPage) {
    TMainFrm* frm = Start();
    ASSERT_NE(frm, nullptr);
    // The steps are expected in exactly this order: the four secondary forms come after the main
    // window and before the splash's remaining wait, and "MainShown" comes last.
    EXPECT_EQ(
        Manager->StartupSteps(),
        QStringList({"Splash", "SingleInstance", "CommandLine", "DataModule", "MainFrm", "PwdForm",
                     "NewProgForm", "ClientForm", "CopyProgForm", "SplashWait", "MainShown"}));
    EXPECT_TRUE(QFileInfo::exists(Dir.File("Data.db")));
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(frm->windowTitle(), "Velquin Program Manager");
    // The design size, as far as the screen holds it (the offscreen screen is 800 wide).
    EXPECT_EQ(frm->size(),
              QSize(1008, 689).boundedTo(frm->screen()->availableGeometry().size()));
    // The start-up opens on the Programs page.
    EXPECT_EQ(frm->ActivePage(), TMainFrm::PG_Programs);

    auto* bar = frm->findChild<QTabBar*>("PageTabBar");
    ASSERT_NE(bar, nullptr);
    QStringList tabs;
    // The texts read as they are written; "&" only marks the page's Alt key.
    for (int i = 0; i < bar->count(); ++i) tabs << bar->tabText(i).remove(QLatin1Char('&'));
    EXPECT_EQ(tabs,
              QStringList({"Programs", "Devices", "Program Configuration", "Tools", "About"}));

    // The secondary windows exist, hidden, owned by the main window.
    for (const char* name : {"PwdForm", "NewProgForm", "ClientForm", "CopyProgForm"}) {
        auto* w = frm->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_FALSE(w->isVisible()) << name;
    }
    // After a normal start the user is at LEVEL_4, no message box has been shown, and the splash
    // is no longer a child of the main window.
    EXPECT_EQ(Manager->Context().User->CurrentAccessLevel, LEVEL_4);
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Texts().join('|').toStdString();
    EXPECT_FALSE(frm->findChild<QWidget*>("SplashForm"));
}

// The splash must stay up 3000 ms in all, so the wait is 3000 minus the creation time. For
// example, 1200 ms of creation leaves 1800 and 2999 leaves 1. At 3000 or more, Sleep is never
// called.
TEST(ShellStartup, SplashStaysThreeSecondsCountingTheCreation) {
    EnsureApplication();
    struct Case {
        qint64 CreationMs;
        qint64 ExpectedWait;  // -1: no wait at all
    };
    // Each case builds its own folder, message boxes, options and manager, so the cases share no
    // state.
    for (const Case c :
         {Case{0, 3000}, Case{1200, 1800}, Case{2999, 1}, Case{3000, -1}, Case{4500, -1}}) {
        TempDir dir;
        TScriptedMessageBoxes boxes;
        TStartupOptions o;
        o.ProgramDir = o.WorkingDir = o.LockDir = dir.Path();
        o.Boxes = &boxes;
        o.MainFrm.CreateBackend = [] { return std::make_unique<TFakeHidBackend>(); };
        // The clock reads the splash start first, then the end of the creation.
        auto reads = std::make_shared<int>(0);
        // The first read returns 1000, when the splash starts; every later read returns 1000 +
        // CreationMs. So the elapsed time the manager sees is exactly CreationMs.
        o.Clock = [reads, c]() -> qint64 { return (*reads)++ == 0 ? 1000 : 1000 + c.CreationMs; };
        // This stays -1 when the manager never calls Sleep.
        qint64 waited = -1;
        o.Sleep = [&waited](qint64 ms) { waited = ms; };
        TProgramManager manager(std::move(o));
        ASSERT_EQ(manager.Start(), TProgramManager::TStartResult::Running);
        EXPECT_EQ(waited, c.ExpectedWait) << "creation took " << c.CreationMs << " ms";
    }
}

// The lock is already held by an earlier instance, so start-up must stop right after the
// single-instance step.
TEST_F(ShellTest, SecondInstanceIsToldAndOpensNoDatabase) {
    TSingleInstance first(QStringLiteral("Velquin Program Manager"), Dir.Path());
    ASSERT_TRUE(first.Acquire());

    TProgramManager manager(Options());
    EXPECT_EQ(manager.Start(), TProgramManager::TStartResult::AlreadyOpened);
    // Exactly one information box with only an OK button is shown. No main window or data module
    // is made, and the database file is never created.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Kind, MsgKind::Information);
    EXPECT_EQ(Boxes.Shown[0].Text, "Sorry, Program Manager is already opened!");
    EXPECT_EQ(Boxes.Shown[0].Buttons, unsigned(MB_Ok));
    EXPECT_EQ(manager.MainFrm(), nullptr);
    EXPECT_EQ(manager.DataModule(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(Dir.File("Data.db")));
    EXPECT_EQ(manager.StartupSteps(), QStringList({"Splash", "SingleInstance"}));
}

// "TRUE" and "1" turn CheckContentFile on, and "false" leaves it off. Two arguments leave it off
// without any error. An unknown word like "maybe" leaves it off and writes one error line quoting
// it.
TEST_F(ShellTest, CommandLineSwitchAndARejectedArgument) {
    struct Case {
        QStringList Args;
        bool Check;
        bool Rejected;
    };
    for (const Case& c :
         {Case{{"TRUE"}, true, false}, Case{{"1"}, true, false}, Case{{"false"}, false, false},
          Case{{"true", "1"}, false, false}, Case{{"maybe"}, false, true}}) {
        TempDir dir;
        // Cleared each case, so the single expected line belongs to this case's arguments.
        ErrorOutput.clear();
        TStartupOptions o = Options();
        // Every case gets a fresh folder, so no case finds another's database file or lock.
        o.ProgramDir = o.WorkingDir = o.LockDir = dir.Path();
        o.Arguments = c.Args;
        TProgramManager manager(std::move(o));
        ASSERT_EQ(manager.Start(), TProgramManager::TStartResult::Running);
        const QString args = c.Args.join(' ');
        EXPECT_EQ(manager.Context().CheckContentFile, c.Check) << args.toStdString();
        if (c.Rejected) {
            ASSERT_EQ(ErrorOutput.size(), 1) << args.toStdString();
            EXPECT_TRUE(ErrorOutput[0].contains("\"maybe\""));
        } else {
            EXPECT_TRUE(ErrorOutput.isEmpty()) << args.toStdString();
        }
    }
}

// The settings point the database into a folder that does not exist, so opening it fails.
TEST_F(ShellTest, DatabaseThatCannotBeOpenedLeavesEveryPageSayingSo) {
    WriteSettings("[Database]\nPath=" + Dir.File("no-such-folder/Data.db").toUtf8() + "\n");
    TMainFrm* frm = Start();
    ASSERT_NE(frm, nullptr);
    // The failure is reported once and the window is still shown.
    EXPECT_EQ(Boxes.Texts(), QStringList({"Could not open Database!"}));
    EXPECT_TRUE(frm->isVisible());
    // Without a database no devices page is built.
    EXPECT_EQ(frm->DevicesPage(), nullptr);
    // Every page but About shows the same nothing-available label.
    for (int page : {TMainFrm::PG_Programs, TMainFrm::PG_Devices, TMainFrm::PG_ProgramConfiguration,
                     TMainFrm::PG_Tools}) {
        ClickPage(frm, page);
        EXPECT_EQ(frm->ActivePage(), page);
        auto* label = frm->PageSheet(page)->findChild<QLabel*>("NothingAvailableLabel");
        ASSERT_NE(label, nullptr) << page;
        EXPECT_EQ(label->text(), Str(S::NothingAvailable));
    }
    ClickPage(frm, TMainFrm::PG_About);
    EXPECT_EQ(frm->ActivePage(), TMainFrm::PG_About);
    // The rest of the window keeps working.
    Logon(frm, "Harbor-2");
    EXPECT_EQ(Manager->Context().User->CurrentAccessLevel, LEVEL_2);
    EXPECT_EQ(frm->MainStatusBar()->Panels()->LevelText().Level, "Level 2");
    // Still only the one box from the failed open.
    EXPECT_EQ(Boxes.Shown.size(), 1u);
}

TEST_F(ShellTest, ReadsSettingsSideFilesAndPasswordTable) {
    // IgnoreVelquinDevice=1 must reach the settings and the window's devices flag.
    // AutomaticSWInstall=7, which is not 0, reads as set.
    WriteSettings("[VelquinDev]\nIgnoreVelquinDevice=1\n[Update]\nAutomaticSWInstall=7\n");
    // The side files use CRLF line ends. StandardSort.txt gives the SR order lines.
    Dir.Write("StandardSort.txt", "12\r\n7\r\n");
    Dir.Write("MicTriggers.txt", "0010;0020;0030\r\n");
    Dir.Write("SourceListFilters.ini", "[ListTitles]\nMU=Music\n");
    // A practice password for Level 3 in the working folder's table.
    TPasswordTable defaults;
    QByteArray udat;
    const TDigest mine = PasswordDigest("Open-3");
    // udat.dat is a run of 16-byte digests. It holds the practice password's digest first, then
    // records 2 to 4 of the default table unchanged.
    udat.append(reinterpret_cast<const char*>(mine.data()), 16);
    for (int r = 2; r <= 4; ++r)
        udat.append(reinterpret_cast<const char*>(defaults.Records()[r].Digest.data()), 16);
    Dir.Write("udat.dat", udat);

    TMainFrm* frm = Start();
    TAppContext& ctx = Manager->Context();
    EXPECT_TRUE(ctx.Settings.IgnoreVelquinDevice);
    EXPECT_TRUE(frm->AutomaticSWInstallFlag());
    EXPECT_TRUE(frm->DevicesIgnored());
    EXPECT_EQ(ctx.DataDef->SROrder.Lines(), QStringList({"12", "7"}));
    // "0010;0020;0030" is read as the hex values 0x10, 0x20 and 0x30 for trigger level 0.
    EXPECT_EQ(ctx.DataDef->MicTriggerLevels[0], (TTriggerLevel{0x10, 0x20, 0x30}));
    EXPECT_EQ(ctx.DataDef->SourceListTitles[0], "Music");  // read at the first showing
    // No list-names library is named in the settings, so none is loaded and the short and long
    // titles keep their built-in texts.
    EXPECT_FALSE(ctx.PMDataLoaded);
    EXPECT_EQ(frm->ListTitles().ShortSR, "SR");
    EXPECT_EQ(frm->ListTitles().LongCUSTOM, "CUSTOM Programs");

    Logon(frm, "Open-3");
    EXPECT_EQ(ctx.User->CurrentAccessLevel, LEVEL_3);
    // The replaced built-in password no longer gives Level 3; the session falls back to LEVEL_1.
    Logon(frm, "Lantern-3");  // the built-in Level 3 password was replaced
    EXPECT_EQ(ctx.User->CurrentAccessLevel, LEVEL_1);
}

#ifdef LISTNAMES_TEST_LIB
// This test is built only when LISTNAMES_TEST_LIB names a library. The window is made by hand on a
// context whose data module was opened first, without the program manager.
TEST_F(ShellTest, ListNamesLibraryGivesTheTitlesAndGoesWithTheWindow) {
    WriteSettings(QByteArray("[PMData-DLL]\nName=") + LISTNAMES_TEST_LIB + "\n");
    TAppContext ctx;
    ctx.Folders = TFolders{Dir.Path(), Dir.Path()};
    ctx.Boxes = &Boxes;
    TDataDef dataDef;
    TUserSession user;
    TDBDataModule db(ctx.Folders, Boxes, dataDef);
    ASSERT_TRUE(db.DataModuleCreate());
    ctx.DataDef = &dataDef;
    ctx.User = &user;
    ctx.Db = &db;
    TMainFrmOptions options;
    options.CreateBackend = [] { return std::make_unique<TFakeHidBackend>(); };

    // Constructing the window loads the library named in the settings and sets a device controller
    // on the context. The library's titles replace the built-in ones, including a non-ASCII long
    // title.
    auto frm = std::make_unique<TMainFrm>(ctx, options);
    EXPECT_TRUE(ctx.PMDataLoaded);
    EXPECT_NE(ctx.Controller, nullptr);
    EXPECT_EQ(frm->ListTitles().ShortSR, "Standard");
    EXPECT_EQ(frm->ListTitles().ShortER, "EX");
    EXPECT_EQ(frm->ListTitles().LongSR, QString::fromUtf8("Standard Programs Ü"));
    // Destroying the window unloads the library and clears the controller from the context it was
    // given.
    frm.reset();
    // Destroyed: the library unloaded and the device link gone.
    EXPECT_FALSE(ctx.PMDataLoaded);
    EXPECT_EQ(ctx.Controller, nullptr);
}
#endif
