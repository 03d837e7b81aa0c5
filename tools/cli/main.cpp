/*
 * Runs the command-line tool from a table of commands, each with a name, a usage line, a summary
 * and a handler. main answers --version, the help word and any -h/--help from argv before a
 * QCoreApplication exists, so these paths open no practice. Otherwise it builds the application,
 * takes the first argument as the command name and passes the remaining arguments to that
 * command's handler. The handler's return value becomes the exit status. A missing or unknown
 * command prints the usage list on standard error and exits with 1.
 */
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Commands.h"
#include "ProgramHelp.h"

using namespace velquin::cli;

namespace {
// The order of this table is the order of the help and usage listings. Lookup is linear and stops
// at the first match, so a repeated name would hide every later entry with that name. A Summary
// may contain "\n"; PrintHelp indents each continuation line, and PrintCommandHelp prints the
// lines unindented.
const TCommand kCommands[] = {
    {"init-db", "init-db [--program-dir DIR]",
     "Opens the practice's database as the program's start-up does (creating it with its\n"
     "tables and reference rows when it is missing) and prints the counts of tables,\n"
     "predefined filters and headset types.",
     CmdInitDb},
    {"db-info", "db-info [--program-dir DIR]",
     "Prints the number of rows of every table of the practice's database; the file is\n"
     "only read.",
     CmdDbInfo},
    {"hex-info", "hex-info FILE",
     "Reads a firmware file (Intel HEX) and prints what the program would ask the device\n"
     "to verify for it.",
     CmdHexInfo},
    {"device-info", "device-info [--timeout S]",
     "Identifies the connected device (the simulator when VELQUIN_DEVICE_SIM is set) and\n"
     "prints its name, ID, hardware and firmware versions and its slots.",
     CmdDeviceInfo},
    {"device-programs", "device-programs [--program-dir DIR] [--timeout S]",
     "Reads the program table of the connected device and prints each slot as the Programs\n"
     "page shows it.",
     CmdDevicePrograms},
    {"send-program", "send-program --program-dir DIR PROGRAM_ID SLOT",
     "Writes a program of the database into a slot of the connected device, with the\n"
     "options the Programs page starts with.",
     CmdSendProgram},
    {"flash-firmware", "flash-firmware FILE [--timeout S]",
     "Updates the firmware of the connected device through its bootloader, reporting every\n"
     "step.",
     CmdFlashFirmware},
    {"check-update", "check-update [--program-dir DIR] [--cacert FILE]",
     "Checks the update source named in update.ini and prints what it offers.", CmdCheckUpdate},
    {"download",
     "download [--program-dir DIR] URL DEST [--ranged] [--cacert FILE] [--ftp-user USER "
     "--ftp-password PASSWORD]",
     "Fetches one file over HTTP(S) or FTP into DEST through the program's download thread.",
     CmdDownload},
    {"sample-practice", "sample-practice [--program-dir DIR]",
     "Creates a new database with a small practice for training and demonstrations:\n"
     "templates of each kind and three clients with programs, whose sources the simulated\n"
     "device holds.",
     CmdSamplePractice},
    {"export-program", "export-program --program-dir DIR PROGRAM_ID FILE --level LEVEL",
     "Writes a program as a program data file (.dat) for the given access level.",
     CmdExportProgram},
    {"import-program", "import-program --program-dir DIR FILE --as-level LEVEL",
     "Reads a program data file into the database as a template, as the given access level\n"
     "may.",
     CmdImportProgram},
    {"list-programs", "list-programs [--program-dir DIR]",
     "Prints the templates of the SR, CUSTOM and ER lists: ID, list, days and name.",
     CmdListPrograms},
    {"backup", "backup --program-dir DIR",
     "Saves the database as a backup file (.bak) in the program folder, as the Tools page's\n"
     "\"Save Database\" does.",
     CmdBackup},
    {"restore", "restore --program-dir DIR FILE",
     "Replaces the practice's database with a backup file of a program database.", CmdRestore},
    {"import-db", "import-db --program-dir DIR SOURCE [--sr ID...] [--custom-and-clients]",
     "Imports SR templates (by their IDs in SOURCE), or the customized templates with the\n"
     "clients and their programs, from another program database.",
     CmdImportDb},
    {"migrate", "migrate --program-dir DIR --to TARGET [--keep-settings]",
     "Copies the practice from the database it uses now into TARGET, a PostgreSQL\n"
     "connection string (postgresql://USER@HOST/DATABASE) or an SQLite file, every row\n"
     "with its ID, and prints the rows of each table. TARGET must be new or empty; its\n"
     "password comes from ~/.pgpass or PGPASSWORD. Only after a complete copy does the\n"
     "settings file's [Database] Path name TARGET; --keep-settings leaves it unchanged.\n"
     "Close the program on every workstation first.",
     CmdMigrate},
    {"export-sheet", "export-sheet --program-dir DIR PROGRAM_ID OUT",
     "Fills a copy of the spreadsheet template with a program and writes it to OUT.",
     CmdExportSheet},
    {"copy-program", "copy-program --program-dir DIR PROGRAM_ID NAME [--days N]",
     "Copies a program as a new customized template named NAME (its first N days), as the\n"
     "Program Configuration page's copy does.",
     CmdCopyProgram},
    {"delete-program", "delete-program --program-dir DIR PROGRAM_ID",
     "Deletes a client's program or a customized template (CUSTOM or ER) with all its days\n"
     "and sessions. The standard (SR) templates are kept.",
     CmdDeleteProgram},
    {"new-program", "new-program --program-dir DIR NAME [--days N] [--er]",
     "Creates a customized template (CUSTOM, or ER with --er) named NAME with N days (1 to\n"
     "20, default 1) of four new sessions each, as the Program Configuration page creates\n"
     "one.",
     CmdNewProgram},
    {"new-client", "new-client --program-dir DIR NAME FIRST_NAME [--program TEMPLATE_ID]...",
     "Adds a client with a copy of each named template (all its days) as the client's\n"
     "programs; the client and the programs are saved together or not at all.",
     CmdNewClient},
    {"paste-day", "paste-day --program-dir DIR FROM_PROGRAM FROM_DAY TO_PROGRAM TO_DAY",
     "Writes the sessions of one day over the sessions of the same numbers of another day,\n"
     "as pasting a copied day into a day grid does; all of the day or nothing.",
     CmdPasteDay},
    {"set-session", "set-session --program-dir DIR PROGRAM_ID DAY SESSION FIELD VALUE",
     "Changes one value of one session, as a cell edit of a day grid does. FIELD is one of\n"
     "delay, presession, minutes, bone, c11, c12, c21, c22.",
     CmdSetSession},
    {"set-password", "set-password [--program-dir DIR] --level LEVEL",
     "Gives LEVEL (\"Level 1\" to \"Level 4\") a new password, read from standard input\n"
     "(asked twice without echo on a terminal), and saves the practice's passwords in\n"
     "udat.dat of the working folder, readable by its owner only.",
     CmdSetPassword},
};

// Exact, case-sensitive comparison against each Name in table order. It returns nullptr when
// nothing matches, which every caller treats as an unknown command.
const TCommand* CommandNamed(const QString& name) {
    for (const auto& c : kCommands)
        if (name == QLatin1String(c.Name)) return &c;
    return nullptr;
}

/// The whole help: what the executable is, every command with its usage and what it does,
/// the options and the environment. The manual page is made from it.
void PrintHelp(FILE* out) {
    // The fixed heading is written first and the per-command list is generated after it, so a new
    // entry in kCommands appears in the help without editing this text.
    std::fputs(
        "Usage: velquin-cli COMMAND [ARGS]...\n"
        "  or:  velquin-cli help [COMMAND]\n"
        "The command-line companion of the Velquin Program Manager, for administrators and\n"
        "scripts: set up and inspect a practice's database, back it up and restore it,\n"
        "import, export and copy programs, talk to the device and fetch updates.\n"
        "\n"
        "Commands:\n",
        out);
    // Each command takes two lines: the usage line indented by two spaces, then its summary
    // indented by six.
    for (const auto& c : kCommands) {
        std::fprintf(out, "  %s\n", c.Usage);
        // Each embedded newline gets six spaces after it so continuation lines line up under the
        // first one. For example, "a\nb" becomes "a\n      b". The replacement works on a
        // QByteArray built from the literal, so the table's text is not touched.
        const QByteArray summary = QByteArray(c.Summary).replace("\n", "\n      ");
        std::fprintf(out, "      %s\n", summary.constData());
    }
    // The options and environment text below is fixed and is not derived from the table. A new
    // global option or variable has to be added here by hand.
    std::fputs(
        "\n"
        "Options:\n"
        "  -h, --help     display this help and exit (after a command: that command's help)\n"
        "      --version  output version information and exit\n"
        "  --program-dir DIR\n"
        "                 the practice's program folder (settings file, Data.db, backups);\n"
        "                 without it, the folder the desktop program would use\n"
        "\n"
        "Environment:\n"
        "  VELQUIN_PROGRAM_DIR  the program folder when --program-dir is not given\n"
        "  VELQUIN_DEVICE_SIM   the socket of a velquin-devsim device to talk to instead of\n"
        "                       USB devices\n"
        "\n"
        "Exit status:\n"
        "  0 on success, 1 on failure (after one line on standard error).\n"
        "\n"
        "See also velquin-program-manager(1) and velquin-devsim(1).\n",
        out);
}

// Writes to standard output, not standard error, because it answers an explicit request for help.
void PrintCommandHelp(const TCommand& c) {
    std::printf("Usage: velquin-cli %s\n%s\n", c.Usage, c.Summary);
}

// Always returns 1 so callers can return it directly as the exit status. Everything goes to
// standard error, leaving standard output empty for scripts.
int Usage() {
    std::fprintf(stderr, "usage: velquin-cli COMMAND [ARGS]\ncommands:\n");
    for (const auto& c : kCommands) std::fprintf(stderr, "  %s\n", c.Usage);
    std::fprintf(stderr, "\"velquin-cli --help\" tells what each command does.\n");
    return 1;
}

// Exit status after output: 0 only when stdout flushes and its error flag is clear. Help or
// version text that could not be written, for instance to a closed pipe, therefore gives status 1.
int Flushed() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// Only the exact spellings "--help" and "-h" count; forms such as "--help=x" do not.
bool IsHelpOption(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}
}  // namespace

int main(int argc, char** argv) {
    // Help and the version are answered before anything starts: no practice is opened.
    if (argc >= 2) {
        // Only the first argument is checked for --version and for the help word or option. After
        // a command name, "--version" is passed on to the command.
        const char* first = argv[1];
        if (std::strcmp(first, "--version") == 0) {
            std::printf("%s\n", velquin::VersionLine("velquin-cli").toUtf8().constData());
            return Flushed();
        }
        // Only the word form reads a second argument: "help init-db" prints that command's help,
        // while "--help init-db" prints the whole help.
        const bool helpWord = std::strcmp(first, "help") == 0;
        if (IsHelpOption(first) || helpWord) {
            if (helpWord && argc >= 3) {
                const TCommand* c = CommandNamed(QString::fromLocal8Bit(argv[2]));
                // An unknown name after "help" is reported through EscapeControls and followed by
                // the usage list, giving exit status 1.
                if (!c) {
                    std::fprintf(
                        stderr, "velquin-cli: unknown command \"%s\"\n",
                        EscapeControls(QString::fromLocal8Bit(argv[2])).toLocal8Bit().constData());
                    return Usage();
                }
                PrintCommandHelp(*c);
            } else {
                PrintHelp(stdout);
            }
            return Flushed();
        }
        // Any -h or --help after a known command name prints that command's help before it runs,
        // even in an option's value position. For example, "set-password --level -h" shows help
        // instead of taking "-h" as the level. After an unknown name nothing is scanned, and the
        // unknown-command path below reports it.
        if (const TCommand* c = CommandNamed(QString::fromLocal8Bit(first))) {
            for (int i = 2; i < argc; ++i)
                if (IsHelpOption(argv[i])) {
                    PrintCommandHelp(*c);
                    return Flushed();
                }
        }
    }

    // The application object is created only once help and version are ruled out. mid(1) drops the
    // program name from the argument list.
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Reached when no argument at all was given (argc below 2).
    if (args.isEmpty()) return Usage();
    const QString name = args.takeFirst();
    // The handler gets the arguments without the command name, and its return value is the
    // process's exit status.
    if (const TCommand* c = CommandNamed(name)) return c->Run(args);
    std::fprintf(stderr, "velquin-cli: unknown command \"%s\"\n",
                 EscapeControls(name).toLocal8Bit().constData());
    return Usage();
}
