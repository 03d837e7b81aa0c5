#pragma once
// The commands of velquin-cli. Each takes its arguments (without the command name),
// prints its result on standard output and returns the exit status (0 success, 1 failure,
// after one clear line on standard error).

#include <QStringList>

namespace velquin::cli {

struct TCommand {
    const char* Name;
    const char* Usage;
    /// What the command does, one or a few lines for "help COMMAND" and the manual page.
    const char* Summary;
    int (*Run)(const QStringList& args);
};

// Database set-up and inspection.
int CmdInitDb(const QStringList& args);
int CmdDbInfo(const QStringList& args);

// Firmware files.
int CmdHexInfo(const QStringList& args);

// The connected device (the simulator when VELQUIN_DEVICE_SIM is set).
int CmdDeviceInfo(const QStringList& args);
int CmdDevicePrograms(const QStringList& args);

// Program transfer.
int CmdSendProgram(const QStringList& args);
int CmdFlashFirmware(const QStringList& args);

// Updates: the update source checked, one file fetched.
int CmdCheckUpdate(const QStringList& args);
int CmdDownload(const QStringList& args);

// A sample practice for training and demonstrations.
int CmdSamplePractice(const QStringList& args);

// Program data files and the template lists.
int CmdExportProgram(const QStringList& args);
int CmdImportProgram(const QStringList& args);
int CmdListPrograms(const QStringList& args);
/// A program copied as a new customized template, as the Program Configuration page does.
int CmdCopyProgram(const QStringList& args);

// Editing the practice as the pages do: each command is one change of the database.
int CmdDeleteProgram(const QStringList& args);
int CmdNewProgram(const QStringList& args);
int CmdNewClient(const QStringList& args);
int CmdPasteDay(const QStringList& args);
int CmdSetSession(const QStringList& args);

// Backups, restore, import from another database and the spreadsheet export.
int CmdBackup(const QStringList& args);
int CmdRestore(const QStringList& args);
int CmdImportDb(const QStringList& args);
int CmdExportSheet(const QStringList& args);
/// The practice copied into another database (a server, or a file for the way back).
int CmdMigrate(const QStringList& args);

/// The practice's own password of one of Level 1 to Level 4, read from standard input.
int CmdSetPassword(const QStringList& args);

/// `text` with its control characters written as escapes ("\n", "\t", "\x1b", "\u202e"):
/// names from the database, a device or a file are printed through it, so that none can
/// split a line of output or send a sequence to the terminal. The names themselves stay as
/// they are.
QString EscapeControls(const QString& text);
/// Prints "velquin-cli: <text>" (escaped) on standard error and returns 1.
int Fail(const QString& text);
/// Takes "--name VALUE" out of `args`; empty when absent.
QString TakeOption(QStringList& args, const QString& name);
/// Takes "--name" out of `args`; true when it was present.
bool TakeFlag(QStringList& args, const QString& name);

}  // namespace velquin::cli
