/*
 * Builds, checks, serialises and loads the simulated device's persistent state. NewSimState
 * produces a default state from empty program and extension records, a device ID entry, a fixed
 * block of identifier bytes and a firmware entry. SimStateToJson writes every field as JSON, with
 * byte fields as hexadecimal text. SimStateFromJson reverses this: it checks the format name and
 * version, the type of each field, and the hexadecimal text of each byte field. It then hands the
 * result to ValidateSimState, so a loaded state always passes the same checks as one built in
 * code. LoadSimState and SaveSimState wrap these with file access and errors that name the path.
 */
#include "SimState.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cctype>

#include "Ansi.h"
#include "HID_Msg.h"

namespace velquin::devsim {
namespace {

// The loader rejects any document whose "Format" differs from this name or whose "Version" differs
// from kFormatVersion.
const QString kFormatName = QStringLiteral("velquin-devsim-state");
constexpr int kFormatVersion = 1;
// Far above any sound state (256 slots of both records in hex is under 3 MB).
constexpr qint64 kMaxStateFileSize = 64 * 1024 * 1024;

QString HexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

std::optional<QByteArray> BytesOfHex(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    const QByteArray text = value.toString().toLatin1();
    // Odd lengths and non-hex characters are rejected here, because QByteArray::fromHex would
    // otherwise skip bad characters silently and give a shorter array. Non-Latin-1 characters
    // become '?' under toLatin1 and so fail the digit test.
    if (text.size() % 2 != 0) return std::nullopt;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return QByteArray::fromHex(text);
}

QJsonArray FilesToJson(const std::vector<TSimFileName>& files) {
    QJsonArray array;
    for (const auto& f : files)
        array.append(QJsonObject{{"Short", FromAnsi(f.Short)}, {"Long", FromAnsi(f.Long)}});
    return array;
}

// Entries are appended to `files`, and the first entry that is not an object with two string names
// fails the whole list. Entries appended before the failure stay behind, but the caller discards
// the state on failure.
bool FilesFromJson(const QJsonValue& value, std::vector<TSimFileName>& files) {
    if (!value.isArray()) return false;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject o = item.toObject();
        if (!item.isObject() || !o.value("Short").isString() || !o.value("Long").isString())
            return false;
        files.push_back({ToAnsi(o.value("Short").toString()), ToAnsi(o.value("Long").toString())});
    }
    return true;
}

// Each element must be a hex string. One bad element fails the list, as in FilesFromJson.
bool RecordsFromJson(const QJsonValue& value, std::vector<QByteArray>& records) {
    if (!value.isArray()) return false;
    for (const QJsonValue& item : value.toArray()) {
        auto bytes = BytesOfHex(item);
        if (!bytes) return false;
        records.push_back(*bytes);
    }
    return true;
}

// Returns an empty string when the list is sound, otherwise a message about the first bad entry. A
// short name must be 1 to SIM_MAX_SHORT_NAME bytes without NUL. A long name may be empty, but it
// must not exceed SIM_MAX_LONG_NAME bytes or contain NUL.
QString CheckFiles(const std::vector<TSimFileName>& files, const QString& which) {
    if (int(files.size()) > SIM_MAX_FILES)
        return QStringLiteral("%1 file list has more than %2 entries")
            .arg(which)
            .arg(SIM_MAX_FILES);
    for (const auto& f : files) {
        if (f.Short.isEmpty() || f.Short.size() > SIM_MAX_SHORT_NAME || f.Short.contains('\0'))
            return QStringLiteral("%1 file list: short name \"%2\" is not 1 to %3 characters")
                .arg(which, FromAnsi(f.Short))
                .arg(SIM_MAX_SHORT_NAME);
        if (f.Long.size() > SIM_MAX_LONG_NAME || f.Long.contains('\0'))
            return QStringLiteral("%1 file list: long name of \"%2\" is longer than %3 characters")
                .arg(which, FromAnsi(f.Short))
                .arg(SIM_MAX_LONG_NAME);
    }
    return {};
}

}  // namespace

QByteArray EmptyProgramRecord(int size) {
    // Unprogrammed memory reads 0xFF; the header marks the slot empty the way the program
    // itself deletes a program (size, version 17, no flags, ProgramID 0xFFFFFFFF).
    QByteArray r(size, char(0xFF));
    // Writes bytes 0 to 7, so `size` must be at least 8. The layout is: bytes 0-1 the size
    // little-endian, byte 2 version, byte 3 flags, bytes 4-7 the empty ProgramID; the rest stays
    // 0xFF.
    auto* p = reinterpret_cast<uint8_t*>(r.data());
    PutLE16(p, uint16_t(size));
    p[2] = 17;
    p[3] = 0;
    PutLE32(p + 4, kEmptyProgramID);
    return r;
}

QByteArray EmptyExtensionRecord() {
    // An empty extension record uses the same header layout as a program record, with the
    // extension size in its first two bytes.
    return EmptyProgramRecord(SIM_EXT_RECORD_SIZE);
}

QByteArray SimDeviceIDEntry(const QString& id) {
    // The text is cut to SIM_MAX_SERIAL_ENTRY - 1 bytes so that, with the terminating NUL, the
    // entry never exceeds the limit ValidateSimState checks.
    QByteArray entry = ToAnsi(id).left(SIM_MAX_SERIAL_ENTRY - 1);
    entry.append('\0');
    return entry;
}

QByteArray SimFirmwareEntry(const QString& version, const QString& date) {
    static const QRegularExpression versionRe(QStringLiteral("^[0-9]\\.[0-9][A-Za-z]$"));
    static const QRegularExpression dateRe(QStringLiteral("^[A-Z][a-z]{2} [0-9]{2} [0-9]{4}$"));
    // Returns an empty array when either text does not match. The version is digit, dot, digit,
    // letter; the date is a capitalised three-letter month, a two-digit day and a four-digit year.
    if (!versionRe.match(version).hasMatch() || !dateRe.match(date).hasMatch()) return {};
    // Traced with version "1.3a": bytes 0-3 hold the version, byte 4 a space, byte 5 stays zero,
    // bytes 6-16 hold the 11-character date, and byte 17 stays zero as a terminator.
    QByteArray entry(18, '\0');
    entry.replace(0, 5, ToAnsi(version) + ' ');
    entry.replace(6, 11, ToAnsi(date));
    return entry;
}

TSimDeviceState NewSimState(int slotCount, bool extension, int recordSize) {
    // Out-of-range counts are pulled in rather than rejected: 0 becomes 1, and anything above
    // SIM_MAX_SLOTS becomes SIM_MAX_SLOTS.
    slotCount = std::clamp(slotCount, 1, SIM_MAX_SLOTS);
    // Any record size other than the short one falls back to the full size, so the result always
    // passes ValidateSimState's size check.
    if (recordSize != SIM_PROGRAM_RECORD_SIZE_SHORT) recordSize = SIM_PROGRAM_RECORD_SIZE;
    TSimDeviceState s;
    s.RecordSize = recordSize;
    s.HasExtension = extension;
    s.ProductString = QStringLiteral("Velquin Device");
    s.SerialEntries.push_back(SimDeviceIDEntry(QStringLiteral("VLQ-07-000001")));
    QByteArray uids(16, '\0');
    // The second serial entry is 16 bytes valued 1 through 16.
    for (int i = 0; i < 16; ++i) uids[i] = char(i + 1);
    s.SerialEntries.push_back(uids);
    s.SerialEntries.push_back(
        SimFirmwareEntry(QStringLiteral("1.3a"), QStringLiteral("Jan 01 2017")));
    s.Programs.assign(size_t(slotCount), EmptyProgramRecord(recordSize));
    // Extension records exist only when the device has the table, one per program slot, as
    // ValidateSimState requires.
    if (extension) s.Extensions.assign(size_t(slotCount), EmptyExtensionRecord());
    s.InternalFiles = {{"INTRO01.WAV", "Introduction 01.wav"}, {"TONE440.WAV", "Tone 440 Hz.wav"}};
    s.ExternalFiles = {{"MUSIC001.MP3", "Music 001 - Strings.mp3"},
                       {"MUSIC002.MP3", "Music 002 - Piano.mp3"},
                       {"SPEECH01.MP3", "Speech 01.mp3"}};
    return s;
}

// Returns an empty string for a sound state, otherwise a message about the first problem found.
// Sizes are checked before record contents, and the file lists come last.
QString ValidateSimState(const TSimDeviceState& s) {
    if (s.RecordSize != SIM_PROGRAM_RECORD_SIZE && s.RecordSize != SIM_PROGRAM_RECORD_SIZE_SHORT)
        return QStringLiteral("record size %1 is neither %2 nor %3")
            .arg(s.RecordSize)
            .arg(SIM_PROGRAM_RECORD_SIZE)
            .arg(SIM_PROGRAM_RECORD_SIZE_SHORT);
    if (s.Programs.empty() || s.SlotCount() > SIM_MAX_SLOTS)
        return QStringLiteral("%1 program slots, expected 1 to %2")
            .arg(s.Programs.size())
            .arg(SIM_MAX_SLOTS);
    for (size_t i = 0; i < s.Programs.size(); ++i)
        if (s.Programs[i].size() != s.RecordSize)
            return QStringLiteral("program record %1 has %2 bytes, expected %3")
                .arg(i)
                .arg(s.Programs[i].size())
                .arg(s.RecordSize);
    if (s.HasExtension && s.Extensions.size() != s.Programs.size())
        return QStringLiteral("%1 extension records for %2 program slots")
            .arg(s.Extensions.size())
            .arg(s.Programs.size());
    // A device without the extension table must carry no extension records at all, not even empty
    // ones.
    if (!s.HasExtension && !s.Extensions.empty())
        return QStringLiteral(
            "extension records present although the device has no extension table");
    for (size_t i = 0; i < s.Extensions.size(); ++i)
        if (s.Extensions[i].size() != SIM_EXT_RECORD_SIZE)
            return QStringLiteral("extension record %1 has %2 bytes, expected %3")
                .arg(i)
                .arg(s.Extensions[i].size())
                .arg(SIM_EXT_RECORD_SIZE);
    if (int(s.SerialEntries.size()) > SIM_MAX_SERIAL_ENTRIES)
        return QStringLiteral("more than %1 serial entries").arg(SIM_MAX_SERIAL_ENTRIES);
    for (size_t i = 0; i < s.SerialEntries.size(); ++i)
        if (s.SerialEntries[i].size() > SIM_MAX_SERIAL_ENTRY)
            return QStringLiteral("serial entry %1 is longer than %2 bytes")
                .arg(i)
                .arg(SIM_MAX_SERIAL_ENTRY);
    if (s.UpdatedFirmwareEntry.size() > SIM_MAX_SERIAL_ENTRY)
        return QStringLiteral("updated firmware entry is too long");
    if (QString e = CheckFiles(s.InternalFiles, QStringLiteral("internal")); !e.isEmpty()) return e;
    return CheckFiles(s.ExternalFiles, QStringLiteral("external"));
}

QByteArray SimStateToJson(const TSimDeviceState& s) {
    QJsonObject o;
    o["Format"] = kFormatName;
    o["Version"] = kFormatVersion;
    o["RecordSize"] = s.RecordSize;
    o["Extension"] = s.HasExtension;
    o["ProductString"] = s.ProductString;
    // The bootloader version is stored as a two-element array, major first; the loader requires
    // exactly two integers from 0 to 255.
    o["BootloaderVersion"] = QJsonArray{s.BootloaderMajor, s.BootloaderMinor};
    QJsonArray serial, programs, extensions;
    for (const auto& e : s.SerialEntries) serial.append(HexOf(e));
    for (const auto& r : s.Programs) programs.append(HexOf(r));
    // Extensions are always written, as an empty array when the device has none, because the
    // loader requires the key to be a list.
    for (const auto& r : s.Extensions) extensions.append(HexOf(r));
    o["SerialEntries"] = serial;
    o["UpdatedFirmwareEntry"] = HexOf(s.UpdatedFirmwareEntry);
    o["ApplicationErased"] = s.ApplicationErased;
    o["Programs"] = programs;
    o["Extensions"] = extensions;
    o["InternalFiles"] = FilesToJson(s.InternalFiles);
    o["ExternalFiles"] = FilesToJson(s.ExternalFiles);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<TSimDeviceState> SimStateFromJson(const QByteArray& json, QString* error) {
    const auto fail = [error](const QString& text) -> std::optional<TSimDeviceState> {
        if (error) *error = text;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull())
        return fail(QStringLiteral("not readable as JSON (%1 at offset %2)")
                        .arg(parseError.errorString())
                        .arg(parseError.offset));
    if (!doc.isObject()) return fail(QStringLiteral("not a simulator state"));
    const QJsonObject o = doc.object();
    if (o.value("Format").toString() != kFormatName)
        return fail(
            QStringLiteral("not a simulator state (no \"Format\": \"%1\")").arg(kFormatName));
    // A missing or non-numeric "Version" reads as -1, so it is rejected like any other wrong
    // version.
    if (o.value("Version").toInt(-1) != kFormatVersion)
        return fail(QStringLiteral("unsupported state version"));

    TSimDeviceState s;
    const QJsonValue recordSize = o.value("RecordSize");
    const QJsonValue extension = o.value("Extension");
    const QJsonArray blVersion = o.value("BootloaderVersion").toArray();
    // RecordSize only needs to be a JSON number here; whether its value is allowed is left to
    // ValidateSimState at the end.
    if (!recordSize.isDouble() || !extension.isBool() || !o.value("ProductString").isString())
        return fail(QStringLiteral("\"RecordSize\", \"Extension\" or \"ProductString\" missing"));
    s.RecordSize = recordSize.toInt();
    s.HasExtension = extension.toBool();
    s.ProductString = o.value("ProductString").toString();
    // toInt(-1) turns a missing or non-numeric element into -1, so such elements fail the range
    // check.
    if (blVersion.size() != 2 || blVersion[0].toInt(-1) < 0 || blVersion[0].toInt(-1) > 255 ||
        blVersion[1].toInt(-1) < 0 || blVersion[1].toInt(-1) > 255)
        return fail(QStringLiteral("\"BootloaderVersion\" is not two numbers 0 to 255"));
    s.BootloaderMajor = uint8_t(blVersion[0].toInt());
    s.BootloaderMinor = uint8_t(blVersion[1].toInt());
    if (!RecordsFromJson(o.value("SerialEntries"), s.SerialEntries))
        return fail(QStringLiteral("\"SerialEntries\" is not a list of hexadecimal texts"));
    if (!RecordsFromJson(o.value("Programs"), s.Programs))
        return fail(QStringLiteral("\"Programs\" is not a list of hexadecimal records"));
    if (!RecordsFromJson(o.value("Extensions"), s.Extensions))
        return fail(QStringLiteral("\"Extensions\" is not a list of hexadecimal records"));
    const auto updated = BytesOfHex(o.value("UpdatedFirmwareEntry"));
    if (!updated) return fail(QStringLiteral("\"UpdatedFirmwareEntry\" is not hexadecimal"));
    s.UpdatedFirmwareEntry = *updated;
    // Absent in files of devices that never had their application erased.
    const QJsonValue erased = o.value("ApplicationErased");
    if (!erased.isUndefined() && !erased.isBool())
        return fail(QStringLiteral("\"ApplicationErased\" is not true or false"));
    // Only a missing key or a boolean is accepted, and a missing key reads as false.
    s.ApplicationErased = erased.toBool(false);
    if (!FilesFromJson(o.value("InternalFiles"), s.InternalFiles) ||
        !FilesFromJson(o.value("ExternalFiles"), s.ExternalFiles))
        return fail(QStringLiteral("a file list is not a list of {\"Short\", \"Long\"} names"));
    // Type checks end here; the same checks that states built in code must pass then apply to
    // sizes, counts and names.
    if (QString e = ValidateSimState(s); !e.isEmpty()) return fail(e);
    return s;
}

QString DumpRecordHex(const QByteArray& record) {
    QString out;
    // Each line holds up to 32 bytes as uppercase hex pairs separated by spaces. A 70-byte record
    // gives three lines of 32, 32 and 6 bytes; an empty record gives an empty string.
    for (qsizetype at = 0; at < record.size(); at += 32)
        out += QString::fromLatin1(record.mid(at, 32).toHex(' ').toUpper()) + '\n';
    return out;
}

std::optional<TSimDeviceState> LoadSimState(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // The size is checked before readAll(), so an oversized file is never read into memory.
    if (file.size() > kMaxStateFileSize) {
        if (error) *error = QStringLiteral("%1 is too large to be a simulator state").arg(path);
        return std::nullopt;
    }
    QString why;
    auto state = SimStateFromJson(file.readAll(), &why);
    if (!state && error)
        *error = QStringLiteral("%1 is not a sound simulator state: %2").arg(path, why);
    return state;
}

bool SaveSimState(const QString& path, const TSimDeviceState& state, QString* error) {
    QSaveFile file(path);
    const QByteArray json = SimStateToJson(state);
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // or short write leaves any previous state file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace velquin::devsim
