// The Programs page on a large practice database (2,000 clients, 10,000 client programs,
// 200 templates of 20 days) and on a database holding one client with one program: choosing
// a client until its programs are listed, and expanding a 20-day program with all its days.
// Targets: at most 100 ms each on the large database.
//
// Usage: bench_clients [--benchmark_...]   (runs headless)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>

#include "AppContext.h"
#include "ClientProgramsPage.h"
#include "DBData.h"
#include "Data_def.h"
#include "MessageBox.h"
#include "ProgramListModel.h"
#include "User_u.h"

using namespace velquin;

namespace {

// Same shape as bench/gui/make_bench_db.sh: the first program of each client has 20 days.
const char* kLargeDb = R"SQL(
PRAGMA foreign_keys=OFF;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO Therapy (ID,Name,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,AutoPlay,AllowReplay,Customized,CustomType)
SELECT i, 'Template ' || i, 20, '2026-01-01 10:00:00', '', 1, 0, '', -1, 0, 0, (i % 3) <> 0, (i % 3) = 2 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO Patient (ID,Name,FirstName,ShortName) SELECT i, 'Client' || printf('%04d', i), 'First' || i, 'C' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)
INSERT INTO Therapy (ID,Name,Client_ID,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,AutoPlay,AllowReplay)
SELECT 1001 + i, 'Program ' || i, 1 + i / 5, CASE WHEN i % 5 = 0 THEN 20 ELSE 3 END, '2026-06-01 10:00:00', '', 0, 0, 'Alias ' || i, 1 + i % 200, 0, 0 FROM n;
CREATE TEMP TABLE slots AS
WITH RECURSIVE d(day) AS (SELECT 1 UNION ALL SELECT day + 1 FROM d WHERE day < 20),
     s(nr) AS (SELECT 1 UNION ALL SELECT nr + 1 FROM s WHERE nr < 4)
SELECT t.ID AS tid, d.day AS day, s.nr AS nr FROM Therapy t, d, s WHERE d.day <= t.DayCount;
INSERT INTO Session (ID,Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,Gating,TrackDur,BoneAir)
SELECT rowid, 30, 'GR_' || (rowid % 50) || '.WAV', 'Pedagogic', 5, -5, -5, 5, 10, 100, 0, 24, 500, 500, null, 0, 1, 6, 10, 3, -36, 0, 2, 0, 0, 0, 0, 0, 0, '', 0, 20, 0 FROM slots;
INSERT INTO TherapyDays (Therapy_ID,Session_ID,Day_Nr,Session_Nr) SELECT tid, rowid, day, nr FROM slots;
DROP TABLE slots;
COMMIT;
)SQL";

/// One client (ID 1) with one 20-day program, copied from one template.
const char* kSmallDb = R"SQL(
BEGIN;
INSERT INTO Therapy (ID,Name,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,AutoPlay,AllowReplay,Customized,CustomType)
VALUES (1, 'Template 1', 20, '2026-01-01 10:00:00', '', 1, 0, '', -1, 0, 0, 0, 0);
INSERT INTO Patient (ID,Name,FirstName,ShortName) VALUES (1, 'Client0001', 'First1', 'C1');
INSERT INTO Patient (ID,Name,FirstName,ShortName) VALUES (2, 'Client0002', 'First2', 'C2');
INSERT INTO Therapy (ID,Name,Client_ID,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,AutoPlay,AllowReplay)
VALUES (1001, 'Program 0', 1, 20, '2026-06-01 10:00:00', '', 0, 0, 'Alias 0', 1, 0, 0);
CREATE TEMP TABLE slots AS
WITH RECURSIVE d(day) AS (SELECT 1 UNION ALL SELECT day + 1 FROM d WHERE day < 20),
     s(nr) AS (SELECT 1 UNION ALL SELECT nr + 1 FROM s WHERE nr < 4)
SELECT t.ID AS tid, d.day AS day, s.nr AS nr FROM Therapy t, d, s WHERE d.day <= t.DayCount;
INSERT INTO Session (ID,Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,Gating,TrackDur,BoneAir)
SELECT rowid, 30, 'GR_' || (rowid % 50) || '.WAV', 'Pedagogic', 5, -5, -5, 5, 10, 100, 0, 24, 500, 500, null, 0, 1, 6, 10, 3, -36, 0, 2, 0, 0, 0, 0, 0, 0, '', 0, 20, 0 FROM slots;
INSERT INTO TherapyDays (Therapy_ID,Session_ID,Day_Nr,Session_Nr) SELECT tid, rowid, day, nr FROM slots;
DROP TABLE slots;
COMMIT;
)SQL";

/// A database and a shown Programs page on it.
struct TPageWorld {
    QTemporaryDir Dir;
    TFolders Folders{Dir.path(), Dir.path()};
    TStderrMessageBoxes Boxes;
    TDataDef DataDef;
    TDBDataModule Db{Folders, Boxes, DataDef};
    TUserSession User;
    TAppContext Ctx;
    std::unique_ptr<TClientProgramsPage> Page;
    int Clients = 0;

    explicit TPageWorld(const char* sql) {
        Db.DataModuleCreate();
        Db.Db().Exec(QString::fromLatin1(sql));
        Clients = static_cast<int>(Db.PatientNames().size());
        Ctx.Folders = Folders;
        Ctx.Boxes = &Boxes;
        Ctx.DataDef = &DataDef;
        Ctx.Db = &Db;
        Ctx.User = &User;
        Page = std::make_unique<TClientProgramsPage>(Ctx);
        Page->resize(1300, 850);
        Page->show();
        Page->PageShown();
        QCoreApplication::processEvents();
    }
};

// Both go before the application object does.
std::unique_ptr<TPageWorld> Worlds[2];

std::unique_ptr<TPageWorld>& World(bool large) {
    auto& w = Worlds[large ? 1 : 0];
    if (!w) w = std::make_unique<TPageWorld>(large ? kLargeDb : kSmallDb);
    return w;
}

QTreeView* ClientTree(TPageWorld& w) {
    return w.Page->findChild<QTreeView*>(QStringLiteral("ClientProgsTree"));
}

// Choosing a client until its programs are listed and laid out.
void BM_ChooseClient(benchmark::State& state) {
    TPageWorld& w = *World(state.range(0) != 0);
    int next = 0;
    for (auto _ : state) {
        // Another client every pass, so the tree is filled anew each time.
        const bool large = state.range(0) != 0;
        const int client = large ? 1 + (next * 37) % w.Clients : 1 + next % 2;
        ++next;
        w.Page->SelectClient(client);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w.Page->ClientProgramsModel()->rowCount());
    }
    state.counters["programs"] = w.Page->ClientProgramsModel()->rowCount();
}

// Expanding a client's 20-day program with all its days (each day reads its sessions).
void BM_Expand20DayProgram(benchmark::State& state) {
    TPageWorld& w = *World(state.range(0) != 0);
    QTreeView* tree = ClientTree(w);
    for (auto _ : state) {
        state.PauseTiming();
        w.Page->SelectClient(1);  // fresh nodes: the days are read for the first time
        QCoreApplication::processEvents();
        const QModelIndex program = w.Page->ClientProgramsModel()->FindProgram(1001);
        state.ResumeTiming();
        tree->expand(program);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w.Page->ClientProgramsModel()->rowCount(program));
    }
    const QModelIndex program = w.Page->ClientProgramsModel()->FindProgram(1001);
    const QModelIndex lastDay = w.Page->ClientProgramsModel()->index(19, 0, program);
    state.counters["slots_of_day_20"] = w.Page->ClientProgramsModel()->rowCount(lastDay);
}

}  // namespace

BENCHMARK(BM_ChooseClient)->Arg(0)->Arg(1)->ArgNames({"large"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand20DayProgram)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"large"})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& w : Worlds) w.reset();
    return 0;
}
