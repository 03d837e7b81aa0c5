#pragma once
// What the benchmark programs set up alike: a practice database opened in a folder as the
// program opens it, with the context its pages are given; a small practice of two clients;
// the options they are started with; and google benchmark's run.

#include <QString>
#include <memory>

#include "AppContext.h"
#include "DBData.h"
#include "Data_def.h"
#include "MessageBox.h"
#include "User_u.h"

namespace velquin::bench {

/// The database of the folder `dir` (its Data.db, made when there is none) and the context a
/// page works in. `TBoxes` answers the message boxes: on standard error, or as scripted.
template <class TBoxes = TStderrMessageBoxes>
struct TBenchPractice {
    TFolders Folders;
    TBoxes Boxes;
    TDataDef DataDef;
    TDBDataModule Db{Folders, Boxes, DataDef};
    TUserSession User;
    TAppContext Ctx;
    /// The database opened.
    bool DbOpen = false;

    explicit TBenchPractice(const QString& dir) : Folders{dir, dir} {
        DbOpen = Db.DataModuleCreate();
        Ctx.Folders = Folders;
        Ctx.Boxes = &Boxes;
        Ctx.DataDef = &DataDef;
        Ctx.Db = &Db;
        Ctx.User = &User;
    }
};

/// A page of `ctx` made, laid out at the size of a full-screen window and shown.
template <class TPage>
std::unique_ptr<TPage> ShownPage(TAppContext& ctx) {
    auto page = std::make_unique<TPage>(ctx);
    page->resize(1300, 850);
    page->show();
    page->PageShown();
    return page;
}

/// Fills a new database with two clients named as the large practice's are ("Client" and a
/// number of `digits` digits), the first with one program of `days` days of four sessions,
/// through the program's own storage operations; returns that program's ID.
int FillTwoClients(TDBDataModule& db, int digits, int days);

/// The value of the option `name` ("--db FILE"); empty when it is not given.
QString OptionValue(int argc, char** argv, const char* name);

/// The large practice's folder, given as --large-dir; empty after saying on standard error
/// what is missing: the option, or (where `needDatabase`) the Data.db in it, since opening a
/// folder without one would measure a new, empty database instead.
QString LargeDir(int argc, char** argv, const char* program, bool needDatabase = true);

/// Runs the benchmarks google benchmark's flags choose; the exit status of the program.
int RunBenchmarks(int argc, char** argv);

}  // namespace velquin::bench
