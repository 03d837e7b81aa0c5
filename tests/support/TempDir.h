#pragma once
// Every test starts in a fresh temporary program folder of its own.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace velquin::test {

class TempDir {
public:
    TempDir();
    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const;
    /// Writes bytes to a file in the folder and returns its path.
    QString Write(const QString& name, const QByteArray& bytes) const;
    QByteArray Read(const QString& name) const;

private:
    QTemporaryDir FDir;
};

}  // namespace velquin::test
