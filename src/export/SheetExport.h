#pragma once
// A program written into a copy of the spreadsheet template, day by day and session by
// session: header cells (owner or caption, program name, date), one row per session, and for a
// program read from the device its playing time. Widget-free; the Programs page and
// velquin-cli choose the program and hand the filled file on.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "SheetWorkbook.h"

namespace velquin {

class TDBDataModule;
class TDataDef;
struct TSessionRow;
struct TFolders;

/// File name of the template in the program folder.
inline constexpr const char* kSheetTemplateName = "export_settings.xlsx";
/// The name the template had as an Excel 97 file; such a file cannot be filled.
inline constexpr const char* kSheetOldTemplateName = "export_settings.xls";
/// Largest template file read (a template is some hundred kilobytes).
inline constexpr qint64 kSheetTemplateMaxBytes = qint64(32) << 20;

/// Header cells and the first column a session row fills.
inline constexpr int SHEET_HEADER_ROW = 2;
inline constexpr int SHEET_CAPTION_COL = 1;
inline constexpr int SHEET_NAME_COL = 7;
inline constexpr int SHEET_DATE_COL = 11;
inline constexpr int SHEET_FIRST_VALUE_COL = 3;
inline constexpr int SHEET_PLAYTIME_COL = 17;
inline constexpr int SHEET_SECOND_STAMP_COL = 18;

/// Row of session `session` (1-4) of day `day` (from 1): day 1 session 1 is row 6.
constexpr int SheetSessionRow(int day, int session) {
    return 4 * day + session + 1;
}

/// Texts of columns 3 to 16 of a session row: duration, source, balance, preset (" *" when its
/// values differ from the preset's defaults), microphone, delay, presession, filter, air/bone,
/// bone boost and the four channel gains.
using TSheetSessionTexts = std::array<QString, 14>;

/// The texts of a stored session. The filter is taken as stored (no conversion of the old
/// edge form); one that is not in the filter list yet is added to it.
TSheetSessionTexts SessionSheetTexts(const TSessionRow& row, TDataDef& dataDef);

/// The cells of a database program: `caption` in (2,1), `progName` in (2,7), its creation date
/// in (2,11), and the sessions of days 1 to `dayCount`. A program that cannot be read leaves
/// "Error: No Data found!" in (6,4).
TSheetCells DatabaseProgramCells(TDBDataModule& db, TDataDef& dataDef, int progID,
                                 const QString& progName, int dayCount, const QString& caption);

/// One session of a program read from the device.
struct TSheetDeviceSession {
    int Day = 1;
    int Session = 1;
    TSheetSessionTexts Texts;
    /// The two time stamps the device fills in while playing: minute and second of the first,
    /// minute and second of the second; 255 where none was taken.
    std::array<uint8_t, 4> Stamps{255, 255, 255, 255};
};

/// A program as the device holds it: owner text, name, date word and the sessions in use.
struct TSheetDeviceProgram {
    QString Owner;
    QString Name;
    uint16_t DateWord = 0;
    std::vector<TSheetDeviceSession> Sessions;
};

TSheetCells DeviceProgramCells(const TSheetDeviceProgram& program);

/// Column 17 of a device session: "0" when no stamp was taken, else the later-reaching of the
/// two stamps as "00:m:ss"; `second` tells whether a second stamp exists (column 18 "*").
QString DevicePlayTimeText(const std::array<uint8_t, 4>& stamps, bool* second = nullptr);
/// The device's date word (day bits 0-4, month bits 5-8, year - 2000 bits 9-15) as a short
/// date; "-" for 0, for the unset date 30 December 2027 and for a date that does not exist.
QString DeviceDateText(uint16_t word);

/// Path of the template in the program folder.
QString SheetTemplatePath(const TFolders& folders);

/// The message for a missing template `templatePath`, empty when it is there. When only the
/// Excel 97 file is beside it, the message says how to turn that into the template.
QString SheetTemplateMissingText(const QString& templatePath);

enum class TSheetWriteResult {
    Written,
    TemplateMissing,  ///< `error` is the message for the user
    TemplateInvalid,  ///< not a regular file of sane size, or no workbook; `error` says which
    Failed,           ///< the output could not be written
};

/// Fills a copy of `templatePath` with `cells` and writes it to `outPath` (replaced only
/// once written whole). On failure `error` holds the reason; nothing is written then.
TSheetWriteResult WriteProgramSheet(const QString& templatePath, const TSheetCells& cells,
                                    const QString& outPath, QString* error = nullptr);

}  // namespace velquin
