// The first start of a practice: any number of starts at once create the schema and its
// reference rows exactly once, and the settings file's Path is a plain file name.
#include <QDir>
#include <atomic>
#include <thread>

#include "DbFixture.h"

using namespace velquin;
using namespace velquin::test;

namespace {

long long Count(const QString& dbPath, const char* table) {
    TSqliteDb db;
    EXPECT_TRUE(db.Open(dbPath, TSqliteDb::OpenMode::ReadOnly));
    auto q = db.Prepare(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table));
    return q.Step() ? q.Int(0) : -1;
}

void WriteDatabasePath(const TempDir& programDir, const QByteArray& path) {
    programDir.Write("velquin-program-manager.ini", "[Database]\nPath=" + path + "\n");
}

}  // namespace

TEST(DbFirstStart, ConcurrentFirstStartsAddTheReferenceRowsOnce) {
    constexpr int kStarts = 4;
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        TempDir dir;
        std::atomic<int> ready{0};
        std::atomic<int> opened{0};
        std::vector<std::thread> starts;
        for (int i = 0; i < kStarts; ++i)
            starts.emplace_back([&] {
                TModuleOn start(dir.Path());
                ++ready;
                while (ready < kStarts) std::this_thread::yield();
                if (start.Db.DataModuleCreate()) ++opened;
            });
        for (auto& t : starts) t.join();
        ASSERT_EQ(opened, kStarts) << "round " << round;
        ASSERT_EQ(Count(dir.File("Data.db"), "HeadsetType"), 2) << "round " << round;
        ASSERT_EQ(Count(dir.File("Data.db"), "PredefinedFilter"), 19) << "round " << round;
    }
}

TEST(DbFirstStart, PathIsAPlainFileNameNeverAnSqliteUri) {
    TempDir programDir, otherDir;
    const QString practice = otherDir.File("practice.db");
    {
        WriteDatabasePath(programDir, practice.toUtf8());
        TModuleOn first(programDir.Path());
        ASSERT_TRUE(first.Db.DataModuleCreate());
    }
    // The same file named as a URI: it is no file of that name, so nothing is opened, and
    // above all the practice's file does not receive its reference rows a second time.
    for (const QByteArray& uri :
         {"file:" + practice.toUtf8(), "file:" + practice.toUtf8() + "?mode=rwc",
          "file://" + practice.toUtf8()}) {
        for (int start = 0; start < 2; ++start) {
            WriteDatabasePath(programDir, uri);
            TModuleOn again(programDir.Path());
            EXPECT_FALSE(again.Db.DataModuleCreate()) << uri.toStdString();
            EXPECT_EQ(again.Boxes.Texts(), QStringList{"Could not open Database!"});
        }
    }
    EXPECT_EQ(Count(practice, "HeadsetType"), 2);
    EXPECT_EQ(Count(practice, "PredefinedFilter"), 19);
    EXPECT_EQ(QDir(otherDir.Path()).entryList(QDir::Files), QStringList{"practice.db"});
}

TEST(DbFirstStart, PathWithControlCharactersIsRefused) {
    TempDir programDir, otherDir;
    const QByteArray base = otherDir.File("practice").toUtf8();
    const QByteArray paths[] = {
        base + QByteArray(".db\0.x", 6),  // a NUL would cut the name short
        base + "\x1b[2J.db",
        base + "\t.db",
        base + "\x7f.db",
    };
    for (const QByteArray& path : paths) {
        WriteDatabasePath(programDir, path);
        TModuleOn start(programDir.Path());
        EXPECT_FALSE(start.Db.DataModuleCreate()) << path.toStdString();
        EXPECT_EQ(start.Boxes.Texts(), QStringList{"Could not open Database!"});
        EXPECT_FALSE(start.Db.Connected());
        QString error;
        TModuleOn inspect(programDir.Path());
        EXPECT_FALSE(inspect.Db.OpenReadOnly(&error));
        EXPECT_TRUE(error.startsWith("Could not open Database!")) << error.toStdString();
    }
    EXPECT_TRUE(QDir(otherDir.Path()).entryList(QDir::Files).isEmpty());
}
