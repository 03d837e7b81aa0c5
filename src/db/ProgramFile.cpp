#include "ProgramFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "MessageBox.h"
#include "SafeFile.h"
#include "Sqlite.h"
#include "Strings.h"

namespace velquin {

namespace {

// Header: major, minor, level tag, checksum, then zeros up to the program block.
constexpr int kMajorAt = 0;
constexpr int kMinorAt = 4;
constexpr int kLevelAt = 8;
constexpr int kChecksumAt = 12;
constexpr int kReservedAt = 13;
constexpr int kProgramAt = 263;
constexpr int kDayCountAt = 775;
constexpr int kProgramEnd = 1827;
constexpr int kSlotSize = 1637;
constexpr int kTextBytes = PROGRAM_FILE_TEXT_UNITS * 2;
static_assert(kProgramEnd + PROGRAM_FILE_SLOTS * kSlotSize == PROGRAM_FILE_SIZE);

// Delphi's date range: 1 January 0001 to 31 December 9999.
constexpr double kFirstDay = -693593.0;
constexpr double kLastDay = 2958466.0;
constexpr qint64 kDayMs = 86400000;

const QDate& Epoch() {
    static const QDate epoch(1899, 12, 30);
    return epoch;
}

/// Writes fields one after another into a zeroed image.
class TWriter {
public:
    TWriter(QByteArray& bytes, int at) : FData(reinterpret_cast<uchar*>(bytes.data())), FAt(at) {}
    void Int(int32_t v) {
        qToLittleEndian<int32_t>(v, FData + FAt);
        FAt += 4;
    }
    void UInt(uint32_t v) {
        qToLittleEndian<uint32_t>(v, FData + FAt);
        FAt += 4;
    }
    void Flag(bool v) { FData[FAt++] = v ? 1 : 0; }
    void Double(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        qToLittleEndian<uint64_t>(bits, FData + FAt);
        FAt += 8;
    }
    void Text(const QString& text) {
        // The field keeps room for its terminating zero; a longer text is cut, and never in
        // the middle of a surrogate pair. A zero inside the text ends the field, as a reader
        // takes everything after the zero for damage.
        const qsizetype zero = text.indexOf(QChar(0));
        qsizetype units =
            std::min<qsizetype>(zero < 0 ? text.size() : zero, PROGRAM_FILE_TEXT_UNITS - 1);
        if (units < text.size() && units > 0 && text.at(units - 1).isHighSurrogate()) --units;
        for (qsizetype i = 0; i < units; ++i)
            qToLittleEndian<uint16_t>(text.at(i).unicode(), FData + FAt + 2 * i);
        FAt += kTextBytes;
    }
    int At() const { return FAt; }

private:
    uchar* FData;
    int FAt;
};

/// Reads fields one after another; remembers whether every field was well formed.
class TReader {
public:
    TReader(const QByteArray& bytes, int at)
        : FData(reinterpret_cast<const uchar*>(bytes.constData())), FAt(at) {}
    void Int(int& v) {
        v = qFromLittleEndian<int32_t>(FData + FAt);
        FAt += 4;
    }
    void UInt(uint32_t& v) {
        v = qFromLittleEndian<uint32_t>(FData + FAt);
        FAt += 4;
    }
    void Flag(bool& v) {
        const uchar b = FData[FAt++];
        FOk = FOk && b <= 1;
        v = b == 1;
    }
    void Double(double& v) {
        const uint64_t bits = qFromLittleEndian<uint64_t>(FData + FAt);
        std::memcpy(&v, &bits, sizeof v);
        FAt += 8;
    }
    void Text(QString& text) {
        // The text ends at its zero unit and the rest of the field is zero.
        text.clear();
        int end = -1;
        for (int i = 0; i < PROGRAM_FILE_TEXT_UNITS; ++i) {
            const uint16_t unit = qFromLittleEndian<uint16_t>(FData + FAt + 2 * i);
            if (end < 0) {
                if (unit == 0)
                    end = i;
                else
                    text += QChar(unit);
            } else if (unit != 0) {
                FOk = false;
            }
        }
        FOk = FOk && end >= 0;
        FAt += kTextBytes;
    }
    bool Ok() const { return FOk; }
    int At() const { return FAt; }

private:
    const uchar* FData;
    int FAt;
    bool FOk = true;
};

// The one field list of the file, in file order, for writing and reading alike.
template <typename IO, typename Image>
void ProgramFields(IO& io, Image& p) {
    io.Text(p.Name);
    io.Int(p.DayCount);
    io.Double(p.CreateDate);
    io.Text(p.Comment);
    io.Flag(p.Template);
    io.Int(p.Status);
    io.Text(p.AliasTherapyName);
    io.Int(p.SourceID);
    io.Flag(p.AutoPlay);
    io.Flag(p.AllowReplay);
    io.Flag(p.Customized);
    io.Int(p.CustomType);
}

template <typename IO, typename Slot>
void SlotFields(IO& io, Slot& s) {
    io.Int(s.Duration);
    io.Text(s.Sourcepath);
    io.Text(s.Language);
    io.Int(s.C1_1);
    io.Int(s.C1_2);
    io.Int(s.C2_1);
    io.Int(s.C2_2);
    io.Int(s.Delay);
    io.Int(s.Presession);
    io.Flag(s.Filtering);
    io.Int(s.HPSlope);
    io.Int(s.HPFilter);
    io.Int(s.Start_f);
    io.Int(s.Stop_f);
    io.Flag(s.ReverseSweep);
    io.Int(s.MicOpen_ID);
    io.Int(s.BoneBoost);
    io.Int(s.Balance);
    io.Int(s.Trigger_ID);
    io.Int(s.StartVol);
    io.Int(s.Predef_Filter);
    io.Int(s.FilterMode);
    io.Int(s.MicTrigger_ID);
    io.Flag(s.MicFlag);
    io.Int(s.HSOffset);
    io.Flag(s.Peak);
    io.Flag(s.RepeatFlag);
    io.Int(s.MicTime_ID);
    io.Text(s.SessName);
    io.Int(s.Gating);
    io.Int(s.TrackDur);
    io.Int(s.BoneAir);
}

int SlotOffset(size_t index) {
    return kProgramEnd + static_cast<int>(index) * kSlotSize;
}

bool AllZero(const QByteArray& bytes, int from, int to) {
    for (int i = from; i < to; ++i)
        if (bytes.at(i) != 0) return false;
    return true;
}

bool KnownLevelTag(TAccessLevel tag) {
    for (TAccessLevel code : {LEVEL_0, LEVEL_1, LEVEL_2, LEVEL_3, LEVEL_4, LEVEL_ADMIN})
        if (tag == code) return true;
    return false;
}

}  // namespace

// ================================================================ the image

uint8_t ProgramFileChecksum(const QByteArray& bytes) {
    // Eight bytes at a time in 16-bit lanes, folded before a lane can overflow: every export
    // and import sums the whole image.
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const size_t n = static_cast<size_t>(bytes.size());
    const size_t words = n & ~size_t{7};
    constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
    uint64_t sum = 0;
    size_t i = 0;
    while (i < words) {
        uint64_t lanes = 0;
        for (const size_t end = std::min(words, i + 8 * 128); i < end; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, sizeof w);
            lanes += (w & kLanes) + ((w >> 8) & kLanes);
        }
        sum +=
            (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    }
    for (; i < n; ++i) sum += p[i];
    if (n > kChecksumAt) sum -= p[kChecksumAt];
    return static_cast<uint8_t>(~sum & 0xFFu);
}

QByteArray EncodeProgramFile(const TProgramFileImage& image) {
    QByteArray bytes(PROGRAM_FILE_SIZE, '\0');
    TWriter header(bytes, kMajorAt);
    header.Int(image.Major);
    header.Int(image.Minor);
    header.UInt(image.LevelTag);

    TWriter block(bytes, kProgramAt);
    ProgramFields(block, image);
    Q_ASSERT(block.At() == kProgramEnd);
    // At most 20 days have slots.
    const int days = std::clamp(image.DayCount, 0, MAX_PROGRAM_DAYS);
    qToLittleEndian<int32_t>(days, bytes.data() + kDayCountAt);

    for (int d = 1; d <= days; ++d)
        for (int s = 1; s <= MAX_DAY_SESSIONS; ++s) {
            const size_t index = TProgramFileImage::SlotIndex(d, s);
            TWriter slot(bytes, SlotOffset(index));
            SlotFields(slot, image.Slots[index]);
            Q_ASSERT(slot.At() == SlotOffset(index) + kSlotSize);
        }
    bytes[kChecksumAt] = static_cast<char>(ProgramFileChecksum(bytes));
    return bytes;
}

TProgramFileDecoded DecodeProgramFile(const QByteArray& bytes) {
    TProgramFileDecoded out;
    if (bytes.size() != PROGRAM_FILE_SIZE) {
        out.Fault = TProgramFileFault::Size;
        return out;
    }
    if (static_cast<uint8_t>(bytes.at(kChecksumAt)) != ProgramFileChecksum(bytes)) {
        out.Fault = TProgramFileFault::Checksum;
        return out;
    }
    TProgramFileImage image;
    TReader header(bytes, kMajorAt);
    header.Int(image.Major);
    header.Int(image.Minor);
    header.UInt(image.LevelTag);
    TReader block(bytes, kProgramAt);
    ProgramFields(block, image);

    const bool dateOk = std::isfinite(image.CreateDate) && image.CreateDate >= kFirstDay &&
                        image.CreateDate < kLastDay;
    bool ok = block.Ok() && dateOk && KnownLevelTag(image.LevelTag) &&
              AllZero(bytes, kReservedAt, kProgramAt) && image.DayCount >= 0 &&
              image.DayCount <= MAX_PROGRAM_DAYS;
    // Only the program's days carry sessions; anything beyond them is no file of ours.
    const int usedEnd = ok ? SlotOffset(TProgramFileImage::SlotIndex(image.DayCount + 1, 1)) : 0;
    ok = ok && AllZero(bytes, usedEnd, PROGRAM_FILE_SIZE);
    for (int d = 1; ok && d <= image.DayCount; ++d)
        for (int s = 1; ok && s <= MAX_DAY_SESSIONS; ++s) {
            const size_t index = TProgramFileImage::SlotIndex(d, s);
            TReader slot(bytes, SlotOffset(index));
            SlotFields(slot, image.Slots[index]);
            ok = slot.Ok();
        }
    if (!ok) {
        out.Fault = TProgramFileFault::Layout;
        return out;
    }
    out.Image = std::move(image);
    return out;
}

double DateTimeToFileDays(const QDateTime& value) {
    if (!value.isValid()) return 0.0;
    const qint64 days = Epoch().daysTo(value.date());
    const double fraction =
        static_cast<double>(value.time().msecsSinceStartOfDay()) / static_cast<double>(kDayMs);
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

QDateTime FileDaysToDateTime(double days) {
    if (!std::isfinite(days) || days == 0.0 || days < kFirstDay || days >= kLastDay) return {};
    double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * static_cast<double>(kDayMs));
    if (ms >= kDayMs) {  // rounded up to midnight: the next day
        ms -= kDayMs;
        whole += 1.0;
    }
    // The stored form is the wall-clock time as written; no time zone may shift it.
    return QDateTime(Epoch().addDays(static_cast<qint64>(whole)),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

TProgramKind TemplateListOf(bool Customized, int CustomType) {
    if (!Customized) return TProgramKind::SR;
    return CustomType == 1 ? TProgramKind::ER : TProgramKind::CUSTOM;
}

// ================================================================ storage

namespace {

void RequireOpen(const TDBDataModule& db) {
    if (!db.Connected()) throw TDbError(Str(S::NoDatabase).toStdString());
}

// Null database values travel as 0, false or empty text (SQLite reads a null number as 0).
int IntOrZero(const TStatement& q, int column) {
    return static_cast<int>(q.Int(column));
}

constexpr const char* kSlotColumns =
    "TherapyDays.Day_Nr,TherapyDays.Session_Nr,Session.Duration,Session.Sourcepath,"
    "Session.Language,Session.C1_1,Session.C1_2,Session.C2_1,Session.C2_2,Session.Delay,"
    "Session.Presession,Session.Filtering,Session.HPSlope,Session.HPFilter,Session.Start_f,"
    "Session.Stop_f,Session.ReverseSweep,Session.MicOpen_ID,Session.BoneBoost,Session.Balance,"
    "Session.Trigger_ID,Session.StartVol,Session.Predef_Filter,Session.FilterMode,"
    "Session.MicTrigger_ID,Session.MicFlag,Session.HSOffset,Session.Peak,Session.RepeatFlag,"
    "Session.MicTime_ID,Session.SessName,Session.Gating,Session.TrackDur,Session.BoneAir";

// The program row's columns in the file's field order.
constexpr const char* kProgramColumns =
    "Name,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,AutoPlay,"
    "AllowReplay,Customized,CustomType";

/// Reads the columns of a row one after another, in the file's field order.
class TRowReader {
public:
    TRowReader(const TStatement& q, int firstColumn) : FQ(q), FCol(firstColumn) {}
    void Int(int& v) { v = IntOrZero(FQ, FCol++); }
    void Flag(bool& v) { v = FQ.Bool(FCol++); }
    void Text(QString& v) { v = FQ.Text(FCol++); }
    void Double(double& v) { v = DateTimeToFileDays(FQ.DateTime(FCol++)); }

private:
    const TStatement& FQ;
    int FCol;
};

/// The program and its sessions as the file carries them; nullopt when there is no program.
std::optional<TProgramFileImage> ReadImage(TDbConnection& db, int ProgramID) {
    TProgramFileImage image;
    {
        auto q = db.Prepare(QStringLiteral("SELECT %1 FROM Therapy WHERE (ID = ?1);")
                                .arg(QLatin1String(kProgramColumns)));
        q.Bind(1, ProgramID);
        if (!q.Step()) return std::nullopt;
        TRowReader row(q, 0);
        ProgramFields(row, image);
        image.DayCount = std::clamp(image.DayCount, 0, MAX_PROGRAM_DAYS);
    }
    // One read of the program's slots in place of one per slot. Should a slot occur twice,
    // the first row stored for it is the one taken, as a lookup of that slot would find it.
    auto q = db.Prepare(QStringLiteral("SELECT %1 FROM TherapyDays JOIN Session ON (Session.ID = "
                                       "Session_ID) WHERE (Therapy_ID = ?1) AND (Day_Nr BETWEEN 1 "
                                       "AND ?2) AND (Session_Nr BETWEEN 1 AND ?3) ORDER BY "
                                       "TherapyDays.Day_Nr, TherapyDays.Session_Nr, "
                                       "TherapyDays.ID;")
                            .arg(QLatin1String(kSlotColumns)));
    q.Bind(1, ProgramID).Bind(2, image.DayCount).Bind(3, MAX_DAY_SESSIONS);
    std::array<bool, PROGRAM_FILE_SLOTS> filled{};
    while (q.Step()) {
        const size_t index =
            TProgramFileImage::SlotIndex(static_cast<int>(q.Int(0)), static_cast<int>(q.Int(1)));
        if (filled[index]) continue;
        filled[index] = true;
        TRowReader row(q, 2);  // after day and session number
        SlotFields(row, image.Slots[index]);
    }
    return image;
}

constexpr const char* kInsertSession =
    "INSERT INTO Session (Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,"
    "Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_"
    "ID,StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_"
    "ID,SessName,Gating,TrackDur,BoneAir) VALUES "
    "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23,?24,?25,"
    "?26,?27,?28,?29,?30,?31,?32)";

void BindSession(TStatement& q, const TProgramFileSlot& s) {
    q.Bind(1, s.Duration).Bind(2, s.Sourcepath).Bind(3, s.Language).Bind(4, s.C1_1);
    q.Bind(5, s.C1_2).Bind(6, s.C2_1).Bind(7, s.C2_2).Bind(8, s.Delay).Bind(9, s.Presession);
    q.Bind(10, s.Filtering).Bind(11, s.HPSlope).Bind(12, s.HPFilter).Bind(13, s.Start_f);
    q.Bind(14, s.Stop_f).Bind(15, s.ReverseSweep).Bind(16, s.MicOpen_ID).Bind(17, s.BoneBoost);
    q.Bind(18, s.Balance).Bind(19, s.Trigger_ID).Bind(20, s.StartVol).Bind(21, s.Predef_Filter);
    q.Bind(22, s.MicTrigger_ID).Bind(23, s.FilterMode).Bind(24, s.MicFlag).Bind(25, s.HSOffset);
    q.Bind(26, s.Peak).Bind(27, s.RepeatFlag).Bind(28, s.MicTime_ID).Bind(29, s.SessName);
    q.Bind(30, s.Gating).Bind(31, s.TrackDur).Bind(32, s.BoneAir);
}

// Written beside the target and renamed over it: a failed write leaves an existing file as it
// was instead of a cut one. Not forced to the disk: the file is a copy for handing on, and the
// practice's data stays in its database.
bool WriteWhole(const QString& fileName, const QByteArray& bytes, QString& reason) {
    const QFileInfo target(fileName);
    QFile tmp;
    for (int attempt = 0; attempt < 8 && !tmp.isOpen(); ++attempt) {
        tmp.setFileName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                      QLatin1Char('0')));
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !tmp.exists()) break;
    }
    if (!tmp.isOpen()) {
        reason = tmp.errorString();
        return false;
    }
    bool ok = tmp.write(bytes) == bytes.size() && tmp.flush();
    if (!ok) reason = tmp.errorString();
    tmp.close();
    if (ok && std::rename(QFile::encodeName(tmp.fileName()).constData(),
                          QFile::encodeName(fileName).constData()) != 0) {
        reason = qt_error_string(errno);
        ok = false;
    }
    if (!ok) tmp.remove();
    return ok;
}

enum class TKindRule { Import, RefuseLevel, RefuseSR, RefuseER, Skip };

// What a user of `level` may import: CUSTOM from Level 1, ER from Level 2, SR never; the
// Administrator imports nothing.
TKindRule KindRule(TAccessLevel level, bool customized, int customType) {
    if (level >= LEVEL_ADMIN) return TKindRule::Skip;
    // Level 0 cannot reach the page; should it ask anyway, it is told it may not.
    if (level < LEVEL_1) return TKindRule::RefuseLevel;
    if (!customized) return TKindRule::RefuseSR;
    if (customType == 1 && level < LEVEL_2) return TKindRule::RefuseER;
    return TKindRule::Import;
}

}  // namespace

TProgramExportCheck TDBDataModule::CheckProgramExport(int ProgramID) {
    TProgramExportCheck check;
    check.Program = GetTherapy(ProgramID);
    if (!check.Program) {
        check.Refusal = StrF(S::ProgFileNoProgram, {ProgramID});
        return check;
    }
    switch (ProgramKind(*check.Program)) {
        case TProgramKind::CUSTOM:
            check.Allowed = true;
            break;
        case TProgramKind::SR:
            check.Refusal = Str(S::ProgFileExportSRNotAllowed);
            break;
        case TProgramKind::ER:
            check.Refusal = Str(S::ProgFileExportERNotAllowed);
            break;
        case TProgramKind::Client:
            // A client program's file would be refused as an SR program by every import.
            check.Refusal = Str(S::ProgFileExportOnlyCustom);
            break;
    }
    return check;
}

QString ProgramFileName(const QString& fileName) {
    if (fileName.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive)) return fileName;
    return fileName + QStringLiteral(".dat");
}

bool TDBDataModule::WriteProgramFile(const QString& FileName, int ProgramID, int Major, int Minor,
                                     TAccessLevel LevelTag) {
    RequireOpen(*this);
    std::optional<TProgramFileImage> image = ReadImage(*FDb, ProgramID);
    if (!image) return false;
    image->Major = Major;
    image->Minor = Minor;
    image->LevelTag = LevelTag;
    if (QFileInfo::exists(FileName) && !FBoxes.ConfirmYesNo(Str(S::ProgFileOverwrite)))
        return false;
    const QByteArray bytes = EncodeProgramFile(*image);
    QString reason;
    if (!WriteWhole(FileName, bytes, reason)) {
        FBoxes.Error(StrF(S::ProgFileWriteError, {FileName, reason}));
        return false;
    }
    return true;
}

TProgramImportResult TDBDataModule::ReadProgramFile(const QString& FileName,
                                                    TAccessLevel CurrentAccessLevel) {
    RequireOpen(*this);
    TProgramImportResult result;
    auto refuse = [&](TProgramImport outcome, const QString& text) {
        result.Outcome = outcome;
        result.Message = text;
        if (outcome == TProgramImport::Unreadable)
            FBoxes.Error(text);
        else
            FBoxes.Information(text);
        return result;
    };

    QFile file;
    switch (const TFileCheck check = OpenRegularFile(file, FileName, PROGRAM_FILE_READ_LIMIT)) {
        case TFileCheck::Ok:
            break;
        case TFileCheck::Missing:
            return result;  // FileMissing: nothing to say
        default:
            return refuse(TProgramImport::Unreadable,
                          FileCheckText(check, FileName, PROGRAM_FILE_READ_LIMIT));
    }
    // Bytes beyond the image are ignored, as a file that a mail program or a copy tool padded
    // still holds the whole program in front.
    const QByteArray bytes = file.read(PROGRAM_FILE_SIZE);
    if (file.error() != QFileDevice::NoError)
        return refuse(TProgramImport::Unreadable,
                      StrF(S::ProgFileReadError, {FileName, file.errorString()}));
    if (bytes.size() != PROGRAM_FILE_SIZE)
        return refuse(TProgramImport::NotDataFile,
                      StrF(S::ProgFileWrongSize, {FileName, static_cast<long long>(bytes.size())}));

    const TProgramFileDecoded decoded = DecodeProgramFile(bytes);
    if (!decoded.Image) return refuse(TProgramImport::Corrupt, Str(S::ProgFileCorrupt));
    const TProgramFileImage& image = *decoded.Image;

    if (CurrentAccessLevel < image.LevelTag)
        return refuse(TProgramImport::LevelRefused,
                      StrF(S::ProgFileLevelNotAllowed, {LevelName(CurrentAccessLevel)}));
    switch (KindRule(CurrentAccessLevel, image.Customized, image.CustomType)) {
        case TKindRule::Skip:
            result.Outcome = TProgramImport::NotImported;
            return result;
        case TKindRule::RefuseLevel:
            return refuse(TProgramImport::LevelRefused,
                          StrF(S::ProgFileLevelNotAllowed, {LevelName(CurrentAccessLevel)}));
        case TKindRule::RefuseSR:
            return refuse(TProgramImport::KindRefused, Str(S::ProgFileImportSRNotAllowed));
        case TKindRule::RefuseER:
            return refuse(TProgramImport::KindRefused, Str(S::ProgFileImportERNotAllowed));
        case TKindRule::Import:
            break;
    }

    // The program arrives as a template of the list its kind names: a CustomType other than
    // 1 is stored as 0 (CUSTOM), as no list shows any other, and a file's Template flag does
    // not make it a program without list either.
    const int customType = image.CustomType == 1 ? 1 : 0;
    const bool stripMic = CurrentAccessLevel < LEVEL_2;
    TTransaction tx(*FDb);
    const int id = CreateNewTherapy(image.Name, image.DayCount, image.Comment, true, image.Status,
                                    image.AliasTherapyName, -1, image.AllowReplay, image.AutoPlay,
                                    FileDaysToDateTime(image.CreateDate), true, customType);
    if (id <= 0) {
        result.Outcome = TProgramImport::NotImported;
        return result;
    }
    auto session = FDb->Prepare(QString::fromLatin1(kInsertSession));
    auto slot = FDb->Prepare(QStringLiteral(
        "INSERT INTO TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) VALUES (?1,?2,?3,?4)"));
    // Every slot of every day becomes a session, an empty one with all values 0.
    for (int d = 1; d <= image.DayCount; ++d)
        for (int s = 1; s <= MAX_DAY_SESSIONS; ++s) {
            TProgramFileSlot values = image.Slot(d, s);
            if (stripMic && values.MicFlag) {
                // Level 1 works without the microphone: the choice "None".
                values.MicFlag = false;
                values.MicTime_ID = 0;
            }
            BindSession(session, values);
            session.Run();
            session.Reset();
            slot.Bind(1, id).Bind(2, d).Bind(3, s).Bind(4, FDb->LastInsertRowId()).Run();
            slot.Reset();
        }
    tx.Commit();

    result.Outcome = TProgramImport::Imported;
    result.ProgramID = id;
    result.Customized = true;
    result.CustomType = customType;
    result.List = TemplateListOf(true, customType);
    return result;
}

}  // namespace velquin
