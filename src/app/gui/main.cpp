// The desktop program.
#include "ProgramHelp.h"
#include "ProgramManager.h"

namespace {
// The text printed for -h or --help: the single optional content comparison switch, the
// environment variables that choose the program folder and a simulated device, and the files the
// program keeps.
const char kHelp[] =
    "Usage: velquin-program-manager [SWITCH]\n"
    "Keep clients, devices and listening-training programs, author programs and copy\n"
    "them into a Velquin device over USB.\n"
    "\n"
    "SWITCH, when it is the only argument, is the content comparison switch: \"true\"\n"
    "(in any letter case) or a number other than 0 compares the content of a connected\n"
    "device with Content.txt in the working folder; \"false\" or 0 does not. Without it\n"
    "the content is not compared. One instance runs per user.\n"
    "\n"
    "Options:\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Environment:\n"
    "  VELQUIN_PROGRAM_DIR  the program folder (settings file\n"
    "                       velquin-program-manager.ini, Data.db, backups, trigger\n"
    "                       files, SourceListFilters.ini, the spreadsheet template);\n"
    "                       without it, the executable's folder, or for an installed\n"
    "                       program the user's data folder\n"
    "                       ($XDG_DATA_HOME/velquin-program-manager)\n"
    "  VELQUIN_DEVICE_SIM   the socket of a velquin-devsim device to talk to instead\n"
    "                       of USB devices\n"
    "\n"
    "Files:\n"
    "  velquin-program-manager.ini  settings: [Database] Path names the database\n"
    "  Data.db                      the practice's database (clients, devices, programs)\n"
    "  udat.dat                     the practice's passwords, in the working folder\n"
    "\n"
    "See also velquin-cli(1) for the same practice from the command line and\n"
    "velquin-devsim(1) for a simulated device.\n";
}  // namespace

// A help or version request ends the process with the status AnswerHelpOrVersion returns; with any
// other arguments it returns no value and the arguments pass on unchanged.
int main(int argc, char** argv) {
    // Answered before the application object exists: no window, no display, no file.
    if (const auto status =
            velquin::AnswerHelpOrVersion(argc, argv, "velquin-program-manager", kHelp))
        return *status;
    // TProgramManager::Main gets the original argc and argv, switch included, and its return value
    // becomes the process exit status.
    return velquin::TProgramManager::Main(argc, argv);
}
