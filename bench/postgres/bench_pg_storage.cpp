// Storage timings on a PostgreSQL server against psql running the same statements: copying a
// 20-day, 4-session program, deleting clients with ten such programs each, and importing a
// program data file of a 20-day program. The program's side goes through the storage module
// as the pages call it, each operation its own transaction; psql's side is one script file
// per run of the same statements with the same values, run as `psql -X -q -1 -f` (one
// transaction) on the same practice, timed by psql's own timer (process start and connection
// not counted). Each run does many operations, so that the work rises above the noise; the
// first run warms both up and is not counted. Prints the median and range over the runs.
//
// Usage: bench_pg_storage [--runs N] [--copies N] [--clients N] [--imports N] [--slow-ms MS]
// (--slow-ms: the server's slow statements with their plans on standard error at the end)

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "BenchPractice.h"
#include "BenchServer.h"
#include "ProgramFile.h"

using namespace velquin;
using namespace velquin::bench;

namespace {

constexpr int kDays = 20;
const QDateTime kCreateDate = QDateTime(QDate(2026, 3, 5), QTime(14, 30, 15));

// The columns as the storage module names them in its statements.
const char* const kCopyColumns =
    "Sourcepath,Duration,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,"
    "HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,"
    "Predef_Filter,FilterMode,MicTrigger_ID,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,"
    "Gating,TrackDur,BoneAir";
const char* const kFileColumns =
    "Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,HPFilter,"
    "Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,Predef_Filter,"
    "MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,Gating,"
    "TrackDur,BoneAir";
const char* const kProgramColumns =
    "Name,DayCount,Comment,Template,Status,AliasTherapyName,Source_ID,AllowReplay,AutoPlay,"
    "CreateDate,Customized,CustomType";

/// A copy of the template `from` as the copy button makes it: one transaction.
int CopyProgram(TDBDataModule& db, int from, int clientID) {
    TTransaction tx(db.Db());
    const int id = clientID < 0 ? db.CreateNewTherapy("Copy", kDays, "", true, 0, "", from, false,
                                                      false, kCreateDate, true, 0)
                                : db.InsertClientProgram(from, clientID, "Copy", "", kCreateDate);
    for (int d = 1; d <= kDays; ++d) db.CopyTherapyDaySessions(from, d, id, d, kAllSessions);
    tx.Commit();
    return id;
}

/// The statements of CopyProgram for a template copy, the new IDs passed on as the program
/// passes them (psql's \gset in place of the bound value).
QString CopyScript(int from, const std::vector<TSessionRow>& daySlots) {
    QString s;
    s += QStringLiteral(
             "INSERT INTO Therapy (%1) VALUES ('Copy',%2,'','1',0,'',%3,'0','0','%4','1',0) "
             "RETURNING ID \\gset t_\n")
             .arg(QLatin1String(kProgramColumns))
             .arg(kDays)
             .arg(from)
             .arg(kCreateDate.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    for (int d = 1; d <= kDays; ++d) {
        s += QStringLiteral(
                 "SELECT * FROM TherapyDays WHERE ((Therapy_ID = %1) AND (Day_Nr = %2)) ORDER BY "
                 "Session_Nr ASC;\n")
                 .arg(from)
                 .arg(d);
        for (const TSessionRow& r : daySlots) {
            if (r.DayNr != d) continue;
            s += QStringLiteral(
                     "INSERT INTO Session (%1) SELECT %1 FROM Session WHERE (ID = %2) RETURNING "
                     "ID \\gset s_\n")
                     .arg(QLatin1String(kCopyColumns))
                     .arg(r.SessionID);
            s += QStringLiteral(
                     "INSERT INTO TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) VALUES "
                     "(:t_id,%1,%2,:s_id) RETURNING ID;\n")
                     .arg(d)
                     .arg(r.SessionNr);
        }
    }
    return s;
}

/// The statements of DeleteClient for `client`, whose programs are `programs`.
QString DeleteScript(const QString& client, const QStringList& programs) {
    QString s = QStringLiteral("SELECT ID FROM Therapy WHERE (Client_ID = %1);\n").arg(client);
    for (const QString& p : programs) {
        s += QStringLiteral("SELECT 1 FROM Therapy WHERE ID = %1 AND Client_ID = %2;\n")
                 .arg(p, client);
        s += QStringLiteral(
                 "DELETE FROM Session WHERE ID IN (SELECT Session_ID FROM TherapyDays WHERE "
                 "Therapy_ID = %1);\n")
                 .arg(p);
        s += QStringLiteral("DELETE FROM Therapy WHERE (ID = %1) and (Client_ID = %2);\n")
                 .arg(p, client);
    }
    s += QStringLiteral("DELETE FROM Patient WHERE ID=%1;\n").arg(client);
    return s;
}

/// The statements of a program file's import with the values the file carries, read back
/// from the program an import of it made.
QString ImportScript(const QString& conninfo, int imported) {
    QString quoted;
    for (const QString& c : QString::fromLatin1(kProgramColumns).split(u','))
        quoted += (quoted.isEmpty() ? QString() : QStringLiteral(",")) +
                  QStringLiteral("quote_nullable(%1)").arg(c);
    const QStringList program =
        ServerRows(conninfo, QStringLiteral("SELECT concat_ws(',',%1) FROM Therapy WHERE ID = %2")
                                 .arg(quoted)
                                 .arg(imported));
    quoted.clear();
    for (const QString& c : QString::fromLatin1(kFileColumns).split(u','))
        quoted += (quoted.isEmpty() ? QString() : QStringLiteral(",")) +
                  QStringLiteral("quote_nullable(Session.%1)").arg(c);
    const QStringList daySlots = ServerRows(
        conninfo, QStringLiteral("SELECT Day_Nr, Session_Nr, concat_ws(',',%1) FROM TherapyDays "
                                 "JOIN Session ON (Session.ID = Session_ID) WHERE Therapy_ID = %2 "
                                 "ORDER BY Day_Nr, Session_Nr")
                      .arg(quoted)
                      .arg(imported));
    if (program.size() != 1 || daySlots.size() != kDays * 4) return {};
    QString s = QStringLiteral("INSERT INTO Therapy (%1) VALUES (%2) RETURNING ID \\gset t_\n")
                    .arg(QLatin1String(kProgramColumns), program.front());
    for (const QString& row : daySlots) {
        s += QStringLiteral("INSERT INTO Session (%1) VALUES (%2) RETURNING ID \\gset s_\n")
                 .arg(QLatin1String(kFileColumns), row.section(u'|', 2));
        s += QStringLiteral(
                 "INSERT INTO TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) VALUES "
                 "(:t_id,%1,%2,:s_id) RETURNING ID;\n")
                 .arg(row.section(u'|', 0, 0), row.section(u'|', 1, 1));
    }
    return s;
}

bool WriteScript(const QString& file, const QString& text) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = IntOption(argc, argv, "--runs", 7);
    const int copies = IntOption(argc, argv, "--copies", 20);
    const int clients = IntOption(argc, argv, "--clients", 5);
    const int imports = IntOption(argc, argv, "--imports", 20);
    LogSlowStatements(IntOption(argc, argv, "--slow-ms", 0));

    QTemporaryDir work;
    const QString dir = QDir(work.path()).filePath(QStringLiteral("practice"));
    const QString conninfo = NewServerPractice(dir);
    if (conninfo.isEmpty()) return 1;
    TBenchPractice<TScriptedMessageBoxes> o(dir);
    if (!o.DbOpen || o.Db.Db().Engine() != TDbEngine::PostgreSQL) {
        std::fprintf(stderr, "cannot open the practice on the server\n");
        return 1;
    }
    TDBDataModule& db = o.Db;

    // The template that is copied and the CUSTOM program whose file is imported, each of
    // 20 days of 4 sessions; the program's sessions carry texts of their own.
    const int templateID = db.CreateNewTherapy("Template", kDays, "", true, 0, "", -1, false, false,
                                               kCreateDate, false, 0);
    db.InsertTherapyDays(templateID, 0, kDays, true);
    const int customID = db.CreateNewTherapy("Twenty days", kDays, "For the benchmark", true, 0, "",
                                             -1, false, false, kCreateDate, true, 0);
    db.InsertTherapyDays(customID, 0, kDays, true);
    for (const TSessionRow& r : db.ProgramSessions(customID))
        db.SetSessionSource(
            r.SessionID,
            QStringLiteral("GR_%1_%2~Mozart Symphony.WAV").arg(r.DayNr).arg(r.SessionNr));
    const QString datFile = QDir(work.path()).filePath(QStringLiteral("bench.dat"));
    if (!db.WriteProgramFile(datFile, customID, 6, 0, LEVEL_4)) {
        std::fprintf(stderr, "cannot write the program file\n");
        return 1;
    }
    const TProgramImportResult first = db.ReadProgramFile(datFile, LEVEL_4);
    if (first.Outcome != TProgramImport::Imported) {
        std::fprintf(stderr, "the program file was not imported\n");
        return 1;
    }

    const QString copySql = QDir(work.path()).filePath(QStringLiteral("copy.sql"));
    const QString deleteSql = QDir(work.path()).filePath(QStringLiteral("delete.sql"));
    const QString importSql = QDir(work.path()).filePath(QStringLiteral("import.sql"));
    const QString copyOne = CopyScript(templateID, db.ProgramSessions(templateID));
    QString copyText;
    for (int i = 0; i < copies; ++i) copyText += copyOne;
    const QString import1 = ImportScript(conninfo, first.ProgramID);
    if (import1.isEmpty()) return 1;
    QString importText;
    for (int i = 0; i < imports; ++i) importText += import1;
    if (!WriteScript(copySql, copyText) || !WriteScript(importSql, importText)) return 1;

    std::printf("PostgreSQL: %d runs (and one warm-up); psql's time is its own timer's\n", runs);

    std::vector<double> oursCopy, psqlCopy, oursDelete, psqlDelete, oursImport, psqlImport;
    auto timed = [](const std::function<void()>& work) {
        const double start = NowMs();
        work();
        return NowMs() - start;
    };
    // Each side goes first in every other run: the tables grow from run to run.
    auto inTurn = [](int run, const std::function<void()>& ours,
                     const std::function<void()>& psql) {
        (run % 2 ? psql : ours)();
        (run % 2 ? ours : psql)();
    };
    try {
        for (int run = 0; run <= runs; ++run) {
            const bool counted = run > 0;
            // Copies of the template.
            double oc = 0, pc = 0;
            inTurn(
                run,
                [&] {
                    oc = timed([&] {
                        for (int i = 0; i < copies; ++i) CopyProgram(db, templateID, -1);
                    });
                },
                [&] { pc = PsqlMs(conninfo, copySql); });

            // Clients with ten programs each, made untimed for both sides, then deleted.
            std::vector<int> ours;
            QString deleteText;
            for (int side = 0; side < 2; ++side)
                for (int k = 0; k < clients; ++k) {
                    const int client = db.InsertClient("Bench", "Client", "");
                    for (int i = 0; i < 10; ++i) CopyProgram(db, templateID, client);
                    if (side == 0) {
                        ours.push_back(client);
                        continue;
                    }
                    QStringList programs;
                    for (const QString& p : ServerRows(
                             conninfo, QStringLiteral("SELECT ID FROM Therapy WHERE Client_ID = "
                                                      "%1 ORDER BY ID")
                                           .arg(client)))
                        programs << p;
                    deleteText += DeleteScript(QString::number(client), programs);
                }
            // Fresh statistics, as the server's autovacuum keeps them in a practice: the rows
            // grow fast here, and stale ones would plan the deletes as scans of every session.
            if (!WriteScript(deleteSql, deleteText) ||
                !ServerExec(conninfo, QStringLiteral("ANALYZE")))
                return 1;
            double od = 0, pd = 0;
            inTurn(
                run,
                [&] {
                    od = timed([&] {
                        for (int client : ours) db.DeleteClient(client);
                    });
                },
                [&] { pd = PsqlMs(conninfo, deleteSql); });

            // Imports of the program file.
            bool imported = true;
            double oi = 0, pi = 0;
            inTurn(
                run,
                [&] {
                    oi = timed([&] {
                        for (int i = 0; i < imports; ++i)
                            imported = db.ReadProgramFile(datFile, LEVEL_4).Outcome ==
                                           TProgramImport::Imported &&
                                       imported;
                    });
                },
                [&] { pi = PsqlMs(conninfo, importSql); });

            if (pc < 0 || pd < 0 || pi < 0 || !imported || !o.Boxes.Shown.empty()) {
                for (const auto& box : o.Boxes.Shown)
                    std::fprintf(stderr, "box: %s\n", qPrintable(box.Text));
                std::fprintf(stderr, "run %d failed\n", run);
                return 1;
            }
            if (!counted) continue;
            oursCopy.push_back(oc);
            psqlCopy.push_back(pc);
            oursDelete.push_back(od);
            psqlDelete.push_back(pd);
            oursImport.push_back(oi);
            psqlImport.push_back(pi);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "storage failed: %s\n", e.what());
        return 1;
    }
    PrintAgainstPsql(qPrintable(QStringLiteral("copy 20x4 program (x%1)").arg(copies)), oursCopy,
                     psqlCopy, 1.5);
    PrintAgainstPsql(qPrintable(QStringLiteral("delete client, 10 programs (x%1)").arg(clients)),
                     oursDelete, psqlDelete, 1.5);
    PrintAgainstPsql(qPrintable(QStringLiteral("import 20x4 program file (x%1)").arg(imports)),
                     oursImport, psqlImport, 1.5);
    return 0;
}
