#pragma once
// The two folders the program distinguishes: the program folder (settings file, database,
// backups, trigger files, templates) and the working folder, where bare file names are
// looked up. Both are decided once at start-up and passed to whoever needs them.

#include <QString>

namespace velquin {

/// Base name of the desktop program's file; the settings file is this name + ".ini".
inline constexpr const char* kProgramFileName = "velquin-program-manager";

struct TFolders {
    QString ProgramDir;  ///< absolute, without trailing separator
    QString WorkingDir;  ///< absolute, without trailing separator

    /// Program folder = `overrideDir` when not empty, else $VELQUIN_PROGRAM_DIR when set,
    /// else the folder of the running executable. Working folder = current folder.
    static TFolders Resolve(const QString& overrideDir = {});

    QString InProgramDir(const QString& name) const;
    QString InWorkingDir(const QString& name) const;
    /// "<program folder>/velquin-program-manager.ini"
    QString SettingsFile() const;
};

}  // namespace velquin
