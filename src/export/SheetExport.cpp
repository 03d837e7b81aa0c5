/*
 * Turns a program, read from the database or from the device, into TSheetCells keyed by (row,
 * column), and then writes those cells into a copy of the spreadsheet template. SessionSheetTexts
 * makes the 14 column texts of one stored session. PutRow stores them, with number columns as
 * numeric cells. The header fills row 2. WriteProgramSheet checks the template, fills it with
 * FillWorkbook and replaces the output only after a complete write.
 */
#include "SheetExport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include "DBData.h"
#include "Data_def.h"
#include "Folders.h"
#include "SafeFile.h"
#include "Strings.h"

namespace velquin {
namespace {

QString Num(int v) {
    return QString::number(v);
}

// This follows the system locale, so the same date can read differently on different machines.
QString ShortDate(const QDate& date) {
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

/// Columns 3 to 16 that hold numbers: duration, balance, delay, presession, bone boost and
/// the four gains.
constexpr std::array<bool, 14> kNumberColumn = {true,  false, true, false, false, true, true,
                                                false, false, true, true,  true,  true, true};

// A number column becomes a numeric cell only when its whole text parses; "120" gives Number(120)
// in column 3, while an empty text or "12.5" stays a text cell.
void PutRow(TSheetCells& cells, int row, const TSheetSessionTexts& texts) {
    for (size_t i = 0; i < texts.size(); ++i) {
        bool number = false;
        const long long value = kNumberColumn[i] ? texts[i].toLongLong(&number) : 0;
        cells[{row, SHEET_FIRST_VALUE_COL + int(i)}] =
            number ? TSheetValue::Number(value) : TSheetValue(texts[i]);
    }
}

QString PlayTime(int minutes, int seconds) {
    // Minutes are unpadded and seconds are padded to two digits: (5, 7) gives "00:5:07", and (12,
    // 30) gives "00:12:30".
    return QString::asprintf("%s%d%s%.2d", "00:", minutes, ":", seconds);
}

}  // namespace

TSheetSessionTexts SessionSheetTexts(const TSessionRow& row, TDataDef& dataDef) {
    TSheetSessionTexts t;
    t[0] = Num(row.TrackDur);
    t[1] = SourceDisplayName(row.Sourcepath);
    t[2] = Num(row.Balance);
    const bool defaults = LanguageHasDefaults(LanguageIndex(row.Language), row.C1_1, row.C1_2,
                                              row.C2_1, row.C2_2, row.Delay, row.Presession);
    // The mark is added when the session's gains, delay or presession differ from its language's
    // defaults.
    t[3] = defaults ? row.Language : row.Language + QStringLiteral(" *");
    const int mic = MicChoiceIndex(row.MicTime_ID, row.MicFlag, row.RepeatFlag);
    // A negative microphone choice falls back to entry 0.
    t[4] = dataDef.MicValueList.value(mic >= 0 ? mic : 0);
    t[5] = Num(row.Delay);
    t[6] = Num(row.Presession);
    TFilterParams params = FilterParamsOf(row);
    params.Stop_f = row.Stop_f > 0 ? row.Stop_f : -1;
    // As stored: the sheet shows what the session holds, even in the old one-slope edge form.
    const int mode = row.FilterMode;
    const int f = FindFilterEntry(dataDef.FilterList, params, mode, true);
    // No filter leaves the column empty; the list's name of "no filter" is for the editors.
    if (mode == FM_NONE || (f >= 0 && dataDef.FilterList[size_t(f)].FiltMode == FM_NONE))
        t[7].clear();
    else if (f >= 0)
        t[7] = dataDef.FilterList[size_t(f)].Name;
    else if (mode >= FM_NONE && mode <= FM_EDGES_OLD)
        t[7] = dataDef.AddCustomFilterEntry(params, mode);
    t[8] = BoneAirText(row.BoneAir);
    t[9] = Num(row.BoneBoost);
    t[10] = Num(row.C1_1);
    t[11] = Num(row.C1_2);
    t[12] = Num(row.C2_1);
    t[13] = Num(row.C2_2);
    return t;
}

TSheetCells DatabaseProgramCells(TDBDataModule& db, TDataDef& dataDef, int progID,
                                 const QString& progName, int dayCount, const QString& caption) {
    TSheetCells cells;
    // The header is written first, so caption and name appear even when the program cannot be
    // read.
    cells[{SHEET_HEADER_ROW, SHEET_CAPTION_COL}] = caption;
    cells[{SHEET_HEADER_ROW, SHEET_NAME_COL}] = progName;
    QString date = QStringLiteral("-");
    bool readable = false;
    std::vector<TSessionRow> sessions;
    try {
        const std::optional<TTherapyRow> program = db.GetTherapy(progID);
        // Dates at or before the zero of the stored day count mean "no date".
        const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
        // The date stays "-" for a missing or invalid creation date and for one at or before the
        // zero.
        if (program && program->CreateDate.isValid() && program->CreateDate > zero)
            date = ShortDate(program->CreateDate.date());
        if (program) {
            sessions = db.ProgramSessions(progID);
            readable = true;
        }
    } catch (const TDbError&) {
        readable = false;
    }
    cells[{SHEET_HEADER_ROW, SHEET_DATE_COL}] = date;
    // A missing program or a database error puts the no-data text at (6, 4), which is day 1,
    // session 1, column 4.
    if (!readable) {
        cells[{SheetSessionRow(1, 1), 4}] = SourceStr(S::SheetNoData);
        return cells;
    }
    for (const TSessionRow& slot : sessions) {
        // Rows outside days 1 to dayCount or sessions 1 to MAX_DAY_SESSIONS are dropped. Day 2,
        // session 3 lands in row 4*2 + 3 + 1 = 12.
        if (slot.DayNr < 1 || slot.DayNr > dayCount) continue;
        if (slot.SessionNr < 1 || slot.SessionNr > MAX_DAY_SESSIONS) continue;
        PutRow(cells, SheetSessionRow(slot.DayNr, slot.SessionNr),
               SessionSheetTexts(slot, dataDef));
    }
    return cells;
}

QString DevicePlayTimeText(const std::array<uint8_t, 4>& stamps, bool* second) {
    if (second) *second = false;
    if (stamps[0] == 255 && stamps[1] == 255 && stamps[2] == 255 && stamps[3] == 255)
        return QStringLiteral("0");
    // Only the first stamp was taken.
    if (stamps[2] == 255) return PlayTime(stamps[0], stamps[1]);
    if (second) *second = true;
    const int t1 = stamps[0] * 60 + stamps[1];
    const int t2 = stamps[2] * 60 + stamps[3];
    // The later stamp by total seconds wins, and a tie keeps the first. For example, {3, 10, 2,
    // 50} gives t1 = 190 and t2 = 170, so the result is "00:3:10" with second set.
    return t2 > t1 ? PlayTime(stamps[2], stamps[3]) : PlayTime(stamps[0], stamps[1]);
}

QString DeviceDateText(uint16_t word) {
    // The device's unset date: a program that never got one reads 30 December 2027.
    constexpr uint16_t kUnset = uint16_t((27 << 9) | (12 << 5) | 30);
    if (word == 0 || word == kUnset) return QStringLiteral("-");
    // A zero day or a month above 12 makes an invalid QDate, which gives "-".
    const QDate date(2000 + (word >> 9), (word >> 5) & 0x0F, word & 0x1F);
    return date.isValid() ? ShortDate(date) : QStringLiteral("-");
}

TSheetCells DeviceProgramCells(const TSheetDeviceProgram& program) {
    TSheetCells cells;
    // Device programs put the owner text where database programs put the caption.
    cells[{SHEET_HEADER_ROW, SHEET_CAPTION_COL}] = program.Owner;
    cells[{SHEET_HEADER_ROW, SHEET_NAME_COL}] = program.Name;
    cells[{SHEET_HEADER_ROW, SHEET_DATE_COL}] = DeviceDateText(program.DateWord);
    for (const TSheetDeviceSession& s : program.Sessions) {
        // Days have only a lower bound here; sessions must be 1 to 4.
        if (s.Day < 1 || s.Session < 1 || s.Session > 4) continue;
        const int row = SheetSessionRow(s.Day, s.Session);
        PutRow(cells, row, s.Texts);
        bool second = false;
        cells[{row, SHEET_PLAYTIME_COL}] = DevicePlayTimeText(s.Stamps, &second);
        if (second) cells[{row, SHEET_SECOND_STAMP_COL}] = QStringLiteral("*");
    }
    return cells;
}

QString SheetTemplatePath(const TFolders& folders) {
    return folders.InProgramDir(QString::fromLatin1(kSheetTemplateName));
}

QString SheetTemplateMissingText(const QString& templatePath) {
    QFileInfo info(templatePath);
    // lstat, not stat: a FIFO or a dangling link is there, and refused as a template later.
    if (info.exists() || info.isSymLink()) return {};
    const QString name = info.fileName();
    const QString old = info.dir().filePath(QString::fromLatin1(kSheetOldTemplateName));
    // When only the old .xls file sits beside it, the message says so; it is a plain
    // missing-template message otherwise.
    if (QFileInfo(old).isFile())
        return StrF(S::SheetTemplateOldFormat,
                    {name, QString::fromLatin1(kSheetOldTemplateName), name});
    return StrF(S::SheetTemplateMissing, {name});
}

TSheetWriteResult WriteProgramSheet(const QString& templatePath, const TSheetCells& cells,
                                    const QString& outPath, QString* error) {
    const QString missing = SheetTemplateMissingText(templatePath);
    if (!missing.isEmpty()) {
        if (error) *error = missing;
        return TSheetWriteResult::TemplateMissing;
    }
    const auto unusable = [&](const QString& reason) {
        if (error) *error = StrF(S::SheetTemplateUnusable, {templatePath, reason});
        return TSheetWriteResult::TemplateInvalid;
    };
    const TFileContent in = ReadRegularFile(templatePath, kSheetTemplateMaxBytes);
    // The file can vanish between the first check and this read, and that case still reports a
    // missing template.
    if (in.Check == TFileCheck::Missing) {
        if (error) *error = StrF(S::SheetTemplateMissing, {QFileInfo(templatePath).fileName()});
        return TSheetWriteResult::TemplateMissing;
    }
    // Any other check failure, such as a non-regular file or a file over kSheetTemplateMaxBytes,
    // is reported as an unusable template with the check's text.
    if (!in.Ok()) return unusable(FileCheckText(in.Check, templatePath, kSheetTemplateMaxBytes));
    QByteArray filled;
    QString reason;
    if (!FillWorkbook(in.Data, cells, filled, &reason)) return unusable(reason);
    QSaveFile out(outPath);
    // QSaveFile writes to a temporary file and replaces outPath only on commit. A short write
    // skips the commit, so the old output is kept.
    if (!out.open(QIODevice::WriteOnly) || out.write(filled) != filled.size() || !out.commit()) {
        if (error) *error = out.errorString();
        return TSheetWriteResult::Failed;
    }
    return TSheetWriteResult::Written;
}

}  // namespace velquin
