#pragma once
// Start-up pieces that need no window: the command-line switch, the single-instance
// lock and the optional list-names library.

#include <QLibrary>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace velquin {

struct TCommandLineResult {
    bool CheckContentFile = false;
    /// Set when the one argument was neither a boolean word nor a number; the program
    /// starts with the comparison off and says so.
    std::optional<QString> Rejected;
};

/// `args` without the program name. Exactly one argument: "true"/"false" in any case or
/// a number (non-zero = true). Anything else leaves the switch off.
TCommandLineResult ParseCommandLine(const QStringList& args);

/// The folder of the single-instance lock: the user's runtime folder (XDG_RUNTIME_DIR),
/// so every user of the machine has a lock of their own. Without one the folder is
/// "runtime-<user>" in the system's temporary folder, never below TMPDIR, so that an
/// instance started with another TMPDIR still finds the lock. Empty when no folder of
/// this user's own can be had.
QString SingleInstanceLockDir();

/// Held for the life of the process; a second holder of the same name is refused. A lock
/// left by an instance that is gone (crashed, killed) is taken over.
class TSingleInstance {
public:
    /// `lockDir` empty = SingleInstanceLockDir().
    explicit TSingleInstance(const QString& name, const QString& lockDir = {});
    /// True when this process now holds the lock; false when another instance holds it.
    /// Any other failure to take the lock lets the program start normally.
    bool Acquire();
    /// Empty when there was no folder for the lock.
    QString LockPath() const { return FLock ? FLock->fileName() : QString(); }

private:
    std::unique_ptr<QLockFile> FLock;
};

/// Titles the optional list-names library supplies.
struct TPMListNames {
    QString LongSR, LongER, LongCUSTOM;
    QString ShortSR, ShortER, ShortCUSTOM;
};

/// The optional library exporting GetPMListNames. Loaded once; unloaded when destroyed.
class TListNamesLibrary {
public:
    ~TListNamesLibrary();
    /// Loads `fileName` (relative names are taken from `programDir`); true when it loaded
    /// and exports GetPMListNames. That is `PMDataLoaded`.
    bool Load(const QString& fileName, const QString& programDir);
    bool Loaded() const { return FFunc != nullptr; }
    /// Calls the library; nullopt when it is not loaded.
    std::optional<TPMListNames> GetNames() const;
    void Unload();

private:
    using GetPMListNamesFn = void (*)(void* longNames, void* shortNames);
    QLibrary FLib;
    GetPMListNamesFn FFunc = nullptr;
};

}  // namespace velquin
