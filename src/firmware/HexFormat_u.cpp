#include "HexFormat_u.h"

#include <algorithm>
#include <cstring>

#include "SafeFile.h"
#include "Strings.h"

namespace velquin {
namespace {

constexpr uint8_t kNotHex = 0xFF;

constexpr std::array<uint8_t, 256> MakeHexTable() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = kNotHex;
    for (int c = '0'; c <= '9'; ++c) t[c] = uint8_t(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[c] = uint8_t(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[c] = uint8_t(c - 'a' + 10);
    return t;
}
constexpr std::array<uint8_t, 256> kHexValue = MakeHexTable();

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Lines as a text reader counts them: every line break ends one, and a last line without a
// break counts too.
int CountLines(const QByteArray& content) {
    int count = int(std::count(content.begin(), content.end(), '\n'));
    if (!content.isEmpty() && !content.endsWith('\n')) ++count;
    return count;
}

}  // namespace

THexFile::THexFile() = default;
THexFile::~THexFile() = default;

int THexFile::Fail(const QString& text) {
    FLastError = text;
    return -1;
}

bool THexFile::OpenHexFile(const QString& fileName) {
    FFile.reset();
    FContent.clear();
    FFileName = fileName;
    FHexLineCount = 0;
    FHexLinesRead = 0;
    FLastError.clear();
    // A FIFO or a device named as the firmware file would never end; only a regular file
    // of a sane size is read.
    const TFileContent content = ReadRegularFile(fileName, kHexMaxFileBytes);
    switch (content.Check) {
        case TFileCheck::Ok:
            return OpenHexData(content.Data, fileName);
        case TFileCheck::NotRegular:
        case TFileCheck::TooLarge:
            FLastError = FileCheckText(content.Check, fileName, kHexMaxFileBytes);
            return false;
        case TFileCheck::Unreadable:
            FLastError = StrF(S::HexCannotRead, {fileName});
            return false;
        case TFileCheck::Missing:
            break;
    }
    FLastError = StrF(S::HexCannotOpen, {fileName});
    return false;
}

bool THexFile::OpenHexData(const QByteArray& content, const QString& fileName) {
    FFile.reset();
    FFileName = fileName;
    FHexLinesRead = 0;
    FLastError.clear();
    FContent = content;
    auto buffer = std::make_unique<QBuffer>(&FContent);
    if (!buffer->open(QIODevice::ReadOnly)) {
        FHexLineCount = 0;
        FLastError = StrF(S::HexCannotRead, {fileName});
        return false;
    }
    FHexLineCount = CountLines(FContent);
    buffer->seek(buffer->size());  // left at its end, as after counting
    FFile = std::move(buffer);
    return true;
}

bool THexFile::RewindHexFile() {
    FHexLinesRead = 0;
    if (!FFile) {
        FLastError = Str(S::HexNotOpen);
        return false;
    }
    // The content that was counted is read again, so every pass over the file (counting,
    // verifying, sending) sees the same content even if the file is replaced meanwhile.
    if (!FFile->seek(0)) {
        FLastError = StrF(S::HexCannotRead, {FFileName});
        return false;
    }
    return true;
}

THexFile::TLine THexFile::ReadLine() {
    FLineLen = 0;
    if (!FFile || FFile->atEnd()) return TLine::End;
    const qint64 n = FFile->readLine(FLine.data(), qint64(FLine.size()));
    if (n < 0) return TLine::ReadError;
    ++FHexLinesRead;
    qint64 len = n;
    if (len > 0 && FLine[len - 1] == '\n') {
        --len;
    } else if (n == qint64(FLine.size()) - 1 && !FFile->atEnd()) {
        // No line break within the buffer: pass over the rest of this line so that the
        // next read starts on the next line.
        char rest[4096];
        for (;;) {
            const qint64 m = FFile->readLine(rest, sizeof rest);
            if (m <= 0 || rest[m - 1] == '\n') break;
        }
        return TLine::TooLong;
    }
    while (len > 0 && IsBlank(FLine[len - 1])) --len;
    FLineLen = int(len);
    return TLine::Ok;
}

int THexFile::ReadHexRecord(QByteArray& record) {
    record.resize(kHexMaxRecordBytes);
    const int n = ReadHexRecord(reinterpret_cast<uint8_t*>(record.data()), kHexMaxRecordBytes);
    record.resize(std::max(n, 0));
    return n;
}

int THexFile::ReadHexRecord(uint8_t* dest, int destSize) {
    for (;;) {
        switch (ReadLine()) {
            case TLine::End:
                return 0;
            case TLine::ReadError:
                return Fail(StrF(S::HexCannotRead, {FFileName}));
            case TLine::TooLong:
                return Fail(StrF(S::HexLineTooLong, {FHexLinesRead}));
            case TLine::Ok:
                break;
        }
        if (FLineLen > 0) break;
        // Empty lines carry nothing; the records go on after them.
    }
    const long long line = FHexLinesRead;
    if (FLine[0] != ':') return Fail(StrF(S::HexLineNotRecord, {line}));
    const int digits = FLineLen - 1;
    for (int i = 1; i < FLineLen; ++i)
        if (kHexValue[uint8_t(FLine[i])] == kNotHex) return Fail(StrF(S::HexLineNotHex, {line}));
    if (digits % 2 != 0) return Fail(StrF(S::HexLineOddDigits, {line}));
    const int size = digits / 2;
    if (size < 5 || size > kHexMaxRecordBytes || size > destSize)
        return Fail(StrF(S::HexLineBadLength, {line}));
    const auto* hex = reinterpret_cast<const uint8_t*>(FLine.data() + 1);
    uint8_t sum = 0;
    for (int i = 0; i < size; ++i) {
        const uint8_t b = uint8_t((kHexValue[hex[2 * i]] << 4) | kHexValue[hex[2 * i + 1]]);
        dest[i] = b;
        sum = uint8_t(sum + b);
    }
    if (dest[0] + 5 != size) return Fail(StrF(S::HexLineBadLength, {line}));
    if (sum != 0) return Fail(StrF(S::HexLineBadChecksum, {line}));
    if ((dest[3] == HEX_EXT_SEGMENT_ADDRESS || dest[3] == HEX_EXT_LINEAR_ADDRESS) && dest[0] != 2)
        return Fail(StrF(S::HexLineBadAddressRecord, {line}));
    return size;
}

bool THexFile::GetHexImageInfo(THexImageInfo& info) {
    FHexImage.assign(kHexImageSize, 0xFF);
    if (!RewindHexFile()) return false;

    uint64_t highestEnd = 0;
    uint32_t lowest = 0xFFFFFFFFu;
    uint32_t segmentBase = 0;
    uint32_t linearBase = 0;
    bool anyData = false;
    uint8_t rec[kHexMaxRecordBytes];
    for (;;) {
        const int n = ReadHexRecord(rec, kHexMaxRecordBytes);
        if (n < 0) return false;
        if (n == 0) break;
        const uint8_t count = rec[0];
        const uint32_t address = uint32_t(rec[1] << 8 | rec[2]);
        switch (rec[3]) {
            case HEX_DATA: {
                // The device's linker writes physical addresses; the bootloader maps them
                // into the cached segment by setting the top bit.
                const uint32_t a = (address + linearBase + segmentBase) | 0x80000000u;
                if (a >= kHexBootMemoryStart) break;  // boot memory is not part of the image
                if (a < kHexImageBase ||
                    uint64_t(a) + count > uint64_t(kHexImageBase) + kHexImageSize) {
                    FLastError =
                        StrF(S::HexRecordOutside, {FHexLinesRead, QString::asprintf("%08X", a)});
                    return false;
                }
                highestEnd = std::max<uint64_t>(highestEnd, uint64_t(a) + count);
                lowest = std::min(lowest, a);
                std::memcpy(FHexImage.data() + (a - kHexImageBase), rec + 4, count);
                anyData = true;
                break;
            }
            case HEX_END_OF_FILE:
                break;  // the records end with the file, not with this record
            case HEX_EXT_SEGMENT_ADDRESS:
                // Intel HEX defines the segment base as the 16-bit segment value times 16;
                // records are placed there, so the image is the one any Intel HEX tool
                // builds from the same file. (Segment addresses reach 0x10FFEF at most, so
                // such data always lies below the program memory and is refused.)
                segmentBase = uint32_t(rec[4] << 8 | rec[5]) * 16u;
                linearBase = 0;
                break;
            case HEX_EXT_LINEAR_ADDRESS:
                linearBase = uint32_t(rec[4]) << 24 | uint32_t(rec[5]) << 16;
                segmentBase = 0;
                break;
            default:
                // Start addresses and unknown types: the bootloader drops its bases here.
                segmentBase = 0;
                linearBase = 0;
                break;
        }
    }
    if (!anyData) {
        FLastError = Str(S::HexNoData);
        return false;
    }
    // The bootloader aligns the start down to a word and raises the end by its remainder
    // modulo 4 (not always to a word); the device is asked for exactly this range.
    const uint32_t start = lowest - (lowest & 3u);
    const uint64_t end = highestEnd + (highestEnd & 3u);
    if (end > uint64_t(kHexImageBase) + kHexImageSize) {
        FLastError = Str(S::HexImageEndOutside);
        return false;
    }
    info.Start = start;
    info.Length = uint32_t(end - start);
    info.Crc = CalculateCrc(FHexImage.data() + (start - kHexImageBase), info.Length, 0);
    return true;
}

QString FormatHexImageInfo(const THexImageInfo& info) {
    return QString::asprintf("start=0x%08X length=0x%X crc=0x%04X", info.Start, info.Length,
                             unsigned(info.Crc));
}

bool ReadHexImageInfo(const QString& fileName, THexImageInfo& info, QString& error) {
    THexFile file;
    if (!file.OpenHexFile(fileName) || !file.GetHexImageInfo(info)) {
        error = file.LastError();
        return false;
    }
    return true;
}

}  // namespace velquin
