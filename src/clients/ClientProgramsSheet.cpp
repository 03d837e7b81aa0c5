// The Programs page's Excel button: the chosen program written into a copy of the spreadsheet
// template and handed to the desktop's spreadsheet program.

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

#include "AppContext.h"
#include "ClientProgramsPage.h"
#include "DBData.h"
#include "DeviceContentModel.h"
#include "DeviceSessionRows.h"
#include "GridData.h"
#include "HID_USBVelquin.h"
#include "MessageBox.h"
#include "ProgramListModel.h"
#include "SheetExport.h"
#include "Strings.h"

namespace velquin {
namespace {

/// Restores the cursor however the export ends.
struct TBusyCursor {
    // Each override set here is undone by the destructor of the same object, even on an early
    // return or an exception. Copying is deleted so a copy cannot restore the cursor a second
    // time. The scopes below wrap only the slow work, so the normal cursor is back before any
    // message box appears.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

/// A new file for the filled copy: the program's name (without characters a file name cannot
/// hold) and the time, in the user's temporary folder.
QString NewSheetPath(const QString& progName) {
    // Control characters below space and the nine characters in the list each become '_'. For
    // example, "A/B: x" becomes "A_B_ x".
    QString base;
    for (const QChar ch : progName)
        base += (ch < QLatin1Char(' ') || QStringLiteral("/\\:*?\"<>|").contains(ch))
                    ? QLatin1Char('_')
                    : ch;
    // The result is trimmed and cut to 80 characters. A name with nothing left after trimming
    // falls back to "Program".
    base = base.trimmed().left(80);
    if (base.isEmpty()) base = QStringLiteral("Program");
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // The stem is the cleaned name, " - ", then the local time written with dots instead of
    // colons.
    const QString stem = QStringLiteral("%1 - %2").arg(
        base, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")));
    QString path = QDir(dir).filePath(stem + QStringLiteral(".xlsx"));
    // A second export of the same program within the same second finds the first file present. It
    // then tries "stem (2).xlsx", "stem (3).xlsx" and so on until a name is free.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(dir).filePath(QStringLiteral("%1 (%2).xlsx").arg(stem).arg(n));
    return path;
}

/// The sessions in use of device slot `slot`, days 1 to `dayCount`, read from the link's copy
/// of the program tables.
TSheetDeviceProgram DeviceSheetProgram(const THID_VelquinController& link, int slot, int dayCount,
                                       const TDataDef& dataDef) {
    TSheetDeviceProgram program;
    // A slot outside the link's table gives an empty program with no owner, name or sessions.
    if (slot < 0 || slot >= static_cast<int>(link.Table_Progs.size())) return program;
    const TAPP_Program_Control& main = link.Table_Progs[static_cast<size_t>(slot)];
    program.Owner = main.OwnerText();
    program.Name = main.ProgNameText();
    program.DateWord = main.ProgDate();
    // Only a slot that also has an extension record may reach the extension's last day. dayCount
    // is clamped to that limit at 70.
    const bool ext = slot < static_cast<int>(link.Table_ProgsExt.size());
    const int lastDay = ext ? TAPP_ExtProgram_Control::kLastDay : TAPP_Program_Control::kLastDay;
    for (int day = 1; day <= std::min(dayCount, lastDay); ++day) {
        for (int s = 1; s <= kSessionsPerDay; ++s) {
            // Days up to the main record's last day are read from Table_Progs; later days are read
            // from Table_ProgsExt. The clamp at 70 ensures the extension is only read for a slot
            // it covers.
            const TSessionRecord rec =
                day <= TAPP_Program_Control::kLastDay
                    ? main.Session(day, s)
                    : link.Table_ProgsExt[static_cast<size_t>(slot)].Session(day, s);
            // A record whose size word is 0 or 0xFFFF is skipped, so only sessions in use reach
            // the sheet.
            if (rec.RecSize() == 0 || rec.RecSize() == 0xFFFF) continue;
            const TGridData row = DeviceSessionRow(rec, s, dataDef);
            TSheetDeviceSession session;
            session.Day = day;
            session.Session = s;
            // Texts[i] is filled from columns[i], so the order of this list is the column order of
            // the session texts in TSheetDeviceSession.
            const int columns[14] = {COL_MIN, COL_SOURCE, COL_BAL,    COL_PRESET, COL_MIC,
                                     COL_D,   COL_P,      COL_FILTER, COL_AB,     COL_BONE,
                                     COL_C11, COL_C12,    COL_C21,    COL_C22};
            for (size_t i = 0; i < 14; ++i)
                session.Texts[i] = GridCellText(row, columns[i], dataDef);
            // Bytes 8-11: seconds and minutes of the first stamp, then of the second.
            const size_t at = TSessionRecord::OFS_PLAYSTAMPS;
            // Each stamp's two bytes are swapped: Stamps takes byte at+1 before byte at, then byte
            // at+3 before byte at+2.
            session.Stamps = {rec.U8(at + 1), rec.U8(at), rec.U8(at + 3), rec.U8(at + 2)};
            program.Sessions.push_back(session);
        }
    }
    return program;
}

}  // namespace

// When an opener is set, WriteAndOpenSheet calls it instead of QDesktopServices. A false return
// leads to the "saved at" message.
void TClientProgramsPage::SetSheetOpener(std::function<bool(const QString&)> opener) {
    FSheetOpener = std::move(opener);
}

// In device mode, the first selection of the device tree is exported; in client program mode, the
// first selection of the client tree. Otherwise the first of the three lists that has a valid
// selection is used, captioned with that list's title text. With nothing selected, nothing
// happens.
void TClientProgramsPage::ExcelBtnClick() {
    if (FMode == TSessionInfoMode::Device) {
        ExportDeviceNode(FirstSelected(FDeviceTree));
        return;
    }
    if (FMode == TSessionInfoMode::ClientProgram) {
        ExportProgramNode(FClientModel.get(), FirstSelected(FClientTree), CurrentClientName());
        return;
    }
    for (int list = 0; list < 3; ++list) {
        const QModelIndex node = FirstSelected(FListViews[list]);
        if (node.isValid()) {
            ExportProgramNode(FLists[list].get(), node, FTitlePanels[list]->text());
            return;
        }
    }
}

void TClientProgramsPage::ExcelBtnDrop(const QMimeData* mime) {
    // A drag from the device tree exports the device tree's current selection rather than reading
    // the dragged slots.
    if (mime->hasFormat(QString::fromLatin1(TDeviceContentModel::kMimeType))) {
        ExportDeviceNode(FirstSelected(FDeviceTree));
        return;
    }
    const auto data = TProgramListModel::DragData(mime);
    // The dragged data names its source model; an unknown source or an empty node list ends the
    // drop silently.
    TProgramListModel* source = data ? ModelByIdentity(data->Source) : nullptr;
    if (!source || data->Nodes.empty()) return;
    // The caption is the client's name unless the source is one of the three lists, in which case
    // that list's title is used. Only the first dragged node is exported.
    QString caption = CurrentClientName();
    for (int list = 0; list < 3; ++list)
        if (source == FLists[list].get()) caption = FTitlePanels[list]->text();
    const TDraggedNode& n = data->Nodes.front();
    // A day or session node stands for the days up to its own.
    ExportDatabaseProgram(n.ProgID, n.ProgName, n.Level == TNodeLevel::Program ? n.DayCount : n.Day,
                          caption);
}

void TClientProgramsPage::ExportProgramNode(TProgramListModel* model, const QModelIndex& node,
                                            const QString& caption) {
    if (!model || !node.isValid()) return;
    const TClientProgramsListInfo* program = model->Info(model->ProgramIndex(node));
    if (!program) return;
    // A program node exports all of its days; a day or session node exports days 1 up to its own.
    // For example, a node under day 3 gives dayCount 3.
    const int dayCount =
        model->Level(node) == TNodeLevel::Program ? program->ProgInfo.DayCount : model->DayOf(node);
    ExportDatabaseProgram(program->ProgInfo.ProgID, program->ProgInfo.ProgName, dayCount, caption);
}

void TClientProgramsPage::ExportDatabaseProgram(int progID, const QString& progName, int dayCount,
                                                const QString& caption) {
    // A negative ID ends the export before the template is checked.
    if (progID < 0) return;
    const QString templatePath = SheetTemplatePath(FCtx.Folders);
    // The template is checked before any database work, so a missing template costs only a
    // warning.
    if (const QString missing = SheetTemplateMissingText(templatePath); !missing.isEmpty()) {
        FCtx.Boxes->Warning(missing);
        return;
    }
    TSheetCells cells;
    {
        TBusyCursor busy;
        cells = DatabaseProgramCells(*FCtx.Db, *FCtx.DataDef, progID, progName, dayCount, caption);
    }
    WriteAndOpenSheet(templatePath, cells, progName);
}

void TClientProgramsPage::ExportDeviceNode(const QModelIndex& node) {
    // Device export needs a connected controller, because its cells come from the link's tables
    // and not from the database. Slots whose ProgID is negative are not exported.
    if (!node.isValid() || !FController) return;
    const TClientProgramsListInfo* program = FDeviceModel->Info(FDeviceModel->ProgramIndex(node));
    if (!program || program->ProgInfo.ProgID < 0) return;
    const QString templatePath = SheetTemplatePath(FCtx.Folders);
    if (const QString missing = SheetTemplateMissingText(templatePath); !missing.isEmpty()) {
        FCtx.Boxes->Warning(missing);
        return;
    }
    const int dayCount = FDeviceModel->Level(node) == TNodeLevel::Program
                             ? program->ProgInfo.DayCount
                             : FDeviceModel->DayOf(node);
    TSheetCells cells;
    QString name;
    {
        TBusyCursor busy;
        const TSheetDeviceProgram device =
            DeviceSheetProgram(*FController, program->ProgIdx, dayCount, *FCtx.DataDef);
        // The file name uses the program name stored in the device record, not the name shown in
        // the tree.
        name = device.Name;
        cells = DeviceProgramCells(device);
    }
    WriteAndOpenSheet(templatePath, cells, name);
}

void TClientProgramsPage::WriteAndOpenSheet(const QString& templatePath, const TSheetCells& cells,
                                            const QString& progName) {
    // The path is chosen before writing; NewSheetPath never returns an existing file.
    const QString path = NewSheetPath(progName);
    QString error;
    TSheetWriteResult result;
    {
        TBusyCursor busy;
        result = WriteProgramSheet(templatePath, cells, path, &error);
    }
    // Template problems show the writer's own error text; any other result that is not Written
    // shows the generic failure message.
    if (result == TSheetWriteResult::TemplateMissing ||
        result == TSheetWriteResult::TemplateInvalid) {
        FCtx.Boxes->Warning(error);
        return;
    }
    if (result != TSheetWriteResult::Written) {
        FCtx.Boxes->Warning(Str(S::SheetExportFailed));
        return;
    }
    // If the sheet cannot be opened, the written file stays in the temporary folder and the user
    // is told its path, with native separators.
    const bool opened =
        FSheetOpener ? FSheetOpener(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened) FCtx.Boxes->Information(StrF(S::SheetSavedAt, {QDir::toNativeSeparators(path)}));
}

}  // namespace velquin
