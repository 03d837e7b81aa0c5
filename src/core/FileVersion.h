#pragma once
// Version of a program file. Our executables carry their version as a marker text
// compiled into the binary ("VQFILEVERSION:<major>.<minor>.<release>.<build>;"), the
// way a version resource travels with a program file on other systems.

#include <QString>
#include <cstdint>

namespace velquin {

class TFileVersion {
public:
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;

    QString Version() const;       ///< "Major.Minor.Release"
    QString FullVersion() const;   ///< "Major.Minor.Release.Build"
    QString ShortVersion() const;  ///< "Major.Minor"

    /// Fills the fields from the version marker of `fileName`; false (and the defaults)
    /// when the file cannot be read or carries no marker.
    bool GetFileVersion(const QString& fileName);
    /// The version this program was built as.
    static TFileVersion Compiled();
};

/// "Version %d.%d.%d" of a program file, empty when it carries no version.
QString VersionStringOf(const QString& fileName);

}  // namespace velquin
