#pragma once
// What the simulated device keeps across restarts: its identity tables, its program slots
// (program records and, when present, extension records) and its two file lists. The state
// file is JSON (records as hexadecimal text) so that a test or a person can read it; it is
// always replaced as a whole through a temporary file, never left half-written.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velquin::devsim {

/// Program record as the link reads and writes it; a device may keep the 16 bytes of the
/// client short name or not, so its memory-table entries announce 3776 or 3760 bytes.
constexpr int SIM_PROGRAM_RECORD_SIZE = 3776;
constexpr int SIM_PROGRAM_RECORD_SIZE_SHORT = 3760;
constexpr int SIM_EXT_RECORD_SIZE = 1904;
/// The link addresses a slot with one byte.
constexpr int SIM_MAX_SLOTS = 256;
constexpr int SIM_DEFAULT_SLOTS = 10;
/// A serial entry is kept by the link in a 32768-byte buffer.
constexpr int SIM_MAX_SERIAL_ENTRY = 32768;
constexpr int SIM_MAX_SERIAL_ENTRIES = 16;
/// File list frame: short name at bytes 8-20 (13 with its zero), long name at 22-63.
constexpr int SIM_MAX_SHORT_NAME = 12;
constexpr int SIM_MAX_LONG_NAME = 41;
constexpr int SIM_MAX_FILES = 1000;

/// One entry of a file list, texts in the device's single-byte code.
struct TSimFileName {
    QByteArray Short;
    QByteArray Long;
    bool operator==(const TSimFileName&) const = default;
};

struct TSimDeviceState {
    /// Size announced for (and kept of) each program record: 3776 or 3760.
    int RecordSize = SIM_PROGRAM_RECORD_SIZE;
    bool HasExtension = true;
    QString ProductString;
    uint8_t BootloaderMajor = 1;
    uint8_t BootloaderMinor = 2;
    /// Serial table entries: 0 device ID, 1 unique IDs, 2 firmware text and date, further
    /// entries are served as they stand.
    std::vector<QByteArray> SerialEntries;
    /// One per slot, RecordSize bytes each.
    std::vector<QByteArray> Programs;
    /// One per slot (1904 bytes each) when HasExtension, else none.
    std::vector<QByteArray> Extensions;
    std::vector<TSimFileName> InternalFiles;
    std::vector<TSimFileName> ExternalFiles;
    /// Serial entry 2 that the device reports after a firmware update has been programmed
    /// and started; empty: the firmware text stays as it is.
    QByteArray UpdatedFirmwareEntry;
    /// The application was erased and no new one has been started since: the device stays
    /// in its bootloader whenever it comes back.
    bool ApplicationErased = false;

    int SlotCount() const { return int(Programs.size()); }
};

/// A fresh device: `slotCount` empty slots (ProgramID 0xFFFFFFFF, the rest unprogrammed),
/// default identity and file lists. `slotCount` is clamped to 1..SIM_MAX_SLOTS.
TSimDeviceState NewSimState(int slotCount = SIM_DEFAULT_SLOTS, bool extension = true,
                            int recordSize = SIM_PROGRAM_RECORD_SIZE);
/// An empty program record (wSize = size, record version 17, ProgramID 0xFFFFFFFF).
QByteArray EmptyProgramRecord(int size);
QByteArray EmptyExtensionRecord();

/// Serial entry 0: the device ID, zero-terminated.
QByteArray SimDeviceIDEntry(const QString& id);
/// Serial entry 2: "<version> " at offset 0 and the build date at offset 6, each
/// zero-terminated. Empty when version is not "<digit>.<digit><letter>" or the date is not
/// "Mon DD YYYY".
QByteArray SimFirmwareEntry(const QString& version, const QString& date);

/// Checks a state as it would be loaded: sizes, counts, lengths. Empty when sound.
QString ValidateSimState(const TSimDeviceState& state);
QByteArray SimStateToJson(const TSimDeviceState& state);
/// Parses a state file's contents; nullopt with `error` set when it is not a sound state.
std::optional<TSimDeviceState> SimStateFromJson(const QByteArray& json, QString* error);

/// A record as hexadecimal text: upper-case byte pairs separated by blanks, 32 bytes a line,
/// each line ended by a line feed.
QString DumpRecordHex(const QByteArray& record);

std::optional<TSimDeviceState> LoadSimState(const QString& path, QString* error);
/// Writes the whole state to a temporary file beside `path` and renames it over `path`.
bool SaveSimState(const QString& path, const TSimDeviceState& state, QString* error);

}  // namespace velquin::devsim
