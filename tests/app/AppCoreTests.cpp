/*
 * Unit tests for the application's core helpers: text formatting, scripted message boxes, the
 * settings reader and writer, command-line parsing, the version marker read from a file, the
 * single-instance lock, the list-names library and the single-byte code page. Each test that
 * touches files works in its own TempDir, so files and locks from one case never reach another.
 * The SingleInstance tests change XDG_RUNTIME_DIR and TMPDIR through TEnvSetting, which puts each
 * variable back when its scope ends. A lock left by an ended process is built by hand from a real
 * QLockFile's content.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <optional>

#include "Ansi.h"
#include "FileVersion.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "Settings.h"
#include "StartupSupport.h"
#include "Strings.h"
#include "TempDir.h"

using namespace velquin;
using velquin::test::TempDir;

TEST(Strings, FormatFillsInOrderAndSurvivesWrongCounts) {
    // Arguments fill the placeholders in order. %d takes a long long and %% gives one percent
    // sign. A placeholder with no argument becomes empty, and an argument with no placeholder is
    // dropped.
    EXPECT_EQ(FormatText("Only %d days per program allowed!", {20LL}),
              "Only 20 days per program allowed!");
    EXPECT_EQ(FormatText("%s=%d%%", {QString("a"), 5LL}), "a=5%");
    EXPECT_EQ(FormatText("%s and %s", {QString("x")}), "x and ");
    EXPECT_EQ(FormatText("plain", {QString("unused")}), "plain");
    // A %s inside an argument is not expanded again.
    EXPECT_EQ(FormatText("[%s]", {QString("%s%d")}), "[%s%d]");
    EXPECT_EQ(Str(S::AlreadyOpened), "Sorry, Program Manager is already opened!");
}

TEST(MessageBoxes, ScriptedAnswersAndRecords) {
    TScriptedMessageBoxes boxes;
    boxes.Answers.push_back(MB_No);
    // The queued MB_No answers the first question. The queue is then empty, so the second question
    // gets the first button, Yes.
    EXPECT_FALSE(boxes.ConfirmYesNo("Sure?"));
    EXPECT_TRUE(boxes.ConfirmYesNo("Again?"));  // empty queue: first button
    boxes.Error("bad");
    // Shown records every box, confirmations included, in the order they appeared.
    ASSERT_EQ(boxes.Shown.size(), 3u);
    EXPECT_EQ(boxes.Shown[2].Kind, MsgKind::Error);
    EXPECT_EQ(boxes.Texts(), QStringList({"Sure?", "Again?", "bad"}));
}

TEST(Settings, DefaultsAndIntegerBooleans) {
    TempDir dir;
    TSettings none = TSettings::Read(dir.File("missing.ini"));
    EXPECT_FALSE(none.AutomaticSWInstall);
    EXPECT_FALSE(none.IgnoreVelquinDevice);
    EXPECT_TRUE(none.PMDataDllName.isEmpty());

    // Section and key names here differ in case from the other settings files, so the reader
    // matches them without regard to case. The mixed line ends, the control-character line and the
    // line with no key are passed over without stopping the read.
    const QString path = dir.Write("p.ini",
                                   "[update]\r\nAUTOMATICSWINSTALL=2\r\n"
                                   "[PMData-DLL]\nName=lib\\names.so\n"
                                   "[VelquinDev]\nIgnoreVelquinDevice=yes\n"
                                   "[Database]\nPath=C:\\data\\x.db\n\x01\x02garbage\n=novalue\n");
    TSettings s = TSettings::Read(path);
    // 2 is read as true, so the value is not limited to 0 and 1.
    EXPECT_TRUE(s.AutomaticSWInstall);
    EXPECT_EQ(s.PMDataDllName, "lib\\names.so");  // backslashes stay literal
    EXPECT_FALSE(s.IgnoreVelquinDevice);          // not an integer: default
    EXPECT_EQ(s.DatabasePath, "C:\\data\\x.db");
}

TEST(Settings, DatabasePathIsWrittenWhereTheReaderFindsItAndNothingElseChanges) {
    const QString target = "postgresql://practice@db/velquin";
    struct Case {
        const char* Name;
        QByteArray Before;  // null: no file
        QByteArray After;
    };
    // Each case pairs the file before the write with the file after it. A missing file gets a new
    // section. A byte order mark and CRLF line ends are kept and followed. An existing key is
    // replaced where it stands, in the first matching section only and whatever its spacing. A new
    // key goes after the section's last setting, ahead of comments and blank lines.
    const Case cases[] = {
        {"no file", QByteArray(), "[Database]\nPath=" + target.toUtf8() + "\n"},
        {"other sections, Windows line ends", "\xEF\xBB\xBF[Update]\r\nAutomaticSWInstall=1",
         "\xEF\xBB\xBF[Update]\r\nAutomaticSWInstall=1\r\n[Database]\r\nPath=" + target.toUtf8() +
             "\r\n"},
        {"replaced in place, first of two, case of the key aside",
         "; mine\n[database]\n  path = old.db \nOther=1\nPath=second\n[Database]\nPath=x\n",
         "; mine\n[database]\nPath=" + target.toUtf8() +
             "\nOther=1\nPath=second\n[Database]\nPath=x\n"},
        {"added to the section, comments kept",
         "[Database]\r\nBusy=5\r\n; Path=commented\r\n\r\n[Update]\r\nLink=u\r\n",
         "[Database]\r\nBusy=5\r\nPath=" + target.toUtf8() +
             "\r\n; Path=commented\r\n\r\n[Update]\r\nLink=u\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const QString ini = dir.File("p.ini");
        // A null Before means no file exists, so WriteDatabasePath has to create it.
        if (!c.Before.isNull()) dir.Write("p.ini", c.Before);
        ASSERT_TRUE(WriteDatabasePath(ini, target));
        EXPECT_EQ(dir.Read("p.ini"), c.After);
        // Reading the path back shows the writer put the key where TSettings::Read looks for it.
        EXPECT_EQ(TSettings::Read(ini).DatabasePath, target);
    }
    // A line break would make a second setting; a folder under the name is left alone.
    TempDir dir;
    const QString ini = dir.Write("p.ini", "[Database]\nPath=a.db\n");
    // WriteDatabasePath refuses the value and leaves the file byte for byte as it was.
    EXPECT_FALSE(WriteDatabasePath(ini, "b.db\n[Update]\nAutomaticSWInstall=1"));
    EXPECT_EQ(dir.Read("p.ini"), "[Database]\nPath=a.db\n");
    ASSERT_TRUE(QDir(dir.Path()).mkdir("folder.ini"));
    EXPECT_FALSE(WriteDatabasePath(dir.File("folder.ini"), "b.db"));
    EXPECT_TRUE(QFileInfo(dir.File("folder.ini")).isDir());
}

TEST(CommandLine, BooleanWordsNumbersAndOthers) {
    // The words true and false are read without regard to case, and any number shown other than 0
    // is true. More than one argument leaves the default, false, without a rejection, while an
    // unknown word is rejected.
    struct Case {
        QStringList args;
        bool value;
        bool rejected;
    } cases[] = {
        {{"true"}, true, false},       {{"TRUE"}, true, false}, {{"1"}, true, false},
        {{"-3"}, true, false},         {{"0"}, false, false},   {{"False"}, false, false},
        {{"true", "1"}, false, false}, {{}, false, false},      {{"yes"}, false, true},
    };
    for (const auto& c : cases) {
        const auto r = ParseCommandLine(c.args);
        EXPECT_EQ(r.CheckContentFile, c.value) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.Rejected.has_value(), c.rejected) << c.args.join(' ').toStdString();
    }
}

TEST(FileVersion, ReadsCompiledMarkerAndDefaultsOtherwise) {
    const TFileVersion compiled = TFileVersion::Compiled();
    // Compiled reads the program's own marker. FullVersion has four parts, Version three and
    // ShortVersion two.
    EXPECT_EQ(compiled.Version(), "6.0.2");
    EXPECT_EQ(compiled.FullVersion(), "6.0.2.0");
    EXPECT_EQ(compiled.ShortVersion(), "6.0");

    TempDir dir;
    // The marker may sit anywhere, even across the reader's block edge.
    QByteArray big(1 << 20, 'x');
    big.chop(5);
    big += "VQFILEVERSION:5.1.7.9;tail";
    TFileVersion v;
    EXPECT_TRUE(v.GetFileVersion(dir.Write("prog", big)));
    EXPECT_EQ(v.FullVersion(), "5.1.7.9");
    // VersionStringOf gives the three-part form after the word "Version".
    EXPECT_EQ(VersionStringOf(dir.File("prog")), "Version 5.1.7");

    EXPECT_FALSE(
        v.GetFileVersion(dir.Write("bad", "VQFILEVERSION:1.2;VQFILEVERSION:99999.0.0.0;")));
    EXPECT_EQ(v.FullVersion(), "0.0.0.0");
    EXPECT_FALSE(v.GetFileVersion(dir.File("nothing")));
    // A missing file gives an empty string rather than a zero version.
    EXPECT_EQ(VersionStringOf(dir.File("nothing")), "");
}

TEST(SingleInstance, SecondHolderIsRefused) {
    TempDir dir;
    TSingleInstance first("Velquin Program Manager", dir.Path());
    // first holds the lock until the end of the test, so a second instance with the same title and
    // folder is refused.
    ASSERT_TRUE(first.Acquire());
    TSingleInstance second("Velquin Program Manager", dir.Path());
    EXPECT_FALSE(second.Acquire());
}

namespace {
/// Sets (or, with nullopt, removes) an environment variable for one scope.
class TEnvSetting {
public:
    // The old value and whether the variable existed are captured before the change, so the
    // destructor can tell an empty variable from an unset one.
    TEnvSetting(const char* name, const std::optional<QString>& value)
        : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name)) {
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~TEnvSetting() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    QByteArray FOld;
    bool FHad;
};
}  // namespace

TEST(SingleInstance, OneInstancePerUserWhateverTmpdirSays) {
    TempDir runtime, tmpA, tmpB;  // each made private to this user
    const QString title = "Velquin Program Manager";
    {
        TEnvSetting xdg("XDG_RUNTIME_DIR", runtime.Path());
        TEnvSetting tmp("TMPDIR", tmpA.Path());
        TSingleInstance first(title);
        ASSERT_TRUE(first.Acquire());
        // With XDG_RUNTIME_DIR set, the lock is the title plus ".lock", placed directly in that
        // folder.
        EXPECT_EQ(first.LockPath(), runtime.File(title + ".lock"));
        // Changing TMPDIR between the two instances shows the lock path ignores it: both resolve
        // to the same file, and the second is refused.
        TEnvSetting otherTmp("TMPDIR", tmpB.Path());
        TSingleInstance second(title);
        EXPECT_EQ(second.LockPath(), first.LockPath());
        EXPECT_FALSE(second.Acquire());
    }
    // Without a runtime folder the lock still does not follow TMPDIR.
    TEnvSetting noXdg("XDG_RUNTIME_DIR", std::nullopt);
    QString dirA, dirB;
    {
        TEnvSetting tmp("TMPDIR", tmpA.Path());
        // SingleInstanceLockDir is asked under two different TMPDIR values. It must give the same
        // folder both times, and not one under TMPDIR.
        dirA = SingleInstanceLockDir();
    }
    {
        TEnvSetting tmp("TMPDIR", tmpB.Path());
        dirB = SingleInstanceLockDir();
    }
    EXPECT_FALSE(dirA.isEmpty());
    EXPECT_EQ(dirA, dirB);
    EXPECT_FALSE(dirA.startsWith(tmpA.Path()));
    // Private to this user, like a runtime folder.
    EXPECT_EQ(QFileInfo(dirA).ownerId(), geteuid());
    // No group or other permission bit may be set on the folder.
    EXPECT_EQ(
        QFileInfo(dirA).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
        QFile::Permissions());
}

TEST(SingleInstance, LockOfAnInstanceThatIsGoneIsTakenOver) {
    TempDir dir;
    const QString title = "Velquin Program Manager";
    // A lock file exactly as a running instance writes it, then its process ends without
    // unlocking, as after a crash.
    QByteArray content;
    {
        // A real QLockFile writes its usual content. Only its first line, the holder's PID, is
        // swapped below.
        QLockFile scratch(dir.File("scratch.lock"));
        ASSERT_TRUE(scratch.tryLock(0));
        QFile f(dir.File("scratch.lock"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        content = f.readAll();
    }
    QProcess gone;
    // Starting 'true' and waiting for it to finish yields the PID of a process that has ended.
    gone.start("true", {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // The ended process's PID replaces the first line, and everything from the first newline on is
    // kept as QLockFile wrote it.
    content = QByteArray::number(deadPid) + content.mid(content.indexOf('\n'));
    dir.Write(title + ".lock", content);

    TSingleInstance next(title, dir.Path());
    EXPECT_TRUE(next.Acquire());
    qint64 holder = 0;
    QLockFile probe(next.LockPath());
    // After the takeover, the lock file names this process as its holder.
    ASSERT_TRUE(probe.getLockInfo(&holder, nullptr, nullptr));
    EXPECT_EQ(holder, QCoreApplication::applicationPid());
}

TEST(ListNames, LoadsLibraryAndReadsUtf16Records) {
    TListNamesLibrary lib;
    EXPECT_FALSE(lib.Load("does-not-exist.so", "/nonexistent"));
    // A failed load leaves GetNames without a value.
    EXPECT_FALSE(lib.GetNames().has_value());
    ASSERT_TRUE(lib.Load(LISTNAMES_TEST_LIB, {}));
    const auto names = lib.GetNames();
    ASSERT_TRUE(names.has_value());
    // The records are UTF-16, so a non-ASCII letter comes through intact.
    EXPECT_EQ(names->LongSR, QString::fromUtf8("Standard Programs Ü"));
    EXPECT_EQ(names->LongER, "Extra Progs");
    EXPECT_EQ(names->LongCUSTOM, "Own Programs");
    EXPECT_EQ(names->ShortSR, "Standard");
    EXPECT_EQ(names->ShortER, "EX");
    EXPECT_EQ(names->ShortCUSTOM, "Own");
    lib.Unload();
    EXPECT_FALSE(lib.Loaded());

    // A library without the export does not count as loaded.
    TListNamesLibrary other;
    EXPECT_FALSE(other.Load("libsqlite3.so.0", {}));
}

TEST(Ansi, RoundTripsSingleByteAndReplacesTheRest) {
    const QString text = QString::fromUtf8("Zürich €5 – ok");
    const QByteArray bytes = ToAnsi(text);
    // Every character of the sample has a single-byte code, so the byte count equals the character
    // count and the text comes back unchanged.
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(FromAnsi(bytes), text);
    // Each character outside the code page becomes one '?'.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("日本")), "??");
    // Every byte, the five unassigned ones of 0x80..0x9F too, comes back as it was read.
    QByteArray all;
    for (int b = 1; b < 256; ++b) all += char(b);
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
    const unsigned char field[4] = {'A', 'B', 'C', 'D'};
    EXPECT_EQ(FromAnsiField(field, 4), "ABCD");  // a full field has no terminator
}
