// The build installed into a folder of the test's own (cmake --install --prefix): what the
// desktop, AppStream and udev find there, the defaults beside the executables, and where the
// installed program keeps a practice.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

#include "CoreApp.h"
#include "Data_def.h"
#include "PMData_u.h"
#include "PackagingSupport.h"
#include "Strings.h"

using namespace velquin;
using namespace velquin::test;

namespace {

const QString kAppId = QStringLiteral("org.velquin.ProgramManager");
const QString kIcon = QStringLiteral("velquin-program-manager");
const QString kRule = QStringLiteral("60-velquin.rules");

// Returns an empty array on any open failure, so a missing file fails the content checks instead
// of stopping the test.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class InstalledTree : public ::testing::Test {
protected:
    // Installs once for the whole suite into a fresh temporary prefix. The outcome and the log are
    // kept so that each test can report them.
    static void SetUpTestSuite() {
        EnsureCoreApp();
        FPrefix = std::make_unique<QTemporaryDir>();
        // Other users (the tests' ordinary user) may look inside.
        QFile::setPermissions(FPrefix->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther | QFile::ReadGroup |
                                                   QFile::ExeGroup);
        // cmake --install copies the build from BUILD_DIR into the prefix, and its combined output
        // becomes the failure message.
        const TRun r =
            Exec(QStringLiteral(CMAKE_EXE), {"--install", BUILD_DIR, "--prefix", FPrefix->path()});
        FInstallLog = r.Both();
        FInstalled = r.ExitCode == 0;
    }
    // Destroying the QTemporaryDir removes the installed tree after the last test.
    static void TearDownTestSuite() { FPrefix.reset(); }
    // If the install failed, every test fails with the install log instead of failing later on
    // missing files.
    void SetUp() override { ASSERT_TRUE(FInstalled) << FInstallLog.toStdString(); }

    // Path inside the install prefix, for example "bin/velquin-cli".
    static QString P(const QString& rel) { return QDir(FPrefix->path()).filePath(rel); }

    static std::unique_ptr<QTemporaryDir> FPrefix;
    static QString FInstallLog;
    static bool FInstalled;
};
// Static members need these definitions outside the class.
std::unique_ptr<QTemporaryDir> InstalledTree::FPrefix;
QString InstalledTree::FInstallLog;
bool InstalledTree::FInstalled = false;

TEST_F(InstalledTree, ExecutablesDesktopEntryAndMetainfoAreInPlaceAndValid) {
    for (const char* exe : {"velquin-program-manager", "velquin-cli", "velquin-devsim"}) {
        const QFileInfo fi(P(QStringLiteral("bin/") + QLatin1String(exe)));
        EXPECT_TRUE(fi.isFile() && fi.isExecutable()) << exe;
    }
    const QString desktop = P(QStringLiteral("share/applications/") + kAppId + ".desktop");
    const TRun d = Exec(QStringLiteral("desktop-file-validate"), {desktop});
    EXPECT_EQ(d.ExitCode, 0) << d.Both().toStdString();
    // An exit code of 0 alone would let hints and warnings through, so the output must also be
    // empty.
    EXPECT_EQ(d.Both().trimmed(), QString()) << "no hints or warnings either";
    const QString entry = QString::fromUtf8(ReadAll(desktop));
    // Each key is matched as a whole line between newlines, so a longer or extended value would
    // not pass.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=velquin-program-manager\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=") + kIcon + '\n'));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nCategories=Education;MedicalSoftware;\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nStartupWMClass=velquin-program-manager\n")));

    const QString metainfo = P(QStringLiteral("share/metainfo/") + kAppId + ".metainfo.xml");
    // --no-net keeps the check offline, and --strict makes more issues fatal.
    const TRun a =
        Exec(QStringLiteral("appstreamcli"), {"validate", "--no-net", "--strict", metainfo});
    EXPECT_EQ(a.ExitCode, 0) << a.Both().toStdString();
    // Who makes it, what each release brought, and a content rating.
    const QString meta = QString::fromUtf8(ReadAll(metainfo));
    EXPECT_TRUE(meta.contains(QStringLiteral("<developer_name>Velquin</developer_name>")));
    // Expects a release entry for the version being built, with any date and a description right
    // after it.
    const QRegularExpression release(
        QStringLiteral("<release version=\"%1\" date=\"[0-9-]+\">\\s*<description>")
            .arg(QStringLiteral(VELQUIN_VERSION)));
    EXPECT_TRUE(meta.contains(release)) << "no release notes for " VELQUIN_VERSION;
    EXPECT_TRUE(meta.contains(QStringLiteral("<content_rating type=\"oars-1.1\"")));
    // The copyright file names the licences of what the program links and ships.
    const QString copyright = QString::fromUtf8(
        ReadAll(P(QStringLiteral("share/doc/velquin-program-manager/copyright"))));
    for (const char* part : {"Qt 6", "SQLite", "hidapi", "libcurl", "zlib", "Breeze",
                             "Files: resources/icons/*", "License: LGPL-3+"})
        EXPECT_TRUE(copyright.contains(QLatin1String(part))) << part;
    // The metainfo launches the entry installed beside it.
    EXPECT_TRUE(ReadAll(metainfo).contains(
        QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>")
            .arg(kAppId)
            .toUtf8()));
}

TEST_F(InstalledTree, IconIsInTheHicolorThemeAsSvgAndEveryPngSize) {
    const QByteArray svg =
        ReadAll(P(QStringLiteral("share/icons/hicolor/scalable/apps/") + kIcon + ".svg"));
    EXPECT_TRUE(svg.contains("<svg")) << "scalable icon missing";
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QByteArray png = ReadAll(
            P(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kIcon)));
        // Signature, then the IHDR chunk with width and height.
        ASSERT_GE(png.size(), 24);
        // The 8-byte PNG signature.
        EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        // Bytes 8 to 11 hold the chunk length and bytes 12 to 15 its type, so IHDR must be the
        // first chunk.
        EXPECT_EQ(png.mid(12, 4), QByteArray("IHDR"));
        // Width and height are 32-bit big-endian values at bytes 16 and 20. For the 48 px icon,
        // the width bytes read 00 00 00 30.
        EXPECT_EQ(qFromBigEndian<quint32>(png.constData() + 16), quint32(size));
        EXPECT_EQ(qFromBigEndian<quint32>(png.constData() + 20), quint32(size));
    }
}

TEST_F(InstalledTree, UdevRuleGivesTheSeatsUserTheDeviceNodeAndNothingElse) {
    const QString rules =
        QString::fromUtf8(ReadAll(P(QStringLiteral("lib/udev/rules.d/") + kRule)));
    QStringList lines;
    // Blank lines and comment lines are dropped, so exactly one rule line must remain.
    for (const QString& l : rules.split('\n'))
        if (!l.trimmed().isEmpty() && !l.trimmed().startsWith('#')) lines << l.trimmed();
    ASSERT_EQ(lines.size(), 1) << rules.toStdString();
    QStringList matches, assignments;
    // Tokens are split at commas. Those containing "==" are match keys, and the rest, TAG+=
    // included, are assignments.
    for (const QString& token : lines[0].split(QRegularExpression(QStringLiteral(",\\s*"))))
        (token.contains(QStringLiteral("==")) ? matches : assignments) << token.trimmed();
    // Sorted so the comparison ignores the order written in the file.
    matches.sort();
    EXPECT_EQ(matches, QStringList({"ATTRS{idProduct}==\"003f\"", "ATTRS{idVendor}==\"04d8\"",
                                    "KERNEL==\"hidraw*\"", "SUBSYSTEM==\"hidraw\""}));
    // No mode, group or owner: the seat's user gets an ACL on this node and no one else
    // anything.
    EXPECT_EQ(assignments, QStringList({"TAG+=\"uaccess\""}));
    // What the user is told names this very file.
    EXPECT_TRUE(Str(S::StatusDeviceNoPermission).contains(kRule));
    // Both messages must point at this same rule file.
    EXPECT_TRUE(Str(S::DevNoPermission).contains(kRule));
}

TEST_F(InstalledTree, DefaultSideFilesHoldTheBuiltInValues) {
    const QString defaults = P(QStringLiteral("share/velquin-program-manager"));
    // Exactly these four files, in name order, and nothing else.
    EXPECT_EQ(QDir(defaults).entryList(QDir::Files, QDir::Name),
              QStringList({"MicTriggers.txt", "MusicTriggers.txt", "SourceListFilters.ini",
                           "export_settings.xlsx"}));
    const TDataDef builtIn;
    TDataDef read;
    // The tables are cleared first, so equality with the defaults proves the files supply every
    // value rather than leaving the built-in ones in place.
    read.MicTriggerLevels.fill({});
    read.MusicTriggerLevels.fill({});
    read.SourceListTitles.fill({});
    read.SourcePrefixes.fill({});
    // The folder is passed without a trailing separator.
    ReadTriggerFiles(read, defaults);
    ASSERT_TRUE(ReadSourceListFilters(read, QDir(defaults).filePath("SourceListFilters.ini")));
    EXPECT_EQ(read.MicTriggerLevels, DefaultMicTriggerLevels);
    EXPECT_EQ(read.MusicTriggerLevels, DefaultMusicTriggerLevels);
    EXPECT_EQ(read.SourceListTitles, builtIn.SourceListTitles);
    EXPECT_EQ(read.SourcePrefixes, builtIn.SourcePrefixes);
}

TEST_F(InstalledTree, InstalledProgramKeepsThePracticeInTheUsersDataFolder) {
    QTemporaryDir home;
    const QDir h(home.path());
    h.mkpath(QStringLiteral("work"));
    const QString cli = P(QStringLiteral("bin/velquin-cli"));
    TRunOptions o;
    // Data goes under XDG_DATA_HOME. VELQUIN_PROGRAM_DIR is empty so that it does not redirect.
    o.Env = {{"XDG_DATA_HOME", h.filePath("xdg")}, {"VELQUIN_PROGRAM_DIR", ""}};
    o.WorkingDir = h.filePath("work");
    // A snapshot taken before the run, to prove later that nothing was added to bin.
    const QStringList binBefore = QDir(P("bin")).entryList(QDir::Files);

    TRun r = Exec(cli, {"init-db"}, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Both().toStdString();
    const QDir data(h.filePath("xdg/velquin-program-manager"));
    EXPECT_TRUE(QFileInfo(data.filePath("Data.db")).isFile());
    // Each side file must be a byte-for-byte copy of the installed default.
    for (const QString name : {"MicTriggers.txt", "MusicTriggers.txt", "SourceListFilters.ini"})
        EXPECT_EQ(ReadAll(data.filePath(name)),
                  ReadAll(P(QStringLiteral("share/velquin-program-manager/") + name)))
            << name.toStdString();
    EXPECT_EQ(QDir(P("bin")).entryList(QDir::Files), binBefore);
    // The working directory stays empty, so nothing is written where the tool is started.
    EXPECT_TRUE(QDir(h.filePath("work")).isEmpty());

    // The settings file in that folder still names the database.
    QFile settings(data.filePath("velquin-program-manager.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The settings use CRLF lines and name a database outside the data folder. The next init-db
    // must create it there.
    settings.write("[Database]\r\nPath=" + h.filePath("shared/practice.db").toUtf8() + "\r\n");
    settings.close();
    h.mkpath(QStringLiteral("shared"));
    r = Exec(cli, {"init-db"}, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Both().toStdString();
    EXPECT_TRUE(QFileInfo(h.filePath("shared/practice.db")).isFile());

    // $VELQUIN_PROGRAM_DIR wins over the user's data folder.
    h.mkpath(QStringLiteral("portable"));
    o.Env["VELQUIN_PROGRAM_DIR"] = h.filePath("portable");
    r = Exec(cli, {"init-db"}, o);
    ASSERT_EQ(r.ExitCode, 0) << r.Both().toStdString();
    // Only Data.db appears in that folder. The side files are not copied there.
    EXPECT_EQ(QDir(h.filePath("portable")).entryList(QDir::Files), QStringList({"Data.db"}));
}

}  // namespace

// The install puts a gzip-compressed manual page in section 1 for each executable.
TEST_F(InstalledTree, EachExecutableHasAManualPageMadeFromItsHelp) {
    for (const QString exe : {"velquin-program-manager", "velquin-cli", "velquin-devsim"}) {
        SCOPED_TRACE(exe.toStdString());
        const QString page = P(QStringLiteral("share/man/man1/%1.1.gz").arg(exe));
        ASSERT_TRUE(QFileInfo(page).isFile());
        const TRun man = Exec(QStringLiteral("gzip"), {"-dc", page});
        ASSERT_EQ(man.ExitCode, 0) << man.Both().toStdString();
        // The page as a reader sees its words: roff's escaped hyphens as hyphens.
        const QString text = QString(man.Out).replace(QStringLiteral("\\-"), QStringLiteral("-"));
        // Checks the title line, with the upper-cased name and section 1, for example .TH
        // VELQUIN-CLI "1".
        EXPECT_TRUE(text.contains(QStringLiteral(".TH %1 \"1\"").arg(exe.toUpper())))
            << text.left(400).toStdString();
        // The page says what --help says: the line that tells what the executable is, and
        // the options.
        const TRun help = Exec(P(QStringLiteral("bin/") + exe), {"--help"});
        ASSERT_EQ(help.ExitCode, 0);
        const QStringList lines = help.Out.split('\n');
        // The first help line is skipped, as are the lines right after it that start with two
        // spaces. The first line after them is the description that the page must contain.
        int what = 1;
        while (what < lines.size() && lines[what].startsWith(QStringLiteral("  "))) ++what;
        ASSERT_LT(what, lines.size());
        EXPECT_TRUE(text.contains(lines[what].trimmed())) << lines[what].toStdString();
        // Every page must document --version.
        EXPECT_TRUE(text.contains(QStringLiteral("--version")));
    }
}
