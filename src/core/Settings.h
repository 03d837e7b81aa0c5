#pragma once
// The read-only settings file beside the program ("<program file>.ini").

#include <QString>

namespace velquin {

struct TSettings {
    bool AutomaticSWInstall = false;   ///< [Update] AutomaticSWInstall
    QString PMDataDllName;             ///< [PMData-DLL] Name
    bool IgnoreVelquinDevice = false;  ///< [VelquinDev] IgnoreVelquinDevice
    QString DatabasePath;              ///< [Database] Path

    /// Reads the file; a missing file or key leaves the default. Never writes.
    static TSettings Read(const QString& iniPath);
};

}  // namespace velquin
