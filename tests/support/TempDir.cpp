/*
 * Thin helpers over a QTemporaryDir: paths inside it, and writing and reading whole files.
 */
#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace velquin::test {

TempDir::TempDir() { EXPECT_TRUE(FDir.isValid()); }

QString TempDir::File(const QString& name) const { return QDir(FDir.path()).filePath(name); }

QString TempDir::Write(const QString& name, const QByteArray& bytes) const {
    QFile f(File(name));
    // A failed open is only a non-fatal expectation; nothing is written, but the path is still
    // returned.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return f.fileName();
}

QByteArray TempDir::Read(const QString& name) const {
    QFile f(File(name));
    // A missing or unreadable file reads as an empty array.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace velquin::test
