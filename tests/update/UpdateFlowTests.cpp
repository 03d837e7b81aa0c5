// The update flow against a real update server (nginx on 127.0.0.1): the manifest fetched
// after the first showing, the version question, firmware fetched without asking, the
// software download window, the install question and the installer's start.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "CoreApp.h"
#include "DownloadSupport.h"
#include "MessageBox.h"
#include "PostedMessages.h"
#include "TempDir.h"
#include "TestServers.h"
#include "UpdateFlow.h"

using namespace velquin;
using namespace velquin::test;

namespace {

// Records what the flow asks of the software download window: the version text, each showing and
// closing, and every position set. ShowWindow resets the position to 0 as each showing starts.
class TFakeSWWindow : public ISWDownloadView {
public:
    QString Version;
    bool Visible = false;
    int Shows = 0, Closes = 0;
    int Pos = 0;
    // Every value passed to SetPosition, in order and with repeats, so a test can check the whole
    // progress run.
    std::vector<int> Positions;
    void SetVersionText(const QString& text) override { Version = text; }
    void ShowWindow() override {
        Visible = true;
        Pos = 0;
        ++Shows;
    }
    void CloseWindow() override {
        Visible = false;
        ++Closes;
    }
    bool WindowVisible() const override { return Visible; }
    int Position() const override { return Pos; }
    void SetPosition(int p) override {
        Pos = p;
        Positions.push_back(p);
    }
};

// Each test gets three fresh temporary folders: Www is served by nginx, ProgramDir receives the
// downloads and WorkingDir holds update.ini pointing at the server. Posted messages, started
// programs and the program's end are captured in members, so nothing leaves the test process.
class UpdateFlowTest : public ::testing::Test {
protected:
    // Make reads QCoreApplication::applicationFilePath, which needs a core application object
    // before any test runs.
    static void SetUpTestSuite() { EnsureCoreApp(); }

    TempDir Www, ProgramDir, WorkingDir;
    std::unique_ptr<TNginxServer> Server;
    TScriptedMessageBoxes Boxes;
    TFakeSWWindow Window;
    std::vector<int> Posted;
    std::vector<QStringList> Started;  // program, then its arguments
    int Ended = 0;
    // A non-owning view of the timer source that Make moves into the flow; each Make replaces
    // both, so it is valid only for the current Flow.
    TManualTimerSource* Timer = nullptr;
    std::unique_ptr<TUpdateFlow> Flow;

    // The three served files differ in size, so a wrong or truncated file shows up in the byte
    // comparisons and in the flow's size check.
    const QByteArray Installer = PatternBytes(400000, 1);
    const QByteArray Hw2 = PatternBytes(90000, 2);
    const QByteArray Hw7 = PatternBytes(120000, 7);

    void SetUp() override {
        Put(Www, "sw/setup.sh", Installer);
        Put(Www, "fw/hw2.hex", Hw2);
        // hw7.hex sits at the top of the served folder while the others are in subfolders, so the
        // manifest uses both a plain name and a path.
        Www.Write("hw7.hex", Hw7);
        Server = std::make_unique<TNginxServer>(Www.Path());
        // A server that fails to start stops the test here with its error, instead of surfacing
        // later as unexplained download failures.
        ASSERT_TRUE(Server->Ok()) << Server->Error().toStdString();
        // The server must be up first, as its Base() supplies the address and port written into
        // update.ini.
        WorkingDir.Write("update.ini", "[Update]\nLink=" + Server->Base().toUtf8() + "\n");
    }

    /// A manifest offering `version` (major, minor, release) and firmware for hardware
    /// versions 2 (in folder fw) and 7.
    void Manifest(const char* version, const QString& hw2Url = "fw\\hw2.hex") {
        // For example "6.1.0" gives MajVers=6, MinVers=1, Release=0.
        const QStringList v = QString(version).split('.');
        // The sizes written are those of the served files, so a local copy of any other size is
        // fetched again.
        Www.Write("download.inf",
                  QStringLiteral("[Software]\nMajVers=%1\nMinVers=%2\nRelease=%3\nSize=%4\n"
                                 "URL=sw/setup.sh\n[Firmware-HW2]\nVersion=1.4c (Feb 03 2021)\n"
                                 "URL=%5\nSize=%6\n[Firmware-HW7]\n"
                                 "Version=1.4d (Mar 01 2022)\nURL=hw7.hex\nSize=%7\n")
                      .arg(v[0], v[1], v[2])
                      .arg(Installer.size())
                      .arg(hw2Url)
                      .arg(Hw2.size())
                      .arg(Hw7.size())
                      .toUtf8());
    }

    // Builds a fresh flow on each call, replacing the earlier Flow and Timer; `downloaded` is the
    // firmware list left by an earlier run.
    void Make(bool automaticInstall, TFirmwareInfoList downloaded = {}) {
        TUpdateFlowOptions o;
        o.ProgramFile = QCoreApplication::applicationFilePath();  // version 6.0.2
        o.ProgramDir = ProgramDir.Path();
        o.WorkingDir = WorkingDir.Path();
        o.AutomaticSWInstall = automaticInstall;
        o.Boxes = &Boxes;
        // Codes are recorded instead of posted; the tests then call UpdateInfoReady or
        // UpdateDownloaded themselves, in place of the message loop.
        o.PostMessage = [this](int code) { Posted.push_back(code); };
        o.EndProgram = [this] { ++Ended; };
        // Records the program and its arguments and reports success, so nothing is launched; the
        // third argument is not recorded.
        o.StartDetached = [this](const QString& program, const QStringList& args,
                                 const QString&) {
            Started.push_back(QStringList{program} + args);
            return true;
        };
        auto timer = std::make_unique<TManualTimerSource>();
        // Taken before the move, since the unique_ptr is empty afterwards.
        Timer = timer.get();
        Flow = std::make_unique<TUpdateFlow>(std::move(o), std::move(timer), downloaded);
        Flow->SetView(&Window);
    }

    bool PostedCode(int code) const {
        return std::find(Posted.begin(), Posted.end(), code) != Posted.end();
    }

    /// First showing, the timer a second later, the manifest fetched and evaluated.
    void FetchManifest() {
        Flow->FormFirstShown();
        ASSERT_NE(Flow->Thread(), nullptr);
        EXPECT_EQ(Flow->UpdatePhase(), 1);
        EXPECT_TRUE(Flow->UpdateInProgress());  // a close request asks from now on
        // FormFirstShown arms the timer for 1000 ms; advancing it by that much fires it, which
        // starts the manifest fetch.
        EXPECT_EQ(Timer->DueIn(), 1000);
        Timer->Advance(1000);
        // RunUntil keeps events flowing until the fetch reports back; the phase has dropped to 0
        // by then.
        ASSERT_TRUE(RunUntil([&] { return PostedCode(MSG_UPDATE_INFO_READY); }));
        EXPECT_EQ(Flow->UpdatePhase(), 0);
        // Called as the handler of MSG_UPDATE_INFO_READY would be: the questions are asked and the
        // downloads queued here.
        Flow->UpdateInfoReady();
    }
    /// The files queued by the manifest fetched to the end of their queue.
    void FetchFiles() {
        // Phase 2 means files are queued; the queue is done when the phase returns to 0.
        ASSERT_EQ(Flow->UpdatePhase(), 2);
        ASSERT_TRUE(RunUntil([&] { return Flow->UpdatePhase() == 0; }));
    }
    QString Local(const char* name) const { return QDir(ProgramDir.Path()).filePath(name); }
};

TEST_F(UpdateFlowTest, NewVersionIsDownloadedWithProgressAndHandedToTheInstaller) {
    Manifest("6.1.0");
    Make(true);
    // The first Yes answers the version question, the second the install question.
    Boxes.Answers = {MB_Yes, MB_Yes};
    FetchManifest();
    EXPECT_EQ(Boxes.Texts(),
              QStringList{"Found new Software Version 6.1.0 Download and install?"});
    EXPECT_EQ(Boxes.Shown[0].Buttons, unsigned(MB_Yes | MB_No));
    EXPECT_TRUE(Flow->SWDownload());
    EXPECT_EQ(Window.Version, "Version: 6.1.0");
    EXPECT_EQ(Window.Shows, 1);
    // The installer and both firmware files, from the manifest just fetched (kept in the
    // program folder, not in the working folder).
    ASSERT_EQ(Flow->Thread()->DLCount(), 3);
    EXPECT_EQ(Flow->Thread()->GetDLInfoRec(0).Name, "Software");
    EXPECT_EQ(Flow->Thread()->GetDLInfoRec(0).Destination, Local("setup.sh"));
    // The manifest's "fw\hw2.hex" reaches the link with a forward slash.
    EXPECT_EQ(Flow->Thread()->GetDLInfoRec(1).DLLink, Server->Base() + "/fw/hw2.hex");
    FetchFiles();
    EXPECT_FALSE(Window.Visible);
    ASSERT_FALSE(Window.Positions.empty());
    // The progress reached 100 at some point, and no value fell outside 0 to 100.
    EXPECT_NE(std::find(Window.Positions.begin(), Window.Positions.end(), 100),
              Window.Positions.end());
    for (int p : Window.Positions) EXPECT_TRUE(p >= 0 && p <= 100);
    ASSERT_TRUE(PostedCode(MSG_UPDATE_DOWNLOADED));
    EXPECT_TRUE(ProgramDir.Read("setup.sh") == Installer);
    EXPECT_TRUE(ProgramDir.Read("hw2.hex") == Hw2);
    EXPECT_TRUE(ProgramDir.Read("hw7.hex") == Hw7);

    Flow->UpdateDownloaded();
    // The list is indexed by hardware version minus one: [1] is HW2 and [6] is HW7, with URLs now
    // pointing at the local copies.
    EXPECT_EQ(Flow->DownloadedFirmware()[1].URL, Local("hw2.hex"));
    EXPECT_EQ(Flow->DownloadedFirmware()[6].Vers.FullTxt, "1.4d (Mar 01 2022)");
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[1].Text,
              "Do you want close Program Manager and install the new version now?");
    EXPECT_EQ(Boxes.Shown[1].Buttons, unsigned(MB_Yes | MB_Cancel));
    ASSERT_EQ(Started.size(), 1u);
    // A file that is not a .deb is started itself with "/SILENT", as the InstallerCommand test
    // below shows.
    EXPECT_EQ(Started[0], QStringList({Local("setup.sh"), "/SILENT"}));
    // The downloaded installer is made executable for its owner before it is started.
    EXPECT_TRUE(QFileInfo(Local("setup.sh")).permissions() & QFile::ExeOwner);
    EXPECT_EQ(Ended, 1);
}

TEST_F(UpdateFlowTest, AnswersThatKeepTheProgramRunning) {
    struct Case {
        const char* What;
        bool Automatic;
        std::deque<MsgButton> Answers;
        bool Downloaded;  // the installer is fetched
        int Boxes;
    } cases[] = {
        {"install not automatic", false, {MB_Yes}, true, 1},
        {"install cancelled", true, {MB_Yes, MB_Cancel}, true, 2},
        {"version declined", true, {MB_No}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The fixture is not rebuilt between cases, so the program folder and recorders are reset
        // here; Started and Ended are not, so their checks cover every earlier case too.
        QDir(ProgramDir.Path()).removeRecursively();
        QDir().mkpath(ProgramDir.Path());
        Posted.clear();
        Boxes.Clear();
        Window = {};
        Manifest("6.1.0");
        Make(c.Automatic);
        Boxes.Answers = c.Answers;
        FetchManifest();
        // Even when the version is declined, the firmware is still queued and fetched.
        FetchFiles();
        Flow->UpdateDownloaded();
        EXPECT_EQ(int(Boxes.Shown.size()), c.Boxes);
        EXPECT_TRUE(Started.empty());
        EXPECT_EQ(Ended, 0);
        EXPECT_EQ(QFileInfo::exists(Local("setup.sh")), c.Downloaded);
        // Without the program version only the firmware is fetched, without a window.
        EXPECT_EQ(Window.Shows, c.Downloaded ? 1 : 0);
        EXPECT_TRUE(ProgramDir.Read("hw7.hex") == Hw7);
    }
}

TEST_F(UpdateFlowTest, NothingOfferedWhenTheVersionIsTheSameAndTheFirmwareIsThere) {
    Manifest("6.0.2");
    // Both firmware files are already present with the offered sizes, so nothing is queued.
    ProgramDir.Write("hw2.hex", Hw2);
    ProgramDir.Write("hw7.hex", Hw7);
    Make(true);
    FetchManifest();
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(Flow->Thread()->DLCount(), 0);
    EXPECT_EQ(Flow->UpdatePhase(), 0);
    EXPECT_FALSE(Flow->UpdateInProgress());
    EXPECT_EQ(Window.Shows, 0);

    // A firmware file cut short (of another size than offered) is fetched again.
    Posted.clear();
    // 1000 bytes against the 120000 offered: only hw7.hex is queued again.
    ProgramDir.Write("hw7.hex", Hw7.left(1000));
    Make(true);
    FetchManifest();
    ASSERT_EQ(Flow->Thread()->DLCount(), 1);
    FetchFiles();
    EXPECT_TRUE(ProgramDir.Read("hw7.hex") == Hw7);
}

TEST_F(UpdateFlowTest, FailedFirmwareDownloadIsNeverOffered) {
    // The HW2 file is not served, so its download fails.
    Manifest("5.9.9", "fw/gone.hex");
    TFirmwareInfoList earlier;
    // HW7's entry as a list left by an earlier run.
    earlier[6].URL = "earlier.hex";
    Make(true, earlier);
    FetchManifest();
    EXPECT_TRUE(Boxes.Shown.empty());  // 5.9.9 is older
    FetchFiles();
    EXPECT_FALSE(PostedCode(MSG_UPDATE_DOWNLOADED));
    // hw7.hex arrived, yet with one failed file MSG_UPDATE_DOWNLOADED is never posted and the
    // given list stays as it was.
    EXPECT_EQ(Flow->DownloadedFirmware(), earlier);  // kept as it was
    EXPECT_FALSE(QFileInfo::exists(Local("gone.hex")));
    // The fetched manifest is kept in the program folder beside hw7.hex; QDir lists by name.
    EXPECT_EQ(QDir(ProgramDir.Path()).entryList(QDir::Files),
              QStringList({"download.inf", "hw7.hex"}));
}

TEST_F(UpdateFlowTest, FirmwareOfAnEarlierRunIsOfferedAtTheNextStartWithoutANewFetch) {
    Manifest("6.0.2");
    Make(false);
    FetchManifest();
    FetchFiles();
    ASSERT_TRUE(PostedCode(MSG_UPDATE_DOWNLOADED));
    Flow->UpdateDownloaded();
    // Older than both offered firmware versions; the same version as offered is not newer.
    const TFirmware device = FirmwareFromText("1.3a (Jan 01 2017)");
    EXPECT_TRUE(Flow->NewerFirmwareFor(device, 2));
    EXPECT_TRUE(Flow->NewerFirmwareFor(device, 7));
    EXPECT_FALSE(Flow->NewerFirmwareFor(FirmwareFromText("1.4d (Mar 01 2022)"), 7));

    // The next start: the firmware named "fw\hw2.hex" in the manifest is the program
    // folder's hw2.hex; it is offered at once and not fetched again.
    Posted.clear();
    // The list is rebuilt from the program folder, so HW2 is offered before any fetch.
    Make(false, ReadDownloadedFirmware(ProgramDir.Path()));
    EXPECT_TRUE(Flow->NewerFirmwareFor(device, 2));
    FetchManifest();
    // Both files are present with the offered sizes, so nothing is queued.
    EXPECT_EQ(Flow->Thread()->DLCount(), 0);

    // A manifest that cannot be fetched: the one of the earlier run is evaluated.
    Posted.clear();
    WorkingDir.Write("update.ini",
                     QStringLiteral("[Update]\nLink=http://127.0.0.1:%1\n").arg(FreePort()).toUtf8());
    // 6.0.3 is newer than the program's 6.0.2, so the question is asked; the No answer queues
    // nothing.
    ProgramDir.Write("download.inf", "[Software]\nMajVers=6\nMinVers=0\nRelease=3\nURL=s.sh\n");
    Boxes.Answers = {MB_No};
    Make(false);
    FetchManifest();
    EXPECT_EQ(Boxes.Texts(),
              QStringList{"Found new Software Version 6.0.3 Download and install?"});
    EXPECT_EQ(Flow->UpdatePhase(), 0);
}

TEST_F(UpdateFlowTest, NoUpdateSourceMeansNoUpdateActivity) {
    // Two cases: no update.ini at all, and a Link left empty.
    for (const QByteArray& ini : {QByteArray(), QByteArray("[Update]\nLink=\n")}) {
        QFile::remove(WorkingDir.File("update.ini"));
        if (!ini.isEmpty()) WorkingDir.Write("update.ini", ini);
        Make(true);
        Flow->FormFirstShown();
        EXPECT_EQ(Flow->Thread(), nullptr);
        // The timer is never armed, so no fetch can start later.
        EXPECT_FALSE(Timer->Enabled());
        EXPECT_EQ(Flow->UpdatePhase(), 0);
        EXPECT_FALSE(Flow->UpdateInProgress());
    }
}

TEST(UpdateInstaller, PackageThroughThePackageManagerAnyOtherFileSilently) {
    // `with` finds every tool in /usr/bin; `without` finds all but pkexec, for which it returns an
    // empty string.
    const auto with = [](const QString& name) { return "/usr/bin/" + name; };
    const auto without = [](const QString& name) {
        return name == "pkexec" ? QString() : "/usr/bin/" + name;
    };
    // A .deb package is installed by apt-get run through pkexec.
    TInstallerCommand deb = TUpdateFlow::InstallerCommand("/p/velquin_6.1.0-1_amd64.deb", with);
    EXPECT_EQ(deb.Program, "/usr/bin/pkexec");
    EXPECT_EQ(deb.Arguments,
              QStringList({"/usr/bin/apt-get", "install", "-y", "/p/velquin_6.1.0-1_amd64.deb"}));
    // The extension is matched regardless of case; without pkexec apt-get is started directly.
    deb = TUpdateFlow::InstallerCommand("/p/velquin_6.1.0-1_amd64.DEB", without);
    EXPECT_EQ(deb.Program, "/usr/bin/apt-get");
    EXPECT_EQ(deb.Arguments, QStringList({"install", "-y", "/p/velquin_6.1.0-1_amd64.DEB"}));
    // Any other file is run itself with "/SILENT".
    const TInstallerCommand other = TUpdateFlow::InstallerCommand("/p/setup.sh", with);
    EXPECT_EQ(other.Program, "/p/setup.sh");
    EXPECT_EQ(other.Arguments, QStringList{"/SILENT"});
}

}  // namespace
