#pragma once
// Access levels, the password table and the level of a password.

#include <QString>
#include <array>
#include <cstdint>

namespace velquin {

using TAccessLevel = uint32_t;

// Ordered by their unsigned value; every threshold is an unsigned comparison.
inline constexpr TAccessLevel LEVEL_0 = 0x00000080u;
inline constexpr TAccessLevel LEVEL_1 = 0x00008000u;
inline constexpr TAccessLevel LEVEL_2 = 0x00800000u;
inline constexpr TAccessLevel LEVEL_3 = 0x08000000u;
inline constexpr TAccessLevel LEVEL_4 = 0x10000000u;
inline constexpr TAccessLevel LEVEL_ADMIN = 0x80000000u;

/// "Level 0" … "Level 4", "Administrator"; any other code reads "Level 0".
QString LevelName(TAccessLevel code);

using TDigest = std::array<unsigned char, 16>;

/// MD5 of P + T + S, T being the password in the single-byte code page without leading
/// and trailing characters up to code 32.
TDigest PasswordDigest(const QString& password);

struct TPasswordRecord {
    TAccessLevel Level;
    TDigest Digest;
};

/// The five-record password table: Administrator, Level 3, Level 2, Level 1, Level 4.
class TPasswordTable {
public:
    TPasswordTable();  ///< the built-in defaults

    /// Loads "udat.dat" (64 bytes: records 1..4). A missing file changes nothing; a short
    /// one keeps the defaults for the records it lacks and is rewritten whole.
    /// Returns false only when such a rewrite failed.
    bool Load(const QString& udatPath);
    /// The level of a password: the first record with an equal digest, else Level 1.
    TAccessLevel LevelOf(const QString& password) const;

    enum class TChange {
        Changed,
        NotChangeable,  ///< only Level 1 to Level 4 are kept in "udat.dat"
        Empty,          ///< nothing but blanks
        UsedByAnother,  ///< another level's password: the logon would give that level
        NotWritten,     ///< the file could not be written; nothing changed
    };
    /// Gives `level` (Level 1 to Level 4) a new password and writes the four stored digests
    /// to `udatPath` in one step, the owner's alone when the file is new. The table changes
    /// only once the file is written, and the new password counts from then on.
    TChange ChangePassword(TAccessLevel level, const QString& password, const QString& udatPath);

    const std::array<TPasswordRecord, 5>& Records() const { return FRecords; }

private:
    QByteArray UdatBytes() const;

    std::array<TPasswordRecord, 5> FRecords;
};

/// The process-wide level, Level 4 at start, changed only by logon.
class TUserSession {
public:
    TAccessLevel CurrentAccessLevel = LEVEL_4;
    TPasswordTable Passwords;

    /// Sets the level from a password; true when the level changed.
    bool Logon(const QString& password);
};

}  // namespace velquin
