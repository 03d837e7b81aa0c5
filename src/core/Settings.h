#pragma once
// The settings file beside the program ("<program file>.ini"). The program only reads it;
// the command line moves a practice to another database by changing its `[Database] Path`.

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

/// Sets `[Database] Path` of the settings file `iniPath` to `path`, where Read finds it;
/// every other line stays as it stands. A missing file is made with that one setting. The
/// file is replaced in one step: false when it cannot be read or written (it stays as it
/// was) or when `path` holds a line break.
bool WriteDatabasePath(const QString& iniPath, const QString& path);

}  // namespace velquin
