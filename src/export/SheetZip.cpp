/*
 * Reads a zip archive into named, fully unpacked entries and writes entries back as a new archive.
 * ReadZip finds the end record, walks the central directory and, for each entry, checks every
 * offset and length against the buffer before it reads the local header, unpacks the data through
 * Inflate and compares the CRC. WriteZip deflates each entry, writes its local header and data,
 * builds the matching central record in a second buffer, and appends that directory and the end
 * record last. All multi-byte fields are little-endian and go through the Get and Put helpers.
 */
#include "SheetZip.h"

#include <zlib.h>

#include <cstdint>

namespace velquin {
namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;

// Little-endian read at byte offset `at`; the caller must have checked that `at + 1` lies inside
// `b`.
uint16_t Get16(const QByteArray& b, size_t at) {
    return uint16_t(uint8_t(b[qsizetype(at)]) | (uint8_t(b[qsizetype(at + 1)]) << 8));
}
uint32_t Get32(const QByteArray& b, size_t at) {
    return uint32_t(Get16(b, at)) | (uint32_t(Get16(b, at + 2)) << 16);
}
void Put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v) {
    Put16(b, uint16_t(v & 0xFFFF));
    Put16(b, uint16_t(v >> 16));
}

bool Fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// The first crc32 call gives zlib's start value, so the result is the standard CRC-32 that zip
// headers hold.
uint32_t Crc(const QByteArray& data) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.constData()),
                          uInt(data.size())));
}

/// Raw deflate stream (no zlib header), as zip stores it.
bool Inflate(const char* src, size_t srcLen, size_t outLen, QByteArray& out) {
    // The output buffer is sized to the unpacked length from the directory, so inflating never
    // writes more than was checked against the limits.
    out = QByteArray(qsizetype(outLen), Qt::Uninitialized);
    z_stream zs{};
    // Negative window bits select a raw deflate stream with no zlib header or trailer.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
    zs.avail_in = uInt(srcLen);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(outLen);
    // One call with Z_FINISH is enough because the whole input and an output buffer of the final
    // size are both given.
    const int rc = inflate(&zs, Z_FINISH);
    // Fails unless the stream ends and fills exactly `outLen` bytes; a stream that is too short or
    // needs more room is treated as damage.
    const bool ok = rc == Z_STREAM_END && zs.total_out == outLen;
    inflateEnd(&zs);
    return ok;
}

QByteArray Deflate(const QByteArray& data) {
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the largest size the packed data can reach, so the single Z_FINISH call
    // below has room for all of it.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // Trimmed to the bytes actually produced.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

}  // namespace

bool ReadZip(const QByteArray& bytes, std::vector<TZipEntry>& entries, QString* error) {
    entries.clear();
    const size_t size = size_t(bytes.size());
    if (size < kEndSize) return Fail(error, QStringLiteral("not a zip archive"));
    // The end record sits at the end, after a comment of at most 65535 bytes.
    size_t end = size - kEndSize;
    // The search stops at `lowest`, which is 22 plus the 65535-byte maximum comment back from the
    // end, or at offset 0 in a smaller file. In a 100-byte file it starts at offset 78 and may go
    // down to 0.
    const size_t lowest = size > kEndSize + 0xFFFF ? size - kEndSize - 0xFFFF : 0;
    while (Get32(bytes, end) != kEndSig) {
        if (end == lowest) return Fail(error, QStringLiteral("not a zip archive"));
        --end;
    }
    // Entry count, directory size and directory offset are read from the end record.
    const size_t count = Get16(bytes, end + 10);
    const size_t dirSize = Get32(bytes, end + 12);
    size_t at = Get32(bytes, end + 16);
    // The directory must lie wholly before the end record. The size check subtracts rather than
    // adds, so huge values cannot wrap around.
    if (at > end || dirSize > end - at) return Fail(error, QStringLiteral("damaged zip directory"));
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        if (at + kCentralSize > end || Get32(bytes, at) != kCentralSig)
            return Fail(error, QStringLiteral("damaged zip directory"));
        const uint16_t flags = Get16(bytes, at + 8);
        const uint16_t method = Get16(bytes, at + 10);
        const uint32_t crc = Get32(bytes, at + 16);
        const size_t packed = Get32(bytes, at + 20);
        const size_t plain = Get32(bytes, at + 24);
        const size_t nameLen = Get16(bytes, at + 28);
        const size_t extraLen = Get16(bytes, at + 30);
        const size_t commentLen = Get16(bytes, at + 32);
        const size_t local = Get32(bytes, at + 42);
        // The record's name, extra and comment fields must also end before the end record.
        if (at + kCentralSize + nameLen + extraLen + commentLen > end)
            return Fail(error, QStringLiteral("damaged zip directory"));
        TZipEntry entry;
        entry.Name = QString::fromUtf8(bytes.constData() + at + kCentralSize, qsizetype(nameLen));
        at += kCentralSize + nameLen + extraLen + commentLen;
        // Bit 0 of the general flags marks an encrypted entry.
        if (flags & 0x1) return Fail(error, QStringLiteral("encrypted entry %1").arg(entry.Name));
        if (local + kLocalSize > size || Get32(bytes, local) != kLocalSig)
            return Fail(error, QStringLiteral("damaged entry %1").arg(entry.Name));
        // The data offset uses the name and extra lengths stored in the local header, which can
        // differ from those in the central record.
        const size_t dataAt =
            local + kLocalSize + Get16(bytes, local + 26) + Get16(bytes, local + 28);
        if (dataAt > size || packed > size - dataAt)
            return Fail(error, QStringLiteral("damaged entry %1").arg(entry.Name));
        // The unpacked size is checked before the memory for it is taken; inflating never
        // goes beyond it.
        if (plain > kZipMaxEntryBytes || plain > kZipMaxTotalBytes - total)
            return Fail(error, QStringLiteral("entry %1 too large (%2 bytes unpacked)")
                                   .arg(entry.Name)
                                   .arg(qulonglong(plain)));
        total += plain;
        if (method == 0) {
            // Stored data (method 0) is copied as it stands, so its packed and unpacked sizes must
            // match.
            if (packed != plain)
                return Fail(error, QStringLiteral("damaged entry %1").arg(entry.Name));
            entry.Data = bytes.mid(qsizetype(dataAt), qsizetype(plain));
        } else if (method == 8) {
            if (!Inflate(bytes.constData() + dataAt, packed, plain, entry.Data))
                return Fail(error, QStringLiteral("damaged entry %1").arg(entry.Name));
        } else {
            return Fail(error, QStringLiteral("unsupported compression in %1").arg(entry.Name));
        }
        // Checked against the CRC from the central directory, for stored and deflated entries
        // alike.
        if (Crc(entry.Data) != crc)
            return Fail(error, QStringLiteral("checksum error in %1").arg(entry.Name));
        entries.push_back(std::move(entry));
    }
    return true;
}

QByteArray WriteZip(const std::vector<TZipEntry>& entries) {
    QByteArray out;
    QByteArray dir;
    // 1 January 2000, 00:00 in DOS form: the entries carry no meaningful time.
    const uint16_t dosTime = 0;
    const uint16_t dosDate = uint16_t((20 << 9) | (1 << 5) | 1);
    for (const TZipEntry& e : entries) {
        const QByteArray name = e.Name.toUtf8();
        const QByteArray packed = Deflate(e.Data);
        const uint32_t crc = Crc(e.Data);
        // Offset of this entry's local header, which the central record points to.
        const uint32_t offset = uint32_t(out.size());
        Put32(out, kLocalSig);
        Put16(out, 20);
        Put16(out, 0x0800);  // names in UTF-8
        Put16(out, 8);
        Put16(out, dosTime);
        Put16(out, dosDate);
        Put32(out, crc);
        Put32(out, uint32_t(packed.size()));
        // Both headers always carry method 8 and the real sizes, and neither has an extra field.
        Put32(out, uint32_t(e.Data.size()));
        Put16(out, uint16_t(name.size()));
        Put16(out, 0);
        out.append(name);
        out.append(packed);

        Put32(dir, kCentralSig);
        Put16(dir, 20);
        Put16(dir, 20);
        Put16(dir, 0x0800);
        Put16(dir, 8);
        Put16(dir, dosTime);
        Put16(dir, dosDate);
        Put32(dir, crc);
        Put32(dir, uint32_t(packed.size()));
        Put32(dir, uint32_t(e.Data.size()));
        Put16(dir, uint16_t(name.size()));
        Put16(dir, 0);
        Put16(dir, 0);
        Put16(dir, 0);
        Put16(dir, 0);
        // External attributes are zero, followed by the offset of the local header.
        Put32(dir, 0);
        Put32(dir, offset);
        dir.append(name);
    }
    // The directory starts right after the last entry's data; the end record gives this offset,
    // the number of entries and the directory's size.
    const uint32_t dirAt = uint32_t(out.size());
    out.append(dir);
    Put32(out, kEndSig);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint16_t(entries.size()));
    Put16(out, uint16_t(entries.size()));
    Put32(out, uint32_t(dir.size()));
    Put32(out, dirAt);
    Put16(out, 0);
    return out;
}

}  // namespace velquin
