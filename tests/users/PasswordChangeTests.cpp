// The practice's own passwords: a new password of Level 1 to Level 4 counts at once, the
// built-in one of that level no longer does, and "udat.dat" holds the four digests in their
// order, written in one step and readable by its owner only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "TempDir.h"
#include "User_u.h"

using namespace velquin;
using velquin::test::TempDir;

namespace {
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

/// Sets the umask for the scope of a test.
struct TUmask {
    explicit TUmask(mode_t mask) : Saved(::umask(mask)) {}
    ~TUmask() { ::umask(Saved); }
    mode_t Saved;
};
}  // namespace

TEST(PasswordChange, NewPasswordCountsAtOnceAndIsStoredForTheNextStart) {
    const TUmask permissive(0);
    TempDir dir;
    const QString udat = dir.File("udat.dat");
    const struct {
        TAccessLevel Level;
        const char* BuiltIn;
        const char* New;
        int Record;  // its place in udat.dat
    } cases[] = {{LEVEL_3, "Lantern-3", "Quiet-Room-33", 0},
                 {LEVEL_2, "Harbor-2", "Second-Floor-22", 1},
                 {LEVEL_1, "Meadow-1", "Waiting-Area-11", 2},
                 {LEVEL_4, "Summit-4", "Head-Office-44", 3}};
    TPasswordTable table;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.New);
        ASSERT_EQ(table.ChangePassword(c.Level, c.New, udat), TPasswordTable::TChange::Changed);
        EXPECT_EQ(table.LevelOf(c.New), c.Level);
        EXPECT_EQ(table.LevelOf(c.BuiltIn), LEVEL_1);
        const QByteArray bytes = dir.Read("udat.dat");
        ASSERT_EQ(bytes.size(), 64);
        const TDigest d = PasswordDigest(c.New);
        EXPECT_EQ(bytes.mid(c.Record * 16, 16),
                  QByteArray(reinterpret_cast<const char*>(d.data()), 16));
        EXPECT_EQ(ModeOf(udat), mode_t(0600));
    }
    // The next start reads them all back; the administrator's password is never stored.
    TPasswordTable next;
    ASSERT_TRUE(next.Load(udat));
    for (const auto& c : cases) EXPECT_EQ(next.LevelOf(c.New), c.Level) << c.New;
    EXPECT_EQ(next.LevelOf("Orchard-Admin-60"), LEVEL_ADMIN);
}

TEST(PasswordChange, RefusalsChangeNeitherTheTableNorTheFile) {
    TempDir dir;
    const QString udat = dir.File("udat.dat");
    const struct {
        TAccessLevel Level;
        const char* Password;
        TPasswordTable::TChange Expected;
    } cases[] = {
        {LEVEL_ADMIN, "New-Admin", TPasswordTable::TChange::NotChangeable},
        {LEVEL_0, "Nobody", TPasswordTable::TChange::NotChangeable},
        {LEVEL_3, "", TPasswordTable::TChange::Empty},
        {LEVEL_3, " \t ", TPasswordTable::TChange::Empty},
        // Level 3's password for Level 4 would log on as Level 3: the earlier record wins.
        {LEVEL_4, "Lantern-3", TPasswordTable::TChange::UsedByAnother},
        {LEVEL_1, "Orchard-Admin-60", TPasswordTable::TChange::UsedByAnother},
    };
    TPasswordTable table;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Password);
        EXPECT_EQ(table.ChangePassword(c.Level, c.Password, udat), c.Expected);
        EXPECT_FALSE(QFileInfo::exists(udat));
        EXPECT_EQ(table.LevelOf("Lantern-3"), LEVEL_3);
        EXPECT_EQ(table.LevelOf("Summit-4"), LEVEL_4);
    }
    // Its own password again is no refusal.
    EXPECT_EQ(table.ChangePassword(LEVEL_3, "Lantern-3", udat), TPasswordTable::TChange::Changed);

    // A FIFO in the file's place is left as it is, and so is the table.
    const QString fifo = dir.File("fifo.dat");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(table.ChangePassword(LEVEL_2, "Second-Floor-22", fifo),
              TPasswordTable::TChange::NotWritten);
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_EQ(table.LevelOf("Second-Floor-22"), LEVEL_1);
    // So is a folder that cannot be written (unless the tests run as root, who may).
    if (::geteuid() != 0) {
        const QString locked = dir.File("locked");
        ASSERT_EQ(::mkdir(QFile::encodeName(locked).constData(), 0500), 0);
        EXPECT_EQ(table.ChangePassword(LEVEL_2, "Second-Floor-22", locked + "/udat.dat"),
                  TPasswordTable::TChange::NotWritten);
        EXPECT_EQ(table.LevelOf("Harbor-2"), LEVEL_2);
    }
}

TEST(PasswordChange, AnExistingFileKeepsItsMode) {
    TempDir dir;
    const QString udat = dir.Write("udat.dat", QByteArray(64, '\0'));
    ASSERT_TRUE(
        QFile::setPermissions(udat, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    TPasswordTable table;
    ASSERT_TRUE(table.Load(udat));
    ASSERT_EQ(table.ChangePassword(LEVEL_2, "Second-Floor-22", udat),
              TPasswordTable::TChange::Changed);
    EXPECT_EQ(ModeOf(udat), mode_t(0640));
    EXPECT_EQ(dir.Read("udat.dat").mid(16, 16).size(), 16);
}
