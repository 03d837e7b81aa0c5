// Hostile owner and program names on their way into a device slot: each is written in the
// device's single-byte form, cut at its field's 24 bytes, and never read as a pattern.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "ProgramTransfer.h"

using namespace velquin;

namespace {

// Feeds hostile owner and program names through MakeDownloadOptions and ProgOwnerText and compares
// the raw 24-byte ProgName and ProgOwner arrays with the expected single-byte bytes. FieldBytes
// copies the fixed array whole, zeros included, so a missing cut or missing padding shows up as a
// byte mismatch. Padded builds the expected form for names shorter than the field.
template <size_t N>
QByteArray FieldBytes(const std::array<uint8_t, N>& field) {
    return QByteArray(reinterpret_cast<const char*>(field.data()), static_cast<qsizetype>(N));
}

// Zero-fills to exactly 24 bytes; resize would also shorten a longer input, so only short
// expectations are passed here.
QByteArray Padded(QByteArray bytes) {
    bytes.resize(24, '\0');
    return bytes;
}

}  // namespace

TEST(HostileSlotNames, EachNameIsTheFieldsSingleByteFormCutAt24Bytes) {
    // One character outside the basic plane takes two UTF-16 units, yet the cases expect a single
    // '?'. At the cut, 23 'a's plus that '?' fill all 24 bytes, so the trailing 'b' is dropped.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const struct {
        const char* what;
        QString name;
        QByteArray field;
    } cases[] = {
        {"patterns", QStringLiteral("%s %n %1 %d %%"), Padded("%s %n %1 %d %%")},
        {"quotes and semicolons", QStringLiteral("\"A\";'B';C"), Padded("\"A\";'B';C")},
        {"10 kB", QString(10240, u'x'), QByteArray(24, 'x')},
        {"cp1252 letters", QStringLiteral("\u20ACuro \u00E9t\u00E9"), Padded("\x80uro \xE9t\xE9")},
        {"combining accent", QStringLiteral("e\u0301cole"),
         Padded("\xE9"
                "cole")},
        {"right-to-left", QStringLiteral("\u05E9\u05DC\u05D5\u05DD 1"), Padded("???? 1")},
        {"direction override", QStringLiteral("\u202Eabc"), Padded("?abc")},
        {"outside the BMP", emoji + QStringLiteral("x") + emoji, Padded("?x?")},
        {"outside the BMP at the cut", QString(23, u'a') + emoji + QStringLiteral("b"),
         QByteArray(23, 'a') + '?'},
        {"a lone surrogate", QString(QChar(0xD800)) + QStringLiteral("z"), Padded("?z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same text goes in as both owner and program name, so both fields must equal the one
        // expected byte string.
        const TProgDownloadAddData d = MakeDownloadOptions({}, c.name, c.name);
        EXPECT_EQ(FieldBytes(d.ProgName), c.field);
        EXPECT_EQ(FieldBytes(d.ProgOwner), c.field);
    }
}

TEST(HostileSlotNames, ClientOwnerKeepsTwentyTwoCharacters) {
    const QString name = QStringLiteral("%s%n%1") + QString(40, u'y');
    // A client owner is cut to 22 characters before it reaches the 24-byte field, which leaves two
    // zero bytes of padding; the pattern signs at its head must come through as literal text.
    const QString owner = ProgOwnerText(TTransferSource::ClientList, name, false);
    EXPECT_EQ(owner, name.left(22));
    EXPECT_EQ(FieldBytes(MakeDownloadOptions({}, owner, {}).ProgOwner),
              Padded(name.left(22).toLatin1()));
}
