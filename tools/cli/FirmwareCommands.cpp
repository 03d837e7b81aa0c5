// Firmware commands: what the program would ask the device to verify for a firmware file.

#include <cstdio>

#include "Commands.h"
#include "HexFormat_u.h"

namespace velquin::cli {

int CmdHexInfo(const QStringList& args) {
    if (args.size() != 1) return Fail(QStringLiteral("usage: velquin-cli hex-info FILE"));
    THexImageInfo info;
    QString error;
    if (!ReadHexImageInfo(args.first(), info, error)) return Fail(error);
    std::printf("%s\n", FormatHexImageInfo(info).toLocal8Bit().constData());
    return 0;
}

}  // namespace velquin::cli
