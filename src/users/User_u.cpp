#include "User_u.h"

#include <QCryptographicHash>
#include <QFile>

#include "Ansi.h"
#include "SafeFile.h"
#include "Strings.h"

namespace velquin {
namespace {

// The two fixed texts around every password before it is digested.
constexpr char kPrefixP[] = "{7A3F9C21-5E0B-4D86}";
constexpr char kSuffixS[] = "{B14E6A0D-92C7-3F58}";
static_assert(sizeof(kPrefixP) == 21 && sizeof(kSuffixS) == 21);

// Digests of the default passwords (given to the practice's administrator in the README).
constexpr TDigest kDefaultAdmin = {0x46, 0x89, 0x12, 0x1B, 0xDD, 0x71, 0xF9, 0x48,
                                   0xB3, 0x60, 0xDF, 0xAD, 0x98, 0x62, 0x7B, 0xEE};
constexpr TDigest kDefaultLevel3 = {0x3B, 0xC7, 0xA5, 0x57, 0x58, 0x0B, 0x2C, 0x0C,
                                    0x94, 0x43, 0x67, 0x89, 0x62, 0x3E, 0x30, 0xF9};
constexpr TDigest kDefaultLevel2 = {0x6A, 0x42, 0xC8, 0xA2, 0xB1, 0x06, 0x98, 0x00,
                                    0x71, 0x57, 0x7D, 0xAA, 0x06, 0x2B, 0x5F, 0x0C};
constexpr TDigest kDefaultLevel1 = {0x66, 0xC5, 0x26, 0x53, 0x1C, 0x18, 0x7C, 0x77,
                                    0x1E, 0xAE, 0x9F, 0xFA, 0xAB, 0xED, 0x32, 0x8B};
constexpr TDigest kDefaultLevel4 = {0x33, 0x82, 0x2D, 0x37, 0x8A, 0x77, 0x70, 0x22,
                                    0xA0, 0x27, 0x7C, 0x08, 0x0F, 0xB7, 0x5D, 0x29};

constexpr qint64 kUdatSize = 64;

}  // namespace

QString LevelName(TAccessLevel code) {
    switch (code) {
        case LEVEL_1:
            return Str(S::LevelName1);
        case LEVEL_2:
            return Str(S::LevelName2);
        case LEVEL_3:
            return Str(S::LevelName3);
        case LEVEL_4:
            return Str(S::LevelName4);
        case LEVEL_ADMIN:
            return Str(S::LevelNameAdmin);
        default:
            return Str(S::LevelName0);
    }
}

TDigest PasswordDigest(const QString& password) {
    QByteArray t = ToAnsi(password);
    qsizetype begin = 0, end = t.size();
    while (begin < end && static_cast<unsigned char>(t[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(t[end - 1]) <= 32) --end;
    const QByteArray text = QByteArray(kPrefixP) + t.mid(begin, end - begin) + QByteArray(kSuffixS);
    const QByteArray md5 = QCryptographicHash::hash(text, QCryptographicHash::Md5);
    TDigest d{};
    std::copy(md5.begin(), md5.end(), d.begin());
    return d;
}

TPasswordTable::TPasswordTable()
    : FRecords{{{LEVEL_ADMIN, kDefaultAdmin},
                {LEVEL_3, kDefaultLevel3},
                {LEVEL_2, kDefaultLevel2},
                {LEVEL_1, kDefaultLevel1},
                {LEVEL_4, kDefaultLevel4}}} {}

bool TPasswordTable::Load(const QString& udatPath) {
    // Only a regular file is read: a FIFO or a device in its place would stall the start,
    // and rewriting it would put a file where the practice keeps something else. Such a
    // name counts as missing.
    const TFileContent content = ReadRegularFileHead(udatPath, kUdatSize);
    if (!content.Ok()) return true;
    const QByteArray& bytes = content.Data;
    bool shortFile = false;
    for (int record = 1; record <= 4; ++record) {
        const qsizetype at = (record - 1) * 16;
        if (bytes.size() < at + 16) {
            shortFile = true;
            continue;
        }
        std::copy(bytes.begin() + at, bytes.begin() + at + 16, FRecords[record].Digest.begin());
    }
    if (!shortFile) return true;
    // Rewritten whole in one step, so a failed write never leaves it shorter.
    return WriteFileAtomically(udatPath, UdatBytes()) == TWriteResult::Ok;
}

QByteArray TPasswordTable::UdatBytes() const {
    QByteArray bytes;
    for (int record = 1; record <= 4; ++record)
        bytes.append(reinterpret_cast<const char*>(FRecords[record].Digest.data()), 16);
    return bytes;
}

TPasswordTable::TChange TPasswordTable::ChangePassword(TAccessLevel level, const QString& password,
                                                       const QString& udatPath) {
    int record = 0;
    for (int r = 1; r <= 4; ++r)
        if (FRecords[r].Level == level) record = r;
    if (record == 0) return TChange::NotChangeable;
    // The digest ignores leading and trailing blanks, so a blank password is an empty one.
    const TDigest digest = PasswordDigest(password);
    if (digest == PasswordDigest(QString())) return TChange::Empty;
    for (int r = 0; r < int(FRecords.size()); ++r)
        if (r != record && FRecords[r].Digest == digest) return TChange::UsedByAnother;
    TPasswordTable changed = *this;
    changed.FRecords[record].Digest = digest;
    if (WriteFileAtomically(udatPath, changed.UdatBytes()) != TWriteResult::Ok)
        return TChange::NotWritten;
    *this = changed;
    return TChange::Changed;
}

TAccessLevel TPasswordTable::LevelOf(const QString& password) const {
    const TDigest d = PasswordDigest(password);
    for (const auto& r : FRecords)
        if (r.Digest == d) return r.Level;
    return LEVEL_1;
}

bool TUserSession::Logon(const QString& password) {
    const TAccessLevel level = Passwords.LevelOf(password);
    const bool changed = level != CurrentAccessLevel;
    CurrentAccessLevel = level;
    return changed;
}

}  // namespace velquin
