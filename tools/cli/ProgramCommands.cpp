// Program data files and the template lists: export-program, import-program, list-programs.
#include <QDir>
#include <cstdio>
#include <memory>

#include "CliPractice.h"
#include "Commands.h"
#include "DBData.h"
#include "Data_def.h"
#include "Folders.h"
#include "MessageBox.h"
#include "PMData_u.h"
#include "ProgramFile.h"
#include "ProgramOrder.h"
#include "Strings.h"
#include "User_u.h"

namespace velquin::cli {
namespace {

/// The level of a name as the program shows it ("Level 3", "Administrator"), among `codes`.
std::optional<TAccessLevel> LevelByName(const QString& name,
                                        std::initializer_list<TAccessLevel> codes) {
    // Each offered code's shown name is compared with the given name, trimmed and ignoring case,
    // and the first match wins; " level 3" finds LEVEL_3, but only if LEVEL_3 is in `codes`.
    for (TAccessLevel code : codes)
        if (LevelName(code).compare(name.trimmed(), Qt::CaseInsensitive) == 0) return code;
    // A name that matches none of the offered codes, including an empty one, gives no level;
    // callers turn this into the unknown-level failure.
    return std::nullopt;
}

// The list word printed by import-program and list-programs; Client leaves the switch and gets
// "PROGRAM", as does any value the switch does not name.
const char* ListWord(TProgramKind kind) {
    switch (kind) {
        case TProgramKind::SR:
            return "SR";
        case TProgramKind::CUSTOM:
            return "CUSTOM";
        case TProgramKind::ER:
            return "ER";
        case TProgramKind::Client:
            break;
    }
    return "PROGRAM";
}

/// A name as one field of one line: tabs and line breaks in it become blanks.
}  // namespace

// Options are taken out of the arguments first, so exactly two positional arguments must remain:
// PROGRAM_ID, then FILE.
int CmdExportProgram(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, "--program-dir");
    const QString levelName = TakeOption(args, "--level");
    bool okID = false;
    // value(0) gives an empty string when nothing is left, so toInt fails and okID stays false
    // instead of reading past the list.
    const int programID = args.value(0).toInt(&okID);
    if (args.size() != 2 || !okID || levelName.isEmpty())
        return Fail("usage: export-program --program-dir DIR PROGRAM_ID FILE --level LEVEL");
    // The levels the export level dialog offers.
    const auto level = LevelByName(levelName, {LEVEL_1, LEVEL_2, LEVEL_3, LEVEL_4});
    if (!level) return Fail(StrF(S::ProgFileUnknownLevel, {levelName}));
    // A relative FILE is resolved against the current folder before ProgramFileName is applied to
    // it.
    const QString file = ProgramFileName(QDir::current().absoluteFilePath(args.at(1)));

    int status = 1;
    // On failure OpenPractice leaves the exit code in status, and that code is returned unchanged.
    auto p = OpenPractice(dir, false, status);
    if (!p) return status;
    try {
        // The check runs before anything is written, and its Refusal text becomes the error line.
        const TProgramExportCheck check = p->Db.CheckProgramExport(programID);
        if (!check.Allowed) return Fail(check.Refusal);
        // A false result is reported through the practice's message boxes, so the last text they
        // were given is the error line.
        if (!p->Db.WriteProgramFile(file, programID, VELQUIN_VERSION_MAJOR, VELQUIN_VERSION_MINOR,
                                    *level))
            return Fail(p->Boxes.LastText);
    } catch (const TDbError& e) {
        return Fail(e.Text());
    }
    std::printf("exported=%d level=%s\n", programID, LevelName(*level).toUtf8().constData());
    return 0;
}

int CmdImportProgram(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, "--program-dir");
    const QString levelName = TakeOption(args, "--as-level");
    if (args.size() != 1 || levelName.isEmpty())
        return Fail("usage: import-program --program-dir DIR FILE --as-level LEVEL");
    // Import accepts six levels, while export accepts only LEVEL_1 to LEVEL_4.
    const auto level =
        LevelByName(levelName, {LEVEL_0, LEVEL_1, LEVEL_2, LEVEL_3, LEVEL_4, LEVEL_ADMIN});
    if (!level) return Fail(StrF(S::ProgFileUnknownLevel, {levelName}));
    const QString file = QDir::current().absoluteFilePath(args.at(0));

    int status = 1;
    auto p = OpenPractice(dir, false, status);
    if (!p) return status;
    TProgramImportResult r;
    try {
        r = p->Db.ReadProgramFile(file, *level);
    } catch (const TDbError& e) {
        return Fail(e.Text());
    }
    // Three outcomes get their own texts; every other outcome fails with the result's own Message.
    switch (r.Outcome) {
        case TProgramImport::Imported:
            // Prints a line such as "imported=12 list=CUSTOM".
            std::printf("imported=%d list=%s\n", r.ProgramID, ListWord(r.List));
            return 0;
        case TProgramImport::FileMissing:
            return Fail(StrF(S::ProgFileMissing, {file}));
        case TProgramImport::NotImported:
            return Fail(Str(S::ProgFileAdminNotImported));
        default:
            return Fail(r.Message);
    }
}

// Prints one tab-separated line per template: ID, list word, day count and the name with control
// characters escaped.
int CmdListPrograms(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, "--program-dir");
    if (!args.isEmpty())
        return Fail(QStringLiteral("unexpected argument \"%1\"").arg(args.front()));
    int status = 1;
    // Inspection only: the database is not created, upgraded or written.
    auto p = OpenPractice(dir, true, status);
    if (!p) return status;
    // The SR order comes from the working folder, as the program reads it.
    LoadStandardSort(p->DataDef, p->Folders.InWorkingDir(QString::fromLatin1(STANDARD_SORT_FILE)));
    try {
        // All three lists are read while the array is built, so a database error in any of them
        // stops the command before a single line is printed.
        const std::pair<TProgramKind, std::vector<TTherapyRow>> lists[] = {
            {TProgramKind::SR, p->Db.ProgramList()},
            {TProgramKind::CUSTOM, p->Db.CustomProgramList()},
            {TProgramKind::ER, p->Db.CRProgramList()},
        };
        // The pair is taken by value because the array is const; each list is copied, and the copy
        // is what gets sorted.
        for (auto [kind, rows] : lists) {
            SortTemplateList(rows, kind, p->DataDef);
            for (const TTherapyRow& r : rows)
                std::printf("%d\t%s\t%d\t%s\n", r.ID, ListWord(kind), r.DayCount,
                            EscapeControls(r.Name).toUtf8().constData());
        }
    } catch (const TDbError& e) {
        return Fail(e.Text());
    }
    return 0;
}

}  // namespace velquin::cli
