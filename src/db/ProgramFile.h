#pragma once
// The program data file ("*.dat"): one template with the parameters of every session of up to
// 20 days, handed from one practice to another. The file is a fixed image of 132787 bytes,
// packed and little-endian, tagged with the access level needed to import it and protected by
// an 8-bit checksum. Texts are UTF-16 fields of 256 units: the text, a terminating zero and
// zeros to the end of the field.
//
// The page's export/import handler calls, in this order:
//
//   Export (a program of one of the template lists is selected):
//     const TProgramExportCheck check = db.CheckProgramExport(programID);
//     if (!check.Allowed) { boxes.Error(check.Refusal); return; }
//     // save dialog preset with check.Program->Name, then the export level dialog
//     db.WriteProgramFile(fileName, programID, version.Major, version.Minor, selectedLevel);
//
//   Import (nothing selected; a file was picked in the open dialog):
//     const TProgramImportResult r = db.ReadProgramFile(fileName, session.CurrentAccessLevel);
//     if (r.Outcome == TProgramImport::Imported) refill the list r.List (SR, CUSTOM or ER)
//
// Every box of both directions (the overwrite question, the refusals, a file that cannot be
// written or read) is shown by these operations through the module's message-box facade; the
// page only shows its dialogs, the busy cursor, and refills the list.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "DBData.h"
#include "User_u.h"

namespace velquin {

/// Size of every program data file, in bytes.
inline constexpr int PROGRAM_FILE_SIZE = 132787;
/// A longer file is read only up to its first PROGRAM_FILE_SIZE bytes; one beyond this size
/// is no program data file that was merely padded and is refused unread.
inline constexpr qint64 PROGRAM_FILE_READ_LIMIT = 16 * 1024 * 1024;
/// Units of a text field, the terminating zero included: a text holds at most 255 units.
inline constexpr int PROGRAM_FILE_TEXT_UNITS = 256;
inline constexpr int PROGRAM_FILE_SLOTS = MAX_PROGRAM_DAYS * MAX_DAY_SESSIONS;

/// One session slot of the file. An all-zero slot (the default) stands for a slot the program
/// has no session for; null values of the database travel as 0, false or empty text.
struct TProgramFileSlot {
    int Duration = 0;
    QString Sourcepath;
    QString Language;
    int C1_1 = 0, C1_2 = 0, C2_1 = 0, C2_2 = 0;
    int Delay = 0;
    int Presession = 0;
    bool Filtering = false;
    int HPSlope = 0;
    int HPFilter = 0;
    int Start_f = 0;
    int Stop_f = 0;
    bool ReverseSweep = false;
    int MicOpen_ID = 0;
    int BoneBoost = 0;
    int Balance = 0;
    int Trigger_ID = 0;
    int StartVol = 0;
    int Predef_Filter = 0;
    int FilterMode = 0;
    int MicTrigger_ID = 0;
    bool MicFlag = false;
    int HSOffset = 0;
    bool Peak = false;
    bool RepeatFlag = false;
    int MicTime_ID = 0;
    QString SessName;
    int Gating = 0;
    int TrackDur = 0;
    int BoneAir = 0;

    bool operator==(const TProgramFileSlot&) const = default;
};

/// Everything a program data file holds, decoded.
struct TProgramFileImage {
    int32_t Major = 0;  ///< version of the program that wrote the file
    int32_t Minor = 0;
    TAccessLevel LevelTag = 0;  ///< the level needed to import the file

    QString Name;
    int DayCount = 0;         ///< 0..20
    double CreateDate = 0.0;  ///< days since 30 December 1899, time as the fraction; 0 = none
    QString Comment;
    bool Template = false;
    int Status = 0;
    QString AliasTherapyName;
    int SourceID = 0;
    bool AutoPlay = false;
    bool AllowReplay = false;
    bool Customized = false;
    int CustomType = 0;

    /// Slot of day d (1..20) and session s (1..4) at index (d-1)*4 + (s-1).
    std::array<TProgramFileSlot, PROGRAM_FILE_SLOTS> Slots{};

    TProgramFileSlot& Slot(int day, int session) { return Slots[SlotIndex(day, session)]; }
    const TProgramFileSlot& Slot(int day, int session) const {
        return Slots[SlotIndex(day, session)];
    }
    static size_t SlotIndex(int day, int session) {
        return static_cast<size_t>((day - 1) * MAX_DAY_SESSIONS + (session - 1));
    }
};

/// The 132787 bytes of a file, checksum included. A text longer than 255 UTF-16 units is cut
/// to 255 (254 when the cut would split a surrogate pair), so it never runs into the next
/// field; DayCount is stored within 0..20 and the slots beyond it stay zero.
QByteArray EncodeProgramFile(const TProgramFileImage& image);

/// Why bytes are not a program data file.
enum class TProgramFileFault {
    None,
    Size,      ///< not exactly 132787 bytes
    Checksum,  ///< the checksum does not match: the file was changed or damaged
    Layout,    ///< checksum right, but no file of ours: a text without its terminating zero
               ///< or with data after it, DayCount outside 0..20, a flag other than 0 or 1,
               ///< non-zero reserved bytes or slots beyond DayCount, an unknown level tag, or
               ///< a date that is no date
};

struct TProgramFileDecoded {
    TProgramFileFault Fault = TProgramFileFault::None;
    std::optional<TProgramFileImage> Image;  ///< set exactly when Fault is None
};

/// Checks and decodes file bytes; never reads outside them.
TProgramFileDecoded DecodeProgramFile(const QByteArray& bytes);

/// The one's complement of the 8-bit sum of all bytes, byte 12 (the checksum's own place)
/// taken as 0. A file is intact when its byte 12 holds this value.
uint8_t ProgramFileChecksum(const QByteArray& bytes);

/// A date-time as days since 30 December 1899 with the time as the fraction of a day (before
/// that day the fraction counts away from zero: -1.25 is 29 December 1899, 06:00). An invalid
/// date-time gives 0.
double DateTimeToFileDays(const QDateTime& value);
/// The reverse, to the millisecond; 0, values that are no number and dates outside the years
/// 1..9999 give an invalid date-time.
QDateTime FileDaysToDateTime(double days);

/// The name a program data file is written under: `fileName` with ".dat" added unless it ends
/// so already. A program name ending in a full stop ("Anna R.") is no extension: the file
/// dialogs list a program data file by its ".dat".
QString ProgramFileName(const QString& fileName);

/// The template list a program of this kind is shown in: SR when not customized, ER for
/// CustomType 1, CUSTOM otherwise.
TProgramKind TemplateListOf(bool Customized, int CustomType);

// ---------------------------------------------------------------- for the page's handler

/// Whether a program may be exported (TDBDataModule::CheckProgramExport).
struct TProgramExportCheck {
    /// True only for a CUSTOM template.
    bool Allowed = false;
    /// When not allowed: the text for an error box (OK button): "Export of SR programs is not
    /// allowed!", "Export of ER programs is not allowed!", or our own text for a client
    /// program or an ID that names no program.
    QString Refusal;
    /// The program's row when it exists (its Name presets the save dialog's file name).
    std::optional<TTherapyRow> Program;
};

/// How an import ended (TDBDataModule::ReadProgramFile).
enum class TProgramImport {
    Imported,      ///< a new program was added: ProgramID, List
    FileMissing,   ///< there is no such file; nothing was shown
    Unreadable,    ///< the file could not be opened or read; the reason was shown (error box)
    NotDataFile,   ///< not 132787 bytes long; shown (information box)
    Corrupt,       ///< "Could not import program, data corrupt!" was shown (information box)
    LevelRefused,  ///< "Importing this program is not allowed for <level>!" was shown
    KindRefused,   ///< "Importing SR programs is not allowed!" or the ER text was shown
    NotImported,   ///< at Administrator level: nothing imported, nothing shown
};

struct TProgramImportResult {
    TProgramImport Outcome = TProgramImport::FileMissing;
    /// The kind of the imported program as stored (false/0 when nothing was imported).
    bool Customized = false;
    int CustomType = 0;
    /// ID of the new program; -1 when nothing was imported.
    int ProgramID = -1;
    /// The list to refill: SR, CUSTOM or ER (meaningful when Imported).
    TProgramKind List = TProgramKind::SR;
    /// The text that was shown; empty when none.
    QString Message;
};

}  // namespace velquin
