#pragma once
// Message and record layouts of the device's normal (table) protocol.
//
// Everything the device stores or sends is little-endian and packed. The records below keep
// their bytes exactly as they travel and read or write each field through explicit byte
// accessors, so the layout is the same on any host and a record can be sent or stored
// without conversion. Readers never index outside a record: out-of-range days, sessions or
// offsets give zeros (reads) or are ignored (writes).
//
// Used by the device link (THID_VelquinController) and by the device simulator, which
// builds its answers from the same helpers.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velquin {

// ---- Identity of the device -------------------------------------------------------------

inline constexpr uint16_t kVelquinVendorID = 0x04D8;
inline constexpr uint16_t kVelquinProductID = 0x003F;

/// One message of the normal protocol (an input report, or an output report without ID).
inline constexpr int kHidMsgSize = 64;
/// One output report: report ID 0 followed by one message.
inline constexpr int kHidOutReportSize = 65;

// ---- Little-endian access ---------------------------------------------------------------

inline uint16_t GetLE16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
    p[2] = uint8_t((v >> 16) & 0xFF);
    p[3] = uint8_t(v >> 24);
}

// ---- Message frame ----------------------------------------------------------------------
//
// Byte 0 command, byte 1 sub-command, byte 2 = last-frame flag (bit 7) | length L (bits 0-5,
// the bytes after byte 3 that belong to the message), byte 3 checksum, bytes 4-7 a tag
// header or the first bytes of a memory-table entry, bytes 8-63 payload.

inline constexpr uint8_t CMD_WRITE = 3;
inline constexpr uint8_t CMD_READ = 4;
/// Sub-command of an answer: the asked table does not exist.
inline constexpr uint8_t SUBCMD_NOTABLE = 1;
inline constexpr uint8_t SUBCMD_MEMTABLE = 3;
inline constexpr uint8_t SUBCMD_TABLEDATA = 4;

inline constexpr uint8_t MSG_LASTFRAME = 0x80;
inline constexpr uint8_t MSG_LENMASK = 0x3F;
/// Bytes after byte 3 that fit one message.
inline constexpr int kMsgMaxLength = kHidMsgSize - 4;
/// Payload bytes of one frame after the 4-byte tag header (bytes 8-63).
inline constexpr int kMsgPayloadSize = kHidMsgSize - 8;

/// Table tags (byte 4 of a request).
inline constexpr uint8_t TAG_PROGRAM = 1;
inline constexpr uint8_t TAG_SERIAL = 3;
inline constexpr uint8_t TAG_FILES_INTERN = 4;
/// The extension table's memory table and the external file list share tag 5.
inline constexpr uint8_t TAG_EXTENSION = 5;
inline constexpr uint8_t TAG_FILES_EXTERN = 5;
inline constexpr uint8_t TAG_DATETIME = 0x80;
inline constexpr uint8_t TAG_MAGICNO = 0x23;
inline constexpr uint8_t TAG_VERSIID = 0x10;
inline constexpr uint8_t MSG_ENDMARK = 0xFF;

/// Request codes of the link's request engine (TRequestInfo::Request).
enum TRequestCode : uint8_t {
    REQ_IDLE = 0,
    REQ_SERIAL_MEMTABLE = 1,
    REQ_SERIAL_TABLE = 2,
    REQ_PROGRAM_MEMTABLE = 3,
    REQ_PROGRAM_TABLE = 4,
    REQ_PROGRAM_WRITE = 5,
    REQ_FILES_INTERN = 6,
    REQ_FILES_EXTERN = 7,
    REQ_EXTENSION_TABLE = 9,
    REQ_EXTENSION_WRITE = 10,
    REQ_EXTENSION_MEMTABLE = 11,
    REQ_EXTENSION_WRITTEN = 12,
};

/// Checksum of the normal protocol: one's complement of the 8-bit sum of the first `count`
/// bytes of `msg`, byte 3 taken as 0. `count` is L + 4 and is limited to one message.
uint8_t MsgChecksum(const uint8_t* msg, size_t count);
/// True when byte 3 of a 64-byte message matches the checksum over its (byte 2 AND 0x3F) + 4
/// bytes. A length beyond the message is never valid.
bool MsgChecksumValid(const uint8_t* msg64);

/// One 64-byte message with its frame fields.
struct THidMessage {
    std::array<uint8_t, kHidMsgSize> Bytes{};

    uint8_t Command() const { return Bytes[0]; }
    uint8_t SubCommand() const { return Bytes[1]; }
    int Length() const { return Bytes[2] & MSG_LENMASK; }
    bool IsLastFrame() const { return (Bytes[2] & MSG_LASTFRAME) != 0; }
    bool ChecksumValid() const { return MsgChecksumValid(Bytes.data()); }

    /// Builds a message: command, sub-command, the bytes from offset 4 on (at most 60; more
    /// are dropped), the last-frame flag; L = body size; checksum filled in.
    static THidMessage Build(uint8_t cmd, uint8_t subCmd, const uint8_t* body, size_t bodySize,
                             bool lastFrame);
    static THidMessage Build(uint8_t cmd, uint8_t subCmd, const QByteArray& body, bool lastFrame);
    /// Takes the first 64 bytes of `data`; a shorter report is padded with zeros.
    static THidMessage FromBytes(const QByteArray& data);

    /// Recomputes byte 3 from the bytes and the length in byte 2.
    void UpdateChecksum();
    QByteArray ToByteArray() const;
    /// The 65-byte output report: report ID 0 and the message.
    QByteArray ToOutputReport() const;
};

/// `TCMD_Tag_Header`: identifies a table or a tag inside a message.
struct TCMD_Tag_Header {
    uint8_t Tag = 0;
    uint8_t TagSize = 0;
    uint8_t MagicNo = TAG_MAGICNO;
    uint8_t VersiID = TAG_VERSIID;

    static constexpr size_t kSize = 4;
    void Write(uint8_t* p) const {
        p[0] = Tag;
        p[1] = TagSize;
        p[2] = MagicNo;
        p[3] = VersiID;
    }
    static TCMD_Tag_Header Read(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }
    bool operator==(const TCMD_Tag_Header&) const = default;
};

/// `TMemory_Get_Ctr`: one entry of a memory table. The link treats it as an opaque handle
/// that it echoes back to ask for (or write) that table entry.
struct TMemory_Get_Ctr {
    TCMD_Tag_Header Command;
    uint32_t getAddr = 0;
    uint16_t getLength = 0;

    static constexpr size_t kSize = 10;
    void Write(uint8_t* p) const {
        Command.Write(p);
        PutLE32(p + 4, getAddr);
        PutLE16(p + 8, getLength);
    }
    static TMemory_Get_Ctr Read(const uint8_t* p) {
        TMemory_Get_Ctr m;
        m.Command = TCMD_Tag_Header::Read(p);
        m.getAddr = GetLE32(p + 4);
        m.getLength = GetLE16(p + 8);
        return m;
    }
    bool operator==(const TMemory_Get_Ctr&) const = default;
};

// ---- Requests the link sends (also parsed by the simulator) ------------------------------

/// The 12-byte date-time tag: 0x80, 0x0B, 0x23, 0x10, day of week (0 = Sunday), day,
/// month, year - 2000, 0, seconds, minutes, hours.
std::array<uint8_t, 12> DateTimeTag(const QDateTime& localTime);

/// Serial memory-table request (4, 3, L 17 with the last flag): tag 3, the date-time tag.
THidMessage BuildSerialMemTableRequest(const QDateTime& localTime);
/// Memory-table request of the program (tag 1) or extension (tag 5) table.
THidMessage BuildMemTableRequest(uint8_t tag);
/// File-list request: tag 4 internal, tag 5 external.
THidMessage BuildFileListRequest(uint8_t tag);
/// Request of one table entry by its memory-table entry (4, 4, L 11).
THidMessage BuildTableEntryRequest(const TMemory_Get_Ctr& entry);
/// Next-frame request (4, subCmd, L 4): 0xFF, 0x00, 0x23, 0x10.
THidMessage BuildNextPageRequest(uint8_t subCmd);
/// First frame of a record write (3, 4, L 60, no last flag): the memory-table entry, 0xFF,
/// 0, then the first 48 record bytes (fewer when the record is shorter, rest zero).
THidMessage BuildFirstWriteFrame(const TMemory_Get_Ctr& entry, const uint8_t* record,
                                 size_t recordSize);
inline constexpr int kFirstWriteFrameBytes = 48;
/// A further frame of a record write: (3, 4), 0xFF 0x00 0x23 0x10, n record bytes
/// (n <= 56), L = n + 4, last flag when `lastFrame`.
THidMessage BuildNextWriteFrame(const uint8_t* bytes, size_t n, bool lastFrame);

// ---- Records ----------------------------------------------------------------------------

/// Bytes of one record, accessed field by field in little-endian order.
template <size_t N>
struct TRecordBytes {
    std::array<uint8_t, N> Bytes{};
    static constexpr size_t kSize = N;

    uint8_t* data() { return Bytes.data(); }
    const uint8_t* data() const { return Bytes.data(); }
    static constexpr size_t size() { return N; }

    uint8_t U8(size_t off) const { return off < N ? Bytes[off] : 0; }
    uint16_t U16(size_t off) const { return off + 2 <= N ? GetLE16(Bytes.data() + off) : 0; }
    uint32_t U32(size_t off) const { return off + 4 <= N ? GetLE32(Bytes.data() + off) : 0; }
    void SetU8(size_t off, uint8_t v) {
        if (off < N) Bytes[off] = v;
    }
    void SetU16(size_t off, uint16_t v) {
        if (off + 2 <= N) PutLE16(Bytes.data() + off, v);
    }
    void SetU32(size_t off, uint32_t v) {
        if (off + 4 <= N) PutLE32(Bytes.data() + off, v);
    }
    /// Copies `n` bytes in at `off` (cut at the record's end).
    void SetBytes(size_t off, const uint8_t* src, size_t n) {
        for (size_t i = 0; i < n && off + i < N; ++i) Bytes[off + i] = src[i];
    }
    void Fill(size_t off, size_t n, uint8_t v) {
        for (size_t i = 0; i < n && off + i < N; ++i) Bytes[off + i] = v;
    }
    QByteArray Slice(size_t off, size_t n) const {
        if (off >= N) return {};
        if (n > N - off) n = N - off;
        return QByteArray(reinterpret_cast<const char*>(Bytes.data() + off), qsizetype(n));
    }
    void Clear() { Bytes.fill(0); }
    bool operator==(const TRecordBytes&) const = default;
};

/// The 58-byte session record: one session (track) of a program day.
struct TSessionRecord : TRecordBytes<58> {
    static constexpr size_t OFS_SIZE = 0;     // 58; 0 unused; 0xFFFF unprogrammed
    static constexpr size_t OFS_VERSION = 2;  // 16
    static constexpr size_t OFS_BALANCE = 4;
    static constexpr size_t OFS_STARTVOL = 5;    // start volume + 6
    static constexpr size_t OFS_BONEVOL = 6;     // start volume + bone boost - 6
    static constexpr size_t OFS_PLAYSTAMPS = 8;  // 4 bytes filled in by the device
    static constexpr size_t OFS_MICTIME = 12;
    static constexpr size_t OFS_MICF0 = 13;         // 0xF0
    static constexpr size_t OFS_MICOPEN = 15;       // signed; 0xDE = microphone off
    static constexpr size_t OFS_WORD16 = 16;        // 0x1000
    static constexpr size_t OFS_MICTRIGGER = 18;    // three 16-bit words
    static constexpr size_t OFS_SRCFLAGS = 24;      // bit 0 not internal, bits 4-6 bone/air
    static constexpr size_t OFS_TRACKDUR = 25;      // minutes
    static constexpr size_t OFS_MUSICMODE = 26;     // 0x1000 or 0x0400
    static constexpr size_t OFS_MUSICTRIGGER = 28;  // three 16-bit words
    static constexpr size_t OFS_SRCNAME = 34;       // 12 bytes, 8.3 short name
    static constexpr size_t LEN_SRCNAME = 12;
    static constexpr size_t OFS_FILTERFLAGS = 46;
    static constexpr size_t OFS_FILTERP1 = 47;
    static constexpr size_t OFS_FILTERP2 = 48;
    static constexpr size_t OFS_FILTERP3 = 49;
    static constexpr size_t OFS_GAINS = 50;     // four 4-bit fields, value + 8
    static constexpr size_t OFS_DELAY = 52;     // low delay + presession, high delay
    static constexpr size_t OFS_GATING = 54;    // 0x0301, bit 13 gating
    static constexpr size_t OFS_LANGUAGE = 56;  // 0xFF00 + language index

    static constexpr uint16_t kRecSize = 58;
    static constexpr uint8_t kRecVersion = 16;

    uint16_t RecSize() const { return U16(OFS_SIZE); }
    /// Source short name up to the first zero byte.
    QString SourceName() const;
};

/// Bytes of one program day: four session records.
inline constexpr size_t kDayBytes = 4 * TSessionRecord::kSize;
inline constexpr int kSessionsPerDay = 4;
inline constexpr uint32_t kEmptyProgramID = 0xFFFFFFFF;

/// The 48-byte head shared by program and extension records.
template <size_t N>
struct TProgramRecordHead : TRecordBytes<N> {
    static constexpr size_t OFS_WSIZE = 0;
    static constexpr size_t OFS_BVERS = 2;
    static constexpr size_t OFS_FLAGS = 3;
    static constexpr size_t OFS_PROGRAMID = 4;
    static constexpr size_t OFS_PROGDATE = 8;
    static constexpr size_t OFS_PROGTIME = 10;
    static constexpr size_t OFS_SESSDONE = 12;  // 8 bytes
    static constexpr size_t OFS_KEPT = 20;      // 4 bytes kept from the device's copy
    static constexpr size_t OFS_PROGINFO = 24;
    static constexpr size_t OFS_FREES = 28;  // 20 bytes
    static constexpr size_t OFS_SESSIONCTRL = 48;
    static constexpr size_t LEN_SESSDONE = 8;
    static constexpr size_t LEN_FREES = 20;

    /// Flags bits.
    static constexpr uint8_t FLAG_WIRELESS = 0x01;
    static constexpr uint8_t FLAG_AUTOPLAY = 0x02;
    static constexpr uint8_t FLAG_RANDOM = 0x04;
    static constexpr uint8_t FLAG_REPLAY = 0x08;
    static constexpr uint8_t FLAG_TIMEPERTRACK = 0x10;

    uint16_t wSize() const { return this->U16(OFS_WSIZE); }
    void SetwSize(uint16_t v) { this->SetU16(OFS_WSIZE, v); }
    uint8_t bVers() const { return this->U8(OFS_BVERS); }
    void SetbVers(uint8_t v) { this->SetU8(OFS_BVERS, v); }
    uint8_t Flags() const { return this->U8(OFS_FLAGS); }
    void SetFlags(uint8_t v) { this->SetU8(OFS_FLAGS, v); }
    uint32_t ProgramID() const { return this->U32(OFS_PROGRAMID); }
    void SetProgramID(uint32_t v) { this->SetU32(OFS_PROGRAMID, v); }
    uint16_t ProgDate() const { return this->U16(OFS_PROGDATE); }
    void SetProgDate(uint16_t v) { this->SetU16(OFS_PROGDATE, v); }
    uint16_t ProgTime() const { return this->U16(OFS_PROGTIME); }
    void SetProgTime(uint16_t v) { this->SetU16(OFS_PROGTIME, v); }
    uint32_t ProgInfo() const { return this->U32(OFS_PROGINFO); }
    void SetProgInfo(uint32_t v) { this->SetU32(OFS_PROGINFO, v); }
    bool IsEmptySlot() const { return ProgramID() == kEmptyProgramID; }
};

/// `TAPP_Program_Control`: one program slot, days 1-15.
struct TAPP_Program_Control : TProgramRecordHead<3776> {
    static constexpr int kFirstDay = 1;
    static constexpr int kLastDay = 15;
    static constexpr size_t OFS_SESSADDINFO = 3528;  // 232 bytes
    static constexpr size_t LEN_SESSADDINFO = 232;
    static constexpr size_t OFS_OWNER = OFS_SESSADDINFO + 4;      // 24 bytes
    static constexpr size_t OFS_PROGNAME = OFS_SESSADDINFO + 28;  // 24 bytes
    static constexpr size_t LEN_OWNER = 24;
    static constexpr size_t LEN_PROGNAME = 24;
    static constexpr size_t OFS_CLIENTSHORT = 3760;  // 16 bytes, only when wSize is 3776
    static constexpr size_t LEN_CLIENTSHORT = 16;
    static constexpr uint16_t kShortSize = 3760;
    static constexpr uint16_t kFullSize = 3776;

    /// Offset of session `session` (1-4) of day `day` (1-15); nullopt outside.
    static std::optional<size_t> SessionOffset(int day, int session);
    TSessionRecord Session(int day, int session) const;
    void SetSession(int day, int session, const TSessionRecord& rec);
    QString OwnerText() const;
    QString ProgNameText() const;
    QString ClientShortText() const;
};

/// `TAPP_ExtProgram_Control`: the extension of a program slot, days 16-23.
struct TAPP_ExtProgram_Control : TProgramRecordHead<1904> {
    static constexpr int kFirstDay = 16;
    static constexpr int kLastDay = 23;
    static constexpr uint16_t kFullSize = 1904;

    static std::optional<size_t> SessionOffset(int day, int session);
    TSessionRecord Session(int day, int session) const;
    void SetSession(int day, int session, const TSessionRecord& rec);
};

static_assert(sizeof(TSessionRecord) == 58);
static_assert(sizeof(TAPP_Program_Control) == 3776);
static_assert(sizeof(TAPP_ExtProgram_Control) == 1904);
static_assert(TAPP_Program_Control::OFS_SESSIONCTRL + 15 * kDayBytes ==
              TAPP_Program_Control::OFS_SESSADDINFO);
static_assert(TAPP_Program_Control::OFS_SESSADDINFO + TAPP_Program_Control::LEN_SESSADDINFO ==
              TAPP_Program_Control::OFS_CLIENTSHORT);
static_assert(TAPP_ExtProgram_Control::OFS_SESSIONCTRL + 8 * kDayBytes ==
              TAPP_ExtProgram_Control::kSize);

// ---- Serial tables and file lists -------------------------------------------------------

/// Each serial table entry is kept in a buffer of this size, zero-filled before use.
inline constexpr size_t kSerNrBufferSize = 32768;
/// Entry 1: unique ID of the flash memory at 0, of the FPGA at 8 (8 bytes each).
inline constexpr size_t kSerUidFlashOffset = 0;
inline constexpr size_t kSerUidFPGAOffset = 8;
inline constexpr size_t kSerUidSize = 8;
/// Entry 2: version text at 0, build date text at 6.
inline constexpr size_t kSerFirmwareDateOffset = 6;

/// One serial table entry as the link keeps it.
using TSerNrBuffer = std::vector<uint8_t>;

/// Storage location of a device file.
inline constexpr uint8_t FLOC_INTERN = 4;
inline constexpr uint8_t FLOC_EXTERN = 5;

/// 8.3 file name as the device stores it: 13 bytes, zero-terminated.
using TShortFileName = std::array<char, 13>;

/// `TFileNameInfo`: one entry of a device file list.
struct TFileNameInfo {
    uint8_t Location = 0;
    TShortFileName Short{};
    QString Long;

    /// Offsets inside a file-list frame.
    static constexpr size_t OFS_LOCATION = 4;
    static constexpr size_t OFS_SHORT = 8;
    static constexpr size_t OFS_LONG = 22;
    static constexpr size_t LEN_LONG = 42;

    QString ShortName() const;
    /// Reads the entry of a file-list frame (bytes 4, 8-20, 22-63).
    static TFileNameInfo FromFrame(const THidMessage& msg);
    /// Writes the entry into the bytes of a file-list frame (for the simulator).
    void ToFrame(THidMessage& msg) const;
};

// ---- Firmware version record ------------------------------------------------------------

/// `TFirmware`: version of the device's firmware (also the form of downloaded firmware).
struct TFirmware {
    int32_t VersMaj = 0;
    int32_t VersMin = 0;
    char Build = 0;  ///< build letter, compared by its code
    QString DateTxt;
    int32_t Day = 0;
    int32_t Month = 0;  ///< 1-12 by MonthNames, 0 when not found
    int32_t Year = 0;
    QString FullTxt;

    bool operator==(const TFirmware&) const = default;
};

/// "Jan" … "Dec", exact case.
inline constexpr std::array<const char*, 12> MonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void FirmwareClear(TFirmware& fw);
/// Firmware from serial entry 2: version text at 0, date text at 6, each up to a zero byte.
/// Characters that are not digits where digits belong read as 0.
TFirmware FirmwareFromSerialEntry(const uint8_t* entry, size_t size);
/// True when A is older than B: VersMaj, VersMin, Build, Year, Month, Day in this order.
bool FirmwareIsOlder(const TFirmware& A, const TFirmware& B);
/// The oldest firmware that knows the gating bit ("1.3a (Jan 01 2017)", Year 17).
const TFirmware& MinGatingFirmware();

/// Hardware version: characters 5-6 of the device ID as a decimal number, 0 otherwise.
int32_t HWVersionFromID(const QString& deviceID);
/// "01 02 … 08 " form of a unique ID: two upper-case hex digits and a blank per byte.
QString UidText(const uint8_t* bytes, size_t n);

}  // namespace velquin
