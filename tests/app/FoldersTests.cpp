// The program folder: the executable's folder for a build or a portable copy, the user's data
// folder for an installed program (seeded once from the installed defaults), and a folder
// named by the caller or $VELQUIN_PROGRAM_DIR before either.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CoreApp.h"
#include "Folders.h"
#include "TempDir.h"

using namespace velquin;
using velquin::test::TempDir;

namespace {

// Fixture whose Root TempDir holds an installation prefix, a working folder and a home, so each
// test builds the folder layout it needs inside it.
class FoldersTest : public ::testing::Test {
protected:
    // The suite calls QCoreApplication::applicationDirPath, which needs an application object; one
    // is made once for all its tests.
    static void SetUpTestSuite() { test::EnsureCoreApp(); }

    /// bin/ of an installation below the temporary folder, with share/ beside it when
    /// `installed`, and a user data folder that does not exist yet.
    TFolders::TSources Sources(bool exeWritable, bool installed) {
        // The user data folder is not made here, so whether it exists afterwards shows whether
        // Choose created it.
        QDir(Root.Path()).mkpath(QStringLiteral("prefix/bin"));
        QDir(Root.Path()).mkpath(QStringLiteral("work"));
        if (installed)
            QDir(Root.Path()).mkpath(QStringLiteral("prefix/share/velquin-program-manager"));
        TFolders::TSources s;
        s.ExecutableDir = Root.File(QStringLiteral("prefix/bin"));
        s.CurrentDir = Root.File(QStringLiteral("work"));
        s.UserDataDir = Root.File(QStringLiteral("home/.local/share/velquin-program-manager"));
        // DefaultsDir is reached through bin/.., matching a share/ beside bin/; that folder exists
        // only when installed is true.
        s.DefaultsDir = Root.File(QStringLiteral("prefix/bin/../share/velquin-program-manager"));
        // Writable is supplied by the case, so whether the executable folder may be written does
        // not depend on the real filesystem.
        s.Writable = [exeWritable](const QString&) { return exeWritable; };
        return s;
    }
    QString Defaults() const {
        return Root.File(QStringLiteral("prefix/share/velquin-program-manager"));
    }
    QString UserData() const {
        return Root.File(QStringLiteral("home/.local/share/velquin-program-manager"));
    }

    TempDir Root;
};

TEST_F(FoldersTest, ProgramFolderByPrecedence) {
    struct Case {
        const char* Name;
        bool ExeWritable, Installed;
        const char* Given;
        const char* Variable;
        TProgramDirOrigin Origin;
        bool UserDataMade;
    };
    // The cases trace the precedence. A given folder beats the variable, and the variable beats an
    // installation. Without either, the executable folder is used only when it is writable and has
    // no share/ beside it. Otherwise the user data folder is chosen and created.
    const Case cases[] = {
        {"a build or portable copy", true, false, "", "", TProgramDirOrigin::Executable, false},
        {"executable folder not writable", false, false, "", "", TProgramDirOrigin::UserData, true},
        {"installed to a writable prefix", true, true, "", "", TProgramDirOrigin::UserData, true},
        {"the variable wins over an installation", false, true, "", "vardir",
         TProgramDirOrigin::Variable, false},
        {"a given folder wins over the variable", false, true, "given", "vardir",
         TProgramDirOrigin::Given, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts without the user data folder, so UserDataMade reflects only that case.
        QDir(UserData()).removeRecursively();
        TFolders::TSources s = Sources(c.ExeWritable, c.Installed);
        if (*c.Given) s.GivenDir = Root.File(QString::fromLatin1(c.Given));
        if (*c.Variable) s.VariableDir = Root.File(QString::fromLatin1(c.Variable));
        const TFolders f = TFolders::Choose(s);
        EXPECT_EQ(f.Origin, c.Origin);
        const QString expected = c.Origin == TProgramDirOrigin::Executable ? s.ExecutableDir
                                 : c.Origin == TProgramDirOrigin::UserData ? UserData()
                                 : c.Origin == TProgramDirOrigin::Variable ? s.VariableDir
                                                                           : s.GivenDir;
        // ProgramDir is compared in cleaned form, so Choose returns it without . or .. parts.
        EXPECT_EQ(f.ProgramDir, QDir::cleanPath(expected));
        // The practice's bare-named files live with its data; elsewhere the current folder
        // stays the working folder.
        EXPECT_EQ(f.WorkingDir,
                  c.Origin == TProgramDirOrigin::UserData ? f.ProgramDir : s.CurrentDir);
        EXPECT_EQ(QFileInfo(UserData()).isDir(), c.UserDataMade);
        // In every case, the settings file is the .ini named after the program, placed directly in
        // the program folder.
        EXPECT_EQ(f.SettingsFile(), f.ProgramDir + QStringLiteral("/velquin-program-manager.ini"));
    }
}

TEST_F(FoldersTest, NewUserDataFolderIsSeededOnceFromTheDefaults) {
    // An executable folder that is not writable plus an installed defaults folder makes Choose
    // pick the user data folder and seed it.
    TFolders::TSources s = Sources(false, true);
    const QByteArray filters = "[ListTitles]\r\nMU=Music\r\n";
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("SourceListFilters.ini"), filters},
          std::pair{QStringLiteral("MicTriggers.txt"), QByteArray("1000;2000;3000\r\n")}}) {
        QFile f(QDir(Defaults()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Installed defaults belong to the system and are read-only.
        f.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // A folder among the defaults is not copied; only files are seeded.
    QDir(Defaults()).mkdir(QStringLiteral("not-a-side-file"));

    const TFolders first = TFolders::Choose(s);
    ASSERT_EQ(first.Origin, TProgramDirOrigin::UserData);
    QDir data(first.ProgramDir);
    EXPECT_EQ(data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"MicTriggers.txt", "SourceListFilters.ini"}));
    QFile copy(data.filePath(QStringLiteral("SourceListFilters.ini")));
    // The copy opens for writing although its source was read-only, so it does not keep the
    // defaults' permissions.
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));  // the user's copy is the user's to change
    EXPECT_EQ(copy.readAll(), filters);
    copy.resize(0);
    copy.write("[ListTitles]\r\nMU=Ours\r\n");
    copy.close();
    // Removing a seeded file lets the next Choose show whether seeding runs again.
    ASSERT_TRUE(QFile::remove(data.filePath(QStringLiteral("MicTriggers.txt"))));

    // Later starts leave the user's files as they are: nothing overwritten, nothing put back.
    const TFolders second = TFolders::Choose(s);
    EXPECT_EQ(second.ProgramDir, first.ProgramDir);
    EXPECT_EQ(data.entryList(QDir::Files), QStringList({"SourceListFilters.ini"}));
    QFile again(data.filePath(QStringLiteral("SourceListFilters.ini")));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("[ListTitles]\r\nMU=Ours\r\n"));
}

TEST_F(FoldersTest, SeedingNeverReplacesAFileTheFolderHas) {
    QDir(Root.Path()).mkpath(QStringLiteral("d"));
    QDir(Root.Path()).mkpath(QStringLiteral("u"));
    const TempDir& r = Root;
    r.Write(QStringLiteral("d/a.txt"), "default a");
    r.Write(QStringLiteral("d/b.txt"), "default b");
    r.Write(QStringLiteral("u/a.txt"), "mine");
    // SeedFromDefaults returns the names it copied. a.txt is already there, so only b.txt is
    // copied, and a.txt keeps the user's text.
    EXPECT_EQ(TFolders::SeedFromDefaults(r.File("u"), r.File("d")), QStringList({"b.txt"}));
    EXPECT_EQ(r.Read(QStringLiteral("u/a.txt")), QByteArray("mine"));
    EXPECT_EQ(r.Read(QStringLiteral("u/b.txt")), QByteArray("default b"));
}

TEST_F(FoldersTest, TheRunningProcessIsABuildUnlessTheVariableSaysOtherwise) {
    // Both variables are saved here and put back at the end, with a null value meaning unset, so
    // later tests see the environment as before.
    const QByteArray savedVar = qgetenv("VELQUIN_PROGRAM_DIR");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME points into Root, so the user data folder FromProcess derives can be checked,
    // and it must not be created.
    qputenv("XDG_DATA_HOME", Root.File(QStringLiteral("xdg")).toLocal8Bit());
    qunsetenv("VELQUIN_PROGRAM_DIR");

    const TFolders::TSources s = TFolders::TSources::FromProcess();
    EXPECT_EQ(s.UserDataDir, Root.File(QStringLiteral("xdg/velquin-program-manager")));
    EXPECT_EQ(QDir::cleanPath(s.DefaultsDir),
              QDir::cleanPath(QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../share/velquin-program-manager")));
    // The test program runs from the build's bin folder: a folder of its own.
    const TFolders build = TFolders::Resolve();
    EXPECT_EQ(build.Origin, TProgramDirOrigin::Executable);
    EXPECT_EQ(build.ProgramDir, QCoreApplication::applicationDirPath());
    // With the executable folder chosen, the working folder stays the process's current folder.
    EXPECT_EQ(build.WorkingDir, QDir::currentPath());

    // Once the variable is set, Resolve prefers it over the build folder.
    qputenv("VELQUIN_PROGRAM_DIR", Root.File(QStringLiteral("practice")).toLocal8Bit());
    const TFolders named = TFolders::Resolve();
    EXPECT_EQ(named.Origin, TProgramDirOrigin::Variable);
    EXPECT_EQ(named.ProgramDir, Root.File(QStringLiteral("practice")));
    // The xdg folder under Root does not exist afterwards, so Resolve made no user data folder.
    EXPECT_FALSE(QFileInfo::exists(Root.File(QStringLiteral("xdg"))));

    if (savedVar.isNull())
        qunsetenv("VELQUIN_PROGRAM_DIR");
    else
        qputenv("VELQUIN_PROGRAM_DIR", savedVar);
    if (savedData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedData);
}

}  // namespace

TEST_F(FoldersTest, AUserDataFolderItCreatesIsTheOwnersAloneWhateverTheUmask) {
    // Both the common umask of 022 and no mask at all are tried, so the modes checked below must
    // come from the program and not from the mask.
    for (const mode_t mask : {mode_t(022), mode_t(0)}) {
        SCOPED_TRACE(mask);
        TempDir root;
        TFolders::TSources s = Sources(false, true);
        // $XDG_DATA_HOME is missing too: every folder the program makes is private.
        s.UserDataDir = root.File(QStringLiteral("xdg/velquin-program-manager"));
        // An empty MicTriggers.txt is put among the read-only defaults, so the mode of a seeded
        // file can be checked.
        const QString trigger = QDir(Defaults()).filePath(QStringLiteral("MicTriggers.txt"));
        QFile::remove(trigger);
        // Either a fresh empty copy or a file left from the previous pass will do.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/dev/null"), trigger) || QFile::exists(trigger));
        QFile::setPermissions(trigger, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // The umask is changed only around Choose and restored at once, so the rest of the process
        // keeps its own.
        const mode_t old = ::umask(mask);
        const TFolders f = TFolders::Choose(s);
        ::umask(old);
        ASSERT_EQ(f.Origin, TProgramDirOrigin::UserData);
        // Both the missing parent xdg and the program folder itself get mode 0700.
        for (const QString& dir : {root.File("xdg"), f.ProgramDir}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u) << dir.toStdString();
        }
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f.InProgramDir("MicTriggers.txt")).constData(), &st), 0);
        // The seeded file is 0600, even though its source was readable by all.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // A folder that is there keeps its mode.
    TempDir root;
    // A folder that already exists with mode 0750 keeps that mode after Choose.
    ASSERT_TRUE(QDir().mkpath(root.File("mine/velquin-program-manager")));
    QFile::setPermissions(root.File("mine/velquin-program-manager"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadGroup | QFile::ExeGroup);
    TFolders::TSources s = Sources(false, true);
    s.UserDataDir = root.File("mine/velquin-program-manager");
    TFolders::Choose(s);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(s.UserDataDir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}
