/*
 * Checks the access levels' names and order and the password table behind logon. A fresh table
 * answers from built-in passwords, trims the input and matches it case by case, with an unknown
 * password giving LEVEL_1. "udat.dat" holds four 16-byte digests, one per level from Level 3 down:
 * its records replace the built-ins of their levels in record order, a short file is padded out to
 * 64 bytes and rewritten, and a missing file leaves the defaults without creating one.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "TempDir.h"
#include "User_u.h"

using namespace velquin;
using velquin::test::TempDir;

TEST(AccessLevels, NamesAndOrder) {
    EXPECT_EQ(LevelName(LEVEL_2), "Level 2");
    EXPECT_EQ(LevelName(LEVEL_ADMIN), "Administrator");
    // A value that is no known level is named "Level 0", not reported as an error.
    EXPECT_EQ(LevelName(0x1234), "Level 0");
    EXPECT_LT(LEVEL_0, LEVEL_1);
    EXPECT_LT(LEVEL_3, LEVEL_4);
    EXPECT_LT(LEVEL_4, LEVEL_ADMIN);
}

TEST(Passwords, DefaultsTrimmingAndWrongPassword) {
    TPasswordTable table;
    EXPECT_EQ(table.LevelOf("Orchard-Admin-60"), LEVEL_ADMIN);
    EXPECT_EQ(table.LevelOf("Summit-4"), LEVEL_4);
    // Spaces and tabs around the input are trimmed before matching.
    EXPECT_EQ(table.LevelOf("  Lantern-3\t"), LEVEL_3);
    EXPECT_EQ(table.LevelOf("Harbor-2"), LEVEL_2);
    EXPECT_EQ(table.LevelOf("Meadow-1"), LEVEL_1);
    // Matching is case-sensitive, and any unknown password, the empty one included, yields LEVEL_1
    // rather than LEVEL_0.
    EXPECT_EQ(table.LevelOf("lantern-3"), LEVEL_1);
    EXPECT_EQ(table.LevelOf(""), LEVEL_1);
}

TEST(Passwords, UdatFileOrderEarlierRecordWins) {
    TempDir dir;
    // All four stored digests are that of "same": Level 3 (record 1) wins over the others.
    QByteArray bytes;
    const TDigest d = PasswordDigest("same");
    // Four records of 16 bytes each make the 64 bytes the table reads; anything past them is
    // appended only to show it is skipped.
    for (int i = 0; i < 4; ++i) bytes.append(reinterpret_cast<const char*>(d.data()), 16);
    bytes += "beyond the 64th byte is ignored";
    TPasswordTable table;
    ASSERT_TRUE(table.Load(dir.Write("udat.dat", bytes)));
    EXPECT_EQ(table.LevelOf("same"), LEVEL_3);
    EXPECT_EQ(table.LevelOf("Lantern-3"), LEVEL_1);             // replaced by the file
    EXPECT_EQ(table.LevelOf("Orchard-Admin-60"), LEVEL_ADMIN);  // never from the file
    EXPECT_EQ(dir.Read("udat.dat").size(), bytes.size());       // a full file is not rewritten
}

TEST(Passwords, ShortUdatKeepsDefaultsAndIsRewritten) {
    TempDir dir;
    const TDigest d = PasswordDigest("practice-3");
    QByteArray bytes(reinterpret_cast<const char*>(d.data()), 16);
    // 16 + 4 = 20 bytes: the first record is complete and the second is cut short, so only the
    // first replaces its built-in.
    bytes += "1234";  // 20 bytes: record 1 whole, record 2 cut
    TPasswordTable table;
    ASSERT_TRUE(table.Load(dir.Write("udat.dat", bytes)));
    EXPECT_EQ(table.LevelOf("practice-3"), LEVEL_3);
    EXPECT_EQ(table.LevelOf("Harbor-2"), LEVEL_2);
    EXPECT_EQ(table.LevelOf("Summit-4"), LEVEL_4);
    const QByteArray rewritten = dir.Read("udat.dat");
    ASSERT_EQ(rewritten.size(), 64);
    // The complete first record is kept as read, and the levels whose records were cut or absent
    // keep their built-in passwords.
    EXPECT_EQ(rewritten.left(16), bytes.left(16));

    // Missing file: defaults, nothing created.
    TPasswordTable fresh;
    // A missing file counts as a successful load.
    EXPECT_TRUE(fresh.Load(dir.File("none.dat")));
    EXPECT_FALSE(QFile::exists(dir.File("none.dat")));
    EXPECT_EQ(fresh.LevelOf("Lantern-3"), LEVEL_3);
}

TEST(Passwords, LogonChangesLevel) {
    TUserSession session;
    // A new session starts at LEVEL_4.
    EXPECT_EQ(session.CurrentAccessLevel, LEVEL_4);
    // Logon returns false for the password of the level already held and true for a wrong one,
    // which drops the session to LEVEL_1, so its result does not say whether the password was
    // right.
    EXPECT_FALSE(session.Logon("Summit-4"));
    EXPECT_TRUE(session.Logon("wrong"));
    EXPECT_EQ(session.CurrentAccessLevel, LEVEL_1);
}
