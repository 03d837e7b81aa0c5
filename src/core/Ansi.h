#pragma once
// Single-byte texts (Windows-1252) exchanged with the device and used in password digests.
// The conversion happens only at those boundaries; inside the program texts are QString.

#include <QByteArray>
#include <QString>

namespace velquin {

/// Characters without a single-byte form become '?'.
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);
/// Text of a fixed-width field: up to the first NUL or the field's end.
QString FromAnsiField(const unsigned char* data, size_t width);

}  // namespace velquin
