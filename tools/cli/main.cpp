#include <QCoreApplication>
#include <cstdio>
#include <iterator>

#include "Commands.h"

using namespace velquin::cli;

namespace {
const TCommand kCommands[] = {
    {"init-db", "init-db [--program-dir DIR]", CmdInitDb},
    {"db-info", "db-info [--program-dir DIR]", CmdDbInfo},
    {"hex-info", "hex-info FILE", CmdHexInfo},
    {"device-info", "device-info [--timeout S]", CmdDeviceInfo},
    {"device-programs", "device-programs [--program-dir DIR] [--timeout S]", CmdDevicePrograms},
    {"send-program", "send-program --program-dir DIR PROGRAM_ID SLOT", CmdSendProgram},
    {"flash-firmware", "flash-firmware FILE [--timeout S]", CmdFlashFirmware},
    {"check-update", "check-update [--program-dir DIR] [--cacert FILE]", CmdCheckUpdate},
    {"download",
     "download [--program-dir DIR] URL DEST [--ranged] [--cacert FILE] [--ftp-user USER "
     "--ftp-password PASSWORD]",
     CmdDownload},
    {"sample-practice", "sample-practice [--program-dir DIR]", CmdSamplePractice},
    {"export-program", "export-program --program-dir DIR PROGRAM_ID FILE --level LEVEL",
     CmdExportProgram},
    {"import-program", "import-program --program-dir DIR FILE --as-level LEVEL",
     CmdImportProgram},
    {"list-programs", "list-programs [--program-dir DIR]", CmdListPrograms},
    {"backup", "backup --program-dir DIR", CmdBackup},
    {"restore", "restore --program-dir DIR FILE", CmdRestore},
    {"import-db", "import-db --program-dir DIR SOURCE [--sr ID...] [--custom-and-clients]",
     CmdImportDb},
    {"export-sheet", "export-sheet --program-dir DIR PROGRAM_ID OUT", CmdExportSheet},
    {"copy-program", "copy-program --program-dir DIR PROGRAM_ID NAME [--days N]", CmdCopyProgram},
};

int Usage() {
    std::fprintf(stderr, "usage: velquin-cli COMMAND [ARGS]\ncommands:\n");
    for (const auto& c : kCommands) std::fprintf(stderr, "  %s\n", c.Usage);
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return Usage();
    const QString name = args.takeFirst();
    for (const auto& c : kCommands)
        if (name == QLatin1String(c.Name)) return c.Run(args);
    std::fprintf(stderr, "velquin-cli: unknown command \"%s\"\n",
                 EscapeControls(name).toLocal8Bit().constData());
    return Usage();
}
