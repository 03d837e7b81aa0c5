#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "CliPractice.h"
#include "Commands.h"
#include "DBData.h"
#include "Data_def.h"
#include "Folders.h"
#include "MessageBox.h"
#include "Strings.h"

namespace velquin::cli {
namespace {

enum class TOpen { AsStartUp, ReadOnly };

/// Opens the database exactly as the program's start-up does, or for reading only; null
/// after printing the error when it cannot be opened.
std::unique_ptr<TPractice> OpenDatabase(QStringList& args, int& status, TOpen how) {
    const QString dir = TakeOption(args, "--program-dir");
    if (!args.isEmpty()) {
        status = Fail(QStringLiteral("unexpected argument \"%1\"").arg(args.front()));
        return nullptr;
    }
    return OpenPractice(dir, how == TOpen::ReadOnly, status);
}

}  // namespace

int CmdInitDb(const QStringList& argsIn) {
    QStringList args = argsIn;
    // Setting up a new practice folder: create it first.
    const int at = args.indexOf("--program-dir");
    if (at >= 0 && at + 1 < args.size() && !QDir().mkpath(args.at(at + 1)))
        return Fail(QStringLiteral("cannot create the folder %1").arg(args.at(at + 1)));
    int status = 1;
    auto db = OpenDatabase(args, status, TOpen::AsStartUp);
    if (!db) return status;
    try {
        const auto counts = db->Db.TableRowCounts();
        long long filters = 0, headsets = 0;
        for (const auto& [table, rows] : counts) {
            if (table == "PredefinedFilter") filters = rows;
            if (table == "HeadsetType") headsets = rows;
        }
        std::printf("tables=%zu predefined_filters=%lld headset_types=%lld\n", counts.size(),
                    filters, headsets);
    } catch (const TDbError& e) {
        return Fail(e.Text());
    }
    return 0;
}

int CmdDbInfo(const QStringList& argsIn) {
    QStringList args = argsIn;
    int status = 1;
    // Inspection only: a file is never created, upgraded or otherwise written here.
    auto db = OpenDatabase(args, status, TOpen::ReadOnly);
    if (!db) return status;
    try {
        for (const auto& [table, rows] : db->Db.TableRowCounts()) {
            // A file of an earlier release may lack a table until the program upgrades it.
            if (rows < 0)
                std::printf("%s=missing\n", table.toUtf8().constData());
            else
                std::printf("%s=%lld\n", table.toUtf8().constData(), rows);
        }
    } catch (const TDbError& e) {
        return Fail(e.Text());
    }
    return 0;
}

}  // namespace velquin::cli
