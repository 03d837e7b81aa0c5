// The spreadsheet export: export-sheet.
#include <QFileInfo>
#include <cstdio>

#include "CliPractice.h"
#include "Commands.h"
#include "DBData.h"
#include "Data_def.h"
#include "Folders.h"
#include "MessageBox.h"
#include "SheetExport.h"
#include "Strings.h"

namespace velquin::cli {
namespace {

/// The caption the Programs page would write: the client's shown full name for a client
/// program, the list title (default titles) for a template.
QString CaptionOf(TDBDataModule& db, const TTherapyRow& program) {
    // Each template kind gets its fixed list title, and only a client program goes on to the name
    // lookup.
    switch (ProgramKind(program)) {
        case TProgramKind::SR:
            return Str(S::ListTitleSR);
        case TProgramKind::CUSTOM:
            return Str(S::ListTitleCUSTOM);
        case TProgramKind::ER:
            return Str(S::ListTitleER);
        case TProgramKind::Client:
            break;
    }
    // A linear search over every client name; a ClientID that matches no client gives an empty
    // caption.
    for (const TClientNameRow& c : db.PatientNames())
        if (c.ID == program.ClientID) return c.FullName;
    return {};
}

}  // namespace

int CmdExportSheet(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, QStringLiteral("--program-dir"));
    // This command requires the program folder and does not fall back to a default one.
    if (dir.isEmpty()) return Fail(QStringLiteral("--program-dir DIR is required"));
    if (args.size() != 2)
        return Fail(QStringLiteral("usage: export-sheet --program-dir DIR PROGRAM_ID OUT"));
    bool ok = false;
    const int progID = args[0].toInt(&ok);
    if (!ok) return Fail(QStringLiteral("PROGRAM_ID must be a number: \"%1\"").arg(args[0]));
    // A relative OUT is resolved against the current folder, and that absolute path is printed on
    // success.
    const QString out = QFileInfo(args[1]).absoluteFilePath();

    TFolders folders = TFolders::Resolve(dir);
    // The sheet template is checked before the practice is opened, so a missing template fails
    // without touching the database.
    const QString templatePath = SheetTemplatePath(folders);
    const QString missing = SheetTemplateMissingText(templatePath);
    if (!missing.isEmpty()) return Fail(missing);
    int status = 0;
    auto practice = OpenPractice(dir, false, status);
    if (!practice) return status;
    TDBDataModule& db = practice->Db;
    TDataDef& dataDef = practice->DataDef;
    try {
        // An ID with no program gives an empty optional, which becomes a failure here.
        const std::optional<TTherapyRow> program = db.GetTherapy(progID);
        if (!program) return Fail(QStringLiteral("no program with ID %1").arg(progID));
        const TSheetCells cells = DatabaseProgramCells(db, dataDef, progID, program->Name,
                                                       program->DayCount, CaptionOf(db, *program));
        QString error;
        // Both template problems fail with the writer's own error text; a general failure puts
        // that text in parentheses after the export-failed message.
        switch (WriteProgramSheet(templatePath, cells, out, &error)) {
            case TSheetWriteResult::Written:
                break;
            case TSheetWriteResult::TemplateMissing:
            case TSheetWriteResult::TemplateInvalid:
                return Fail(error);
            case TSheetWriteResult::Failed:
                return Fail(Str(S::SheetExportFailed) + QStringLiteral(" (") + error + u')');
        }
    } catch (const TDbError& e) {
        return Fail(e.Text());
    }
    std::printf("%s\n", EscapeControls(out).toLocal8Bit().constData());
    return 0;
}

}  // namespace velquin::cli
