// The Programs page on a large practice database (made by bench/gui/make_bench_db.sh: 2,000
// clients, 10,000 client programs, 200 templates of 20 days) and on a new database in a
// temporary folder holding only what the operations need (two clients, the first with one
// 20-day program): choosing a client until its programs are listed, and expanding a 20-day
// program with all its days. Targets: at most 100 ms each on the large database.
//
// Usage: bench_clients --large-dir DIR [google benchmark flags]   (runs headless)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <cstring>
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

QString gLargeDir;
QString gSmallDir;

/// Fills a new database with two clients, the first with one 20-day program of four sessions
/// a day, through the program's own storage operations; returns that program's ID.
int FillSmallDatabase(TDBDataModule& db) {
    const int client = db.InsertClient("Client0001", "First1", "C1");
    db.InsertClient("Client0002", "First2", "C2");
    const int program = db.CreateNewTherapy("Program 0", 20, "", false, 0, "Alias 0", -1, false,
                                            false, QDateTime::currentDateTime(), false, 0);
    db.UpdateTherapyClientID(program, client);
    db.InsertTherapyDays(program, 0, 20, true);
    return program;
}

/// A database and a shown Programs page on it.
struct TPageWorld {
    TFolders Folders;
    TStderrMessageBoxes Boxes;
    TDataDef DataDef;
    TDBDataModule Db{Folders, Boxes, DataDef};
    TUserSession User;
    TAppContext Ctx;
    std::unique_ptr<TClientProgramsPage> Page;
    int Clients = 0;
    int Program20Days = 1001;  // the large database's first program of client 1

    TPageWorld(const QString& dir, bool large) : Folders{dir, dir} {
        Db.DataModuleCreate();
        if (!large) Program20Days = FillSmallDatabase(Db);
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
    if (!w) w = std::make_unique<TPageWorld>(large ? gLargeDir : gSmallDir, large);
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
        const QModelIndex program = w.Page->ClientProgramsModel()->FindProgram(w.Program20Days);
        state.ResumeTiming();
        tree->expand(program);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w.Page->ClientProgramsModel()->rowCount(program));
    }
    const QModelIndex program = w.Page->ClientProgramsModel()->FindProgram(w.Program20Days);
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
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--large-dir") == 0)
            gLargeDir = QString::fromLocal8Bit(argv[i + 1]);
    if (gLargeDir.isEmpty()) {
        std::fprintf(stderr, "usage: bench_clients --large-dir DIR [benchmark flags]\n");
        return 1;
    }
    // Opening a folder without one would measure a new, empty database instead.
    if (!QFileInfo::exists(QDir(gLargeDir).filePath(QStringLiteral("Data.db")))) {
        std::fprintf(stderr, "bench_clients: no Data.db in %s (make it with make_bench_db.sh)\n",
                     qPrintable(gLargeDir));
        return 1;
    }
    QTemporaryDir small;
    gSmallDir = small.path();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& w : Worlds) w.reset();
    return 0;
}
