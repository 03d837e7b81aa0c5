#pragma once
// The two folders the program distinguishes: the program folder (settings file, database,
// backups, trigger files, templates) and the working folder, where bare file names are
// looked up. Both are decided once at start-up and passed to whoever needs them.
//
// The program folder is the executable's folder, as long as the program runs from a folder
// of its own (a build, a portable copy). An installed program cannot keep its data beside
// its executable: its folder belongs to the system (and may not be written), and every user
// of the machine needs a practice of their own. It uses the user's data folder instead,
// seeded on its first start with the defaults installed under share/.

#include <QString>
#include <QStringList>
#include <functional>

namespace velquin {

/// Base name of the desktop program's file; the settings file is this name + ".ini". It also
/// names the user's data folder and the defaults folder of an installed program.
inline constexpr const char* kProgramFileName = "velquin-program-manager";

/// Where the program folder was taken from.
enum class TProgramDirOrigin {
    Given,       ///< passed in (--program-dir, a test)
    Variable,    ///< $VELQUIN_PROGRAM_DIR
    Executable,  ///< the folder of the running executable
    UserData,    ///< the user's data folder of an installed program
};

struct TFolders {
    QString ProgramDir;  ///< absolute, without trailing separator
    QString WorkingDir;  ///< absolute, without trailing separator
    TProgramDirOrigin Origin = TProgramDirOrigin::Given;

    /// What the choice of the program folder looks at; filled from the running process by
    /// FromProcess(), filled by hand in tests.
    struct TSources {
        QString GivenDir;       ///< --program-dir or the start-up option; empty = none
        QString VariableDir;    ///< $VELQUIN_PROGRAM_DIR; empty = unset
        QString ExecutableDir;  ///< folder of the running executable
        QString CurrentDir;     ///< the process's current folder
        QString UserDataDir;    ///< <user data location>/velquin-program-manager
        /// <executable folder>/../share/velquin-program-manager: present only in an
        /// installation, with the default side files that seed a new user data folder.
        QString DefaultsDir;
        /// Whether this process may create and replace files in a folder.
        std::function<bool(const QString&)> Writable;

        static TSources FromProcess(const QString& givenDir = {});
    };

    /// Program folder = `overrideDir` when not empty, else $VELQUIN_PROGRAM_DIR when set,
    /// else the folder of the running executable, unless that is an installed program's
    /// folder (see Choose). Working folder = current folder.
    static TFolders Resolve(const QString& overrideDir = {});
    /// The choice itself. An executable folder counts as an installed program's when it
    /// cannot be written or when the defaults folder exists beside it; then the program
    /// folder is the user's data folder, created when missing and seeded from the defaults
    /// on that first start. Its working folder is the same folder: started from the desktop
    /// the current folder is the home folder, where the practice keeps none of its files.
    static TFolders Choose(const TSources& sources);

    /// Copies every file of `defaultsDir` that `dir` lacks into `dir` (writable by the
    /// user), and returns the names copied. Nothing is ever overwritten.
    static QStringList SeedFromDefaults(const QString& dir, const QString& defaultsDir);

    QString InProgramDir(const QString& name) const;
    QString InWorkingDir(const QString& name) const;
    /// "<program folder>/velquin-program-manager.ini"
    QString SettingsFile() const;
};

}  // namespace velquin
