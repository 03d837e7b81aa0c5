/*
 * Builds, checks and converts the 64-byte messages of the device's table protocol, and reads
 * fields out of the fixed-layout records and frames the link receives. Each request builder lays
 * out a body (a tag header or memory-table entry, then the 0xFF end mark) and hands it to
 * THidMessage::Build, which fills the length byte and then the checksum through MsgChecksum;
 * ToOutputReport adds report ID 0 in front for sending. Program and extension records share one
 * session-offset calculation, and days or sessions out of range read as an all-zero session and
 * are ignored on write. The firmware helpers parse the version and date texts of serial entry 2
 * into TFirmware and order two versions field by field.
 */
#include "HID_Msg.h"

#include <algorithm>

#include "Ansi.h"

namespace velquin {

// Byte 3 is skipped because it holds the checksum itself, so the same sum serves building and
// validating. Example: bytes 4, 3, 0x81, x, 1 with count 5 sum to 0x89, and the result is ~0x89 =
// 0x76.
uint8_t MsgChecksum(const uint8_t* msg, size_t count) {
    // The clamp keeps the loop inside one message even when a caller passes a larger count.
    count = std::min<size_t>(count, kHidMsgSize);
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        if (i != 3) sum = uint8_t(sum + msg[i]);
    return uint8_t(~sum);
}

bool MsgChecksumValid(const uint8_t* msg64) {
    // The mask allows 0-63, but only 0-60 fit after the 4 header bytes, so 61-63 are rejected
    // below.
    const int length = msg64[2] & MSG_LENMASK;
    // A length past the message end cannot have been summed by the sender.
    if (length > kMsgMaxLength) return false;
    // The sender sums the 4 frame bytes plus the L body bytes.
    return msg64[3] == MsgChecksum(msg64, size_t(length) + 4);
}

THidMessage THidMessage::Build(uint8_t cmd, uint8_t subCmd, const uint8_t* body, size_t bodySize,
                               bool lastFrame) {
    THidMessage m;
    // After the cut the size fits the 6-bit length field (60 < 64), so OR-ing in bit 7 cannot
    // disturb it.
    bodySize = std::min<size_t>(bodySize, kMsgMaxLength);
    m.Bytes[0] = cmd;
    m.Bytes[1] = subCmd;
    // Example: a 17-byte body with the last-frame flag gives byte 2 = 0x91.
    m.Bytes[2] = uint8_t(bodySize) | (lastFrame ? MSG_LASTFRAME : 0);
    for (size_t i = 0; i < bodySize; ++i) m.Bytes[4 + i] = body[i];
    // The checksum comes last, after every summed byte is in place; bytes past the body stay zero
    // from the value-initialised array and are not summed.
    m.UpdateChecksum();
    return m;
}

THidMessage THidMessage::Build(uint8_t cmd, uint8_t subCmd, const QByteArray& body,
                               bool lastFrame) {
    return Build(cmd, subCmd, reinterpret_cast<const uint8_t*>(body.constData()),
                 size_t(body.size()), lastFrame);
}

THidMessage THidMessage::FromBytes(const QByteArray& data) {
    THidMessage m;
    // A shorter report leaves the remaining bytes zero from the value-initialised array.
    const auto n = std::min<qsizetype>(data.size(), kHidMsgSize);
    for (qsizetype i = 0; i < n; ++i) m.Bytes[size_t(i)] = uint8_t(data[i]);
    return m;
}

void THidMessage::UpdateChecksum() {
    // The min guards a received length byte of 61-63, which would otherwise sum past the message.
    Bytes[3] = MsgChecksum(Bytes.data(), size_t(std::min(Length(), kMsgMaxLength)) + 4);
}

QByteArray THidMessage::ToByteArray() const {
    return QByteArray(reinterpret_cast<const char*>(Bytes.data()), kHidMsgSize);
}

QByteArray THidMessage::ToOutputReport() const {
    // Index 0 stays zero as the report ID, and the message occupies 1-64.
    QByteArray out(kHidOutReportSize, '\0');
    for (int i = 0; i < kHidMsgSize; ++i) out[i + 1] = char(Bytes[size_t(i)]);
    return out;
}

// ---- Requests ---------------------------------------------------------------------------

std::array<uint8_t, 12> DateTimeTag(const QDateTime& localTime) {
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    // Qt counts Monday as 1 … Sunday as 7; the device counts Sunday as 0.
    const int dayOfWeek = d.dayOfWeek() % 7;
    // Time fields go seconds, minutes, hours; the year is kept in one byte, so 2024 is sent as 24.
    return {TAG_DATETIME,
            0x0B,
            TAG_MAGICNO,
            TAG_VERSIID,
            uint8_t(dayOfWeek),
            uint8_t(d.day()),
            uint8_t(d.month()),
            uint8_t((d.year() - 2000) & 0xFF),
            0,
            uint8_t(t.second()),
            uint8_t(t.minute()),
            uint8_t(t.hour())};
}

THidMessage BuildSerialMemTableRequest(const QDateTime& localTime) {
    // Body layout: tag header at 0-3, 12-byte date-time tag at 4-15, end mark at 16, so L is 17.
    uint8_t body[17];
    TCMD_Tag_Header{TAG_SERIAL, 3}.Write(body);
    const auto tag = DateTimeTag(localTime);
    std::copy(tag.begin(), tag.end(), body + 4);
    body[16] = MSG_ENDMARK;
    return THidMessage::Build(CMD_READ, SUBCMD_MEMTABLE, body, sizeof body, true);
}

THidMessage BuildMemTableRequest(uint8_t tag) {
    // Header plus end mark gives L 5; only the sub-command differs from the file-list request
    // below.
    uint8_t body[5];
    TCMD_Tag_Header{tag, 3}.Write(body);
    body[4] = MSG_ENDMARK;
    return THidMessage::Build(CMD_READ, SUBCMD_MEMTABLE, body, sizeof body, true);
}

THidMessage BuildFileListRequest(uint8_t tag) {
    uint8_t body[5];
    TCMD_Tag_Header{tag, 3}.Write(body);
    body[4] = MSG_ENDMARK;
    return THidMessage::Build(CMD_READ, SUBCMD_TABLEDATA, body, sizeof body, true);
}

THidMessage BuildTableEntryRequest(const TMemory_Get_Ctr& entry) {
    // The 10-byte memory-table entry is echoed back, then the end mark at 10, so L is 11.
    uint8_t body[11];
    entry.Write(body);
    body[10] = MSG_ENDMARK;
    return THidMessage::Build(CMD_READ, SUBCMD_TABLEDATA, body, sizeof body, true);
}

THidMessage BuildNextPageRequest(uint8_t subCmd) {
    const uint8_t body[4] = {MSG_ENDMARK, 0x00, TAG_MAGICNO, TAG_VERSIID};
    return THidMessage::Build(CMD_READ, subCmd, body, sizeof body, true);
}

THidMessage BuildFirstWriteFrame(const TMemory_Get_Ctr& entry, const uint8_t* record,
                                 size_t recordSize) {
    // The zeroed 60-byte body holds the entry at 0-9, the end mark at 10, a zero at 11 and record
    // bytes at 12-59. L is always 60, because the full body is passed even for a short record.
    uint8_t body[kMsgMaxLength] = {};
    entry.Write(body);
    body[10] = MSG_ENDMARK;
    body[11] = 0;
    const size_t n = std::min<size_t>(recordSize, kFirstWriteFrameBytes);
    std::copy(record, record + n, body + 12);
    return THidMessage::Build(CMD_WRITE, SUBCMD_TABLEDATA, body, sizeof body, false);
}

THidMessage BuildNextWriteFrame(const uint8_t* bytes, size_t n, bool lastFrame) {
    // The first four bytes are fixed and the rest are zeroed. n is cut to 56 so that 4 + n fits
    // the 60-byte body. Example: a 3776-byte record leaves 3728 bytes after the first frame, that
    // is 66 frames of 56 and a last frame of 32 bytes with L 36.
    uint8_t body[kMsgMaxLength] = {MSG_ENDMARK, 0x00, TAG_MAGICNO, TAG_VERSIID};
    n = std::min<size_t>(n, kMsgPayloadSize);
    std::copy(bytes, bytes + n, body + 4);
    return THidMessage::Build(CMD_WRITE, SUBCMD_TABLEDATA, body, n + 4, lastFrame);
}

// ---- Records ----------------------------------------------------------------------------

QString TSessionRecord::SourceName() const {
    return FromAnsiField(Bytes.data() + OFS_SRCNAME, LEN_SRCNAME);
}

namespace {
// 48 is the size of the shared record head. Example: day 2, session 3 of a program record lies at
// 48 + 1·232 + 2·58 = 396, and day 16, session 1 of an extension record lies at 48. The header's
// static_asserts keep every valid offset inside its record.
std::optional<size_t> DaySessionOffset(int day, int session, int firstDay, int lastDay) {
    if (day < firstDay || day > lastDay || session < 1 || session > kSessionsPerDay)
        return std::nullopt;
    return 48 + size_t(day - firstDay) * kDayBytes + size_t(session - 1) * TSessionRecord::kSize;
}

template <typename R>
TSessionRecord ReadSession(const R& rec, std::optional<size_t> off) {
    TSessionRecord s;
    // With no offset the default all-zero session is returned.
    if (off) std::copy_n(rec.Bytes.begin() + *off, TSessionRecord::kSize, s.Bytes.begin());
    return s;
}

template <typename R>
void WriteSession(R& rec, std::optional<size_t> off, const TSessionRecord& s) {
    // With no offset nothing is written.
    if (off) std::copy(s.Bytes.begin(), s.Bytes.end(), rec.Bytes.begin() + *off);
}
}  // namespace

std::optional<size_t> TAPP_Program_Control::SessionOffset(int day, int session) {
    // Each record type passes its own day range, so the same day number is valid in only one of
    // the two.
    return DaySessionOffset(day, session, kFirstDay, kLastDay);
}
TSessionRecord TAPP_Program_Control::Session(int day, int session) const {
    return ReadSession(*this, SessionOffset(day, session));
}
void TAPP_Program_Control::SetSession(int day, int session, const TSessionRecord& rec) {
    WriteSession(*this, SessionOffset(day, session), rec);
}
QString TAPP_Program_Control::OwnerText() const {
    return FromAnsiField(Bytes.data() + OFS_OWNER, LEN_OWNER);
}
QString TAPP_Program_Control::ProgNameText() const {
    return FromAnsiField(Bytes.data() + OFS_PROGNAME, LEN_PROGNAME);
}
QString TAPP_Program_Control::ClientShortText() const {
    return FromAnsiField(Bytes.data() + OFS_CLIENTSHORT, LEN_CLIENTSHORT);
}

std::optional<size_t> TAPP_ExtProgram_Control::SessionOffset(int day, int session) {
    return DaySessionOffset(day, session, kFirstDay, kLastDay);
}
TSessionRecord TAPP_ExtProgram_Control::Session(int day, int session) const {
    return ReadSession(*this, SessionOffset(day, session));
}
void TAPP_ExtProgram_Control::SetSession(int day, int session, const TSessionRecord& rec) {
    WriteSession(*this, SessionOffset(day, session), rec);
}

// ---- File lists -------------------------------------------------------------------------

QString TFileNameInfo::ShortName() const {
    return FromAnsiField(reinterpret_cast<const unsigned char*>(Short.data()), Short.size());
}

TFileNameInfo TFileNameInfo::FromFrame(const THidMessage& msg) {
    TFileNameInfo info;
    info.Location = msg.Bytes[OFS_LOCATION];
    // The 13 name bytes come from frame bytes 8-20.
    for (size_t i = 0; i < info.Short.size(); ++i) info.Short[i] = char(msg.Bytes[OFS_SHORT + i]);
    // The device terminates the name; a name that fills the field is cut to keep it so.
    info.Short.back() = 0;
    // The long name fills frame bytes 22-63.
    info.Long = FromAnsiField(msg.Bytes.data() + OFS_LONG, LEN_LONG);
    return info;
}

void TFileNameInfo::ToFrame(THidMessage& msg) const {
    msg.Bytes[OFS_LOCATION] = Location;
    for (size_t i = 0; i < Short.size(); ++i) msg.Bytes[OFS_SHORT + i] = uint8_t(Short[i]);
    // The last short-name byte is forced to zero, as on reading.
    msg.Bytes[OFS_SHORT + Short.size() - 1] = 0;
    // The text is cut to 41 bytes, so at least one zero byte is left in the 42-byte field, and the
    // rest is zero-padded.
    const QByteArray longName = ToAnsi(Long).left(int(LEN_LONG) - 1);
    for (size_t i = 0; i < LEN_LONG; ++i)
        msg.Bytes[OFS_LONG + i] = i < size_t(longName.size()) ? uint8_t(longName[qsizetype(i)]) : 0;
}

// ---- Firmware ---------------------------------------------------------------------------

void FirmwareClear(TFirmware& fw) {
    fw = TFirmware{};
}

namespace {
int DigitAt(const QString& text, int index) {
    // Past the end or on a non-digit the value is 0, so a short version text yields 0 fields
    // instead of failing.
    if (index >= text.size()) return 0;
    const QChar c = text.at(index);
    return (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : 0;
}

/// Decimal number of `text`, 0 when it is empty or holds anything but digits.
int DecimalOrZero(const QString& text) {
    // Examples: "17" gives 17, "1a" gives 0, and "" gives 0.
    if (text.isEmpty()) return 0;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

size_t ZeroTerminatedLength(const uint8_t* p, size_t max) {
    size_t n = 0;
    while (n < max && p[n] != 0) ++n;
    return n;
}
}  // namespace

TFirmware FirmwareFromSerialEntry(const uint8_t* entry, size_t size) {
    TFirmware fw;
    // Example: an entry that starts "1.3a", then zero bytes, then "Jan 01 2017" at offset 6 yields
    // VersMaj 1, VersMin 3, Build 'a', Month 1, Day 1 and Year 2017.
    const size_t vLen = ZeroTerminatedLength(entry, size);
    const QString v = FromAnsi(QByteArray(reinterpret_cast<const char*>(entry), qsizetype(vLen)));
    QString d;
    // The date is read only when the entry reaches offset 6, and its length is bounded by the
    // bytes left.
    if (size > kSerFirmwareDateOffset) {
        const uint8_t* dp = entry + kSerFirmwareDateOffset;
        const size_t dLen = ZeroTerminatedLength(dp, size - kSerFirmwareDateOffset);
        d = FromAnsi(QByteArray(reinterpret_cast<const char*>(dp), qsizetype(dLen)));
    }
    fw.VersMaj = DigitAt(v, 0);
    fw.VersMin = DigitAt(v, 2);
    // The build letter is the raw byte 3, taken only when the version text runs past it.
    fw.Build = vLen > 3 ? char(entry[3]) : char(0);
    fw.DateTxt = d;
    const QString month = d.left(3);
    // The comparison is exact and case-sensitive, and an unmatched month keeps 0.
    for (size_t i = 0; i < MonthNames.size(); ++i)
        if (month == QLatin1String(MonthNames[i])) fw.Month = int32_t(i + 1);
    fw.Day = DecimalOrZero(d.mid(4, 2));
    fw.Year = DecimalOrZero(d.mid(7, 4));
    // With the example above the full text is "1.3a(Jan 01 2017)", with no blank before the
    // parenthesis.
    fw.FullTxt = v + u'(' + d + u')';
    return fw;
}

bool FirmwareIsOlder(const TFirmware& A, const TFirmware& B) {
    // The build letter is compared as unsigned, so codes above 127 order after letters.
    const auto build = [](char c) { return int(static_cast<unsigned char>(c)); };
    const int a[] = {A.VersMaj, A.VersMin, build(A.Build), A.Year, A.Month, A.Day};
    const int b[] = {B.VersMaj, B.VersMin, build(B.Build), B.Year, B.Month, B.Day};
    // Fields are compared in order, and the first difference decides; equal versions are not
    // older.
    for (size_t i = 0; i < std::size(a); ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

const TFirmware& MinGatingFirmware() {
    // The fields are set in declaration order, so this gives Day 1, Month 1 and Year 17.
    static const TFirmware fw{1, 3, 'a', QStringLiteral("Jan 01 2017"),
                              1, 1, 17,  QStringLiteral("1.3a (Jan 01 2017)")};
    return fw;
}

int32_t HWVersionFromID(const QString& deviceID) {
    // Characters at index 4 and 5; a shorter ID yields an empty text and 0. Example: "ABCD12…"
    // gives 12.
    return DecimalOrZero(deviceID.mid(4, 2));
}

QString UidText(const uint8_t* bytes, size_t n) {
    QString out;
    for (size_t i = 0; i < n; ++i)
        out += QStringLiteral("%1 ").arg(uint(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

}  // namespace velquin
