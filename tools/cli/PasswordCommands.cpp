// set-password: the administrator gives Level 1 to Level 4 the practice's own passwords, kept
// in "udat.dat" of the working folder the desktop program reads them from.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "Commands.h"
#include "Folders.h"
#include "Strings.h"
#include "User_u.h"

namespace velquin::cli {
namespace {

/// One line of standard input without its line end; nullopt at the end of the input. On a
/// terminal `prompt` is shown and what is typed is not echoed.
std::optional<QString> ReadSecretLine(const char* prompt) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            quiet.c_lflag |= ECHONL;
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!got) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

}  // namespace

int CmdSetPassword(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, QStringLiteral("--program-dir"));
    const QString levelName = TakeOption(args, QStringLiteral("--level"));
    if (!args.isEmpty())
        return Fail(QStringLiteral("unexpected argument \"%1\"").arg(args.front()));
    std::optional<TAccessLevel> level;
    for (TAccessLevel code : {LEVEL_1, LEVEL_2, LEVEL_3, LEVEL_4})
        if (LevelName(code).compare(levelName.trimmed(), Qt::CaseInsensitive) == 0) level = code;
    if (!level) return Fail(QStringLiteral("--level must be one of \"Level 1\" to \"Level 4\""));

    // The same file the desktop program reads at start: the working folder of this practice.
    const QString udat = TFolders::Resolve(dir).InWorkingDir(QStringLiteral("udat.dat"));
    TPasswordTable passwords;
    if (!passwords.Load(udat)) return Fail(QStringLiteral("cannot rewrite %1").arg(udat));

    const std::optional<QString> password = ReadSecretLine("New password: ");
    if (!password) return Fail(QStringLiteral("no password on standard input"));
    if (::isatty(STDIN_FILENO) == 1) {
        const std::optional<QString> repeated = ReadSecretLine("Repeat password: ");
        if (repeated != password) return Fail(Str(S::PwdChangeMismatch));
    }
    switch (passwords.ChangePassword(*level, *password, udat)) {
        case TPasswordTable::TChange::Changed:
            std::printf("password_changed level=\"%s\" file=%s\n",
                        LevelName(*level).toUtf8().constData(),
                        EscapeControls(udat).toUtf8().constData());
            return 0;
        case TPasswordTable::TChange::Empty:
            return Fail(Str(S::PwdChangeEmpty));
        case TPasswordTable::TChange::UsedByAnother:
            return Fail(Str(S::PwdChangeInUse));
        case TPasswordTable::TChange::NotChangeable:
            return Fail(StrF(S::PwdChangeNotChangeable, {LevelName(*level)}));
        case TPasswordTable::TChange::NotWritten:
            break;
    }
    return Fail(StrF(S::PwdChangeNotWritten, {udat}));
}

}  // namespace velquin::cli
