// velquin-devsim: the simulated Velquin device.
//
//   velquin-devsim --socket PATH --state FILE [--slots N] [--no-extension]
//                  [--record-size 3776|3760]
//       serves the device on a Unix socket until SIGTERM or SIGINT. A new state file starts
//       with N empty slots (default 10) and an extension table unless --no-extension; an
//       existing one is loaded as it is; a damaged one is an error and is left untouched.
//   velquin-devsim dump --state FILE --slot K [--extension]
//       prints the record slot K holds, in hexadecimal, 32 bytes a line.
//   velquin-devsim ctl --socket PATH COMMAND...
//       sends one control command (plug, unplug, fault ..., help) and prints the answer.
//
// Exit status: 0 success, 1 failure (after one line on standard error).

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStringList>
#include <csignal>
#include <cstdio>

#include "DeviceSimulator.h"
#include "ProgramHelp.h"
#include "SimSocketServer.h"
#include "SimState.h"
#include "SimWire.h"

using namespace velquin;
using namespace velquin::devsim;

namespace {

// Picks one of three modes by the first argument: "dump" prints one record of a state file, "ctl"
// sends one control message over the socket and waits for its text answer, and anything else
// serves the device. Serving parses options, locks the state file, checks that no other process
// serves the socket, opens the simulator and then listens until a signal quits the event loop.
// Each mode takes its options out of the argument list, so any word left over is reported as
// unexpected. Every failure prints one line through Fail and gives exit status 1.
const char* kUsage =
    "usage:\n"
    "  velquin-devsim --socket PATH --state FILE [--slots N] [--no-extension]\n"
    "                 [--record-size 3776|3760]\n"
    "  velquin-devsim dump --state FILE --slot K [--extension]\n"
    "  velquin-devsim ctl --socket PATH COMMAND...   (\"ctl --socket PATH help\" lists them)\n";

// The answer to --help, and the manual page made from it.
const char kHelp[] =
    "Usage: velquin-devsim --socket PATH --state FILE [--slots N] [--no-extension]\n"
    "                      [--record-size 3776|3760]\n"
    "  or:  velquin-devsim dump --state FILE --slot K [--extension]\n"
    "  or:  velquin-devsim ctl --socket PATH COMMAND...\n"
    "A simulated Velquin device for training, demonstrations and tests: the Program\n"
    "Manager and velquin-cli talk to it instead of a USB device when VELQUIN_DEVICE_SIM\n"
    "names its socket.\n"
    "\n"
    "The first form serves the device on a Unix socket until SIGTERM or SIGINT. Its\n"
    "program slots, files and settings are kept in the state file: a new state file\n"
    "starts with N empty slots (default 10) and an extension table unless\n"
    "--no-extension is given; an existing one is loaded as it is; a damaged one is an\n"
    "error and is left untouched.\n"
    "\n"
    "\"dump\" prints the record slot K of a state file holds (with --extension its\n"
    "extension record), in hexadecimal, 32 bytes a line.\n"
    "\n"
    "\"ctl\" sends one control command to a running device and prints the answer:\n"
    "plug, unplug, restart, status, fault ..., set ..., file ..., slot ...;\n"
    "\"ctl --socket PATH help\" lists them with their arguments.\n"
    "\n"
    "Options:\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status:\n"
    "  0 on success, 1 on failure (after one line on standard error).\n"
    "\n"
    "See also velquin-program-manager(1) and velquin-cli(1).\n";

// Returns 1 so that a caller can return it directly as the exit status.
int Fail(const QString& text) {
    std::fprintf(stderr, "velquin-devsim: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// Prints the error line, then the short usage text; the long kHelp text is only for --help.
int Usage(const QString& text) {
    Fail(text);
    std::fputs(kUsage, stderr);
    return 1;
}

/// Takes "--name VALUE" out of args; nullopt when absent, empty text when the value is.
std::optional<QString> TakeOption(QStringList& args, const QString& name) {
    // Only the first occurrence is taken. ["--slots","5","x"] gives "5" and leaves ["x"]; a
    // trailing "--slots" gives empty text and removes one element; "--socket --state" takes
    // "--state" as the socket's value.
    const int i = int(args.indexOf(name));
    if (i < 0) return std::nullopt;
    const QString value = i + 1 < args.size() ? args[i + 1] : QString();
    args.remove(i, i + 1 < args.size() ? 2 : 1);
    return value;
}

// Removes every occurrence, so a repeated flag counts once.
bool TakeFlag(QStringList& args, const QString& name) {
    return args.removeAll(name) > 0;
}

// "12" gives 12; "", "12a" or an option missing its value gives nullopt, which callers report as a
// range error.
std::optional<int> NumberOf(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// SIGTERM and SIGINT are turned into a byte on a socket pair that the event loop watches,
// so that the server stops between two messages and removes its socket file.
int gSignalFds[2] = {-1, -1};

// Only write() runs here, which is async-signal-safe; the byte goes into end 0 and the notifier
// watches end 1.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalFds[0], &byte, 1);
}

bool InstallSignalHandlers() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalFds) != 0) return false;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGINT, &action, nullptr) == 0;
}

int Serve(QCoreApplication& app, QStringList args) {
    const auto socketPath = TakeOption(args, "--socket");
    const auto statePath = TakeOption(args, "--state");
    const auto slotsText = TakeOption(args, "--slots");
    const auto recordSizeText = TakeOption(args, "--record-size");
    const bool noExtension = TakeFlag(args, "--no-extension");
    // All known options are already removed, so "--slots 5 extra" reports "extra".
    if (!args.isEmpty()) return Usage(QStringLiteral("unexpected argument \"%1\"").arg(args[0]));
    if (!socketPath || socketPath->isEmpty())
        return Usage(QStringLiteral("--socket PATH is needed"));
    if (!statePath || statePath->isEmpty()) return Usage(QStringLiteral("--state FILE is needed"));
    // An absent --slots means 10; a given one must be 1 to SIM_MAX_SLOTS (256).
    const auto slotCount = slotsText ? NumberOf(*slotsText) : std::optional<int>(SIM_DEFAULT_SLOTS);
    if (!slotCount || *slotCount < 1 || *slotCount > SIM_MAX_SLOTS)
        return Fail(QStringLiteral("--slots must be a number from 1 to %1").arg(SIM_MAX_SLOTS));
    const auto recordSize =
        recordSizeText ? NumberOf(*recordSizeText) : std::optional<int>(SIM_PROGRAM_RECORD_SIZE);
    if (!recordSize ||
        (*recordSize != SIM_PROGRAM_RECORD_SIZE && *recordSize != SIM_PROGRAM_RECORD_SIZE_SHORT))
        return Fail(QStringLiteral("--record-size must be %1 or %2")
                        .arg(SIM_PROGRAM_RECORD_SIZE)
                        .arg(SIM_PROGRAM_RECORD_SIZE_SHORT));

    // Two simulators writing one state file would undo each other's writes.
    QLockFile lock(*statePath + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    // tryLock(0) tries once without waiting; the lock is held until `lock` is destroyed when Serve
    // returns.
    if (!lock.tryLock(0))
        return Fail(QStringLiteral("%1 is in use by another velquin-devsim").arg(*statePath));

    // Checked before the state file is opened, so a busy socket ends the run before the simulator
    // is built.
    if (TSimSocketServer::SocketInUse(*socketPath))
        return Fail(QStringLiteral("%1 is served by another process").arg(*socketPath));
    QString error;
    auto sim =
        TDeviceSimulator::OpenStateFile(*statePath, *slotCount, !noExtension, *recordSize, &error);
    if (!sim) return Fail(error);
    // A failed save only warns; the device keeps serving from its in-memory state.
    QObject::connect(sim.get(), &TDeviceSimulator::StateSaveFailed, [](const QString& why) {
        std::fprintf(stderr, "velquin-devsim: warning: %s\n", why.toLocal8Bit().constData());
    });

    // Installed only after the state opened; a signal before this point has its default effect.
    if (!InstallSignalHandlers()) return Fail(QStringLiteral("cannot watch for SIGTERM"));
    QSocketNotifier signalNotifier(gSignalFds[1], QSocketNotifier::Read);
    // Reading the byte empties the socket pair so the notifier does not fire again for the same
    // signal.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(gSignalFds[1], &byte, 1);
        app.quit();
    });

    // The server is declared after `sim`, so it is destroyed first and never outlives the
    // simulator it refers to.
    TSimSocketServer server(*sim);
    if (!server.Listen(*socketPath, &error)) return Fail(error);
    const TSimDeviceState& s = sim->State();
    std::printf("velquin-devsim: serving %s (state %s: %d slots, %d-byte records, %s)\n",
                socketPath->toLocal8Bit().constData(), statePath->toLocal8Bit().constData(),
                s.SlotCount(), s.RecordSize,
                s.HasExtension ? "extension table" : "no extension table");
    // Flushed so that a process reading standard output through a pipe sees the line before the
    // event loop starts.
    std::fflush(stdout);
    const int status = app.exec();
    // Runs after the loop ends on a signal, so the socket file is removed on the way out.
    server.Close();
    return status;
}

int Dump(QStringList args) {
    const auto statePath = TakeOption(args, "--state");
    const auto slotText = TakeOption(args, "--slot");
    const bool extension = TakeFlag(args, "--extension");
    if (!args.isEmpty()) return Usage(QStringLiteral("unexpected argument \"%1\"").arg(args[0]));
    if (!statePath || statePath->isEmpty()) return Usage(QStringLiteral("--state FILE is needed"));
    if (!slotText) return Usage(QStringLiteral("--slot K is needed"));
    QString error;
    const auto state = LoadSimState(*statePath, &error);
    if (!state) return Fail(error);
    const auto slot = NumberOf(*slotText);
    // The range comes from the loaded file: with 10 slots, --slot must be 0 to 9.
    if (!slot || *slot < 0 || *slot >= state->SlotCount())
        return Fail(QStringLiteral("--slot must be 0 to %1").arg(state->SlotCount() - 1));
    if (extension && !state->HasExtension)
        return Fail(QStringLiteral("the device in %1 has no extension table").arg(*statePath));
    // Extensions holds one record per slot when HasExtension, which was checked just above.
    const QByteArray& record =
        extension ? state->Extensions[size_t(*slot)] : state->Programs[size_t(*slot)];
    // Hexadecimal text is plain ASCII, so Latin-1 conversion keeps it unchanged.
    std::fputs(DumpRecordHex(record).toLatin1().constData(), stdout);
    return 0;
}

int Control(QStringList args) {
    const auto socketPath = TakeOption(args, "--socket");
    if (!socketPath || socketPath->isEmpty())
        return Usage(QStringLiteral("--socket PATH is needed"));
    if (args.isEmpty()) return Usage(QStringLiteral("a control command is needed"));
    QLocalSocket socket;
    socket.connectToServer(*socketPath);
    if (!socket.waitForConnected(2000))
        return Fail(
            QStringLiteral("cannot connect to %1: %2").arg(*socketPath, socket.errorString()));
    // Remaining words are joined with blanks: "ctl --socket p fault x 3" sends "fault x 3".
    socket.write(SimWire::EncodeControl(args.join(' ')));
    SimWire::TSimWireReader reader;
    QElapsedTimer clock;
    clock.start();
    // Five seconds in all, spent in 100 ms waits so the clock is checked between them.
    while (clock.elapsed() < 5000) {
        // Presence messages come first; the answer is the one text message.
        while (auto message = reader.Next()) {
            // Any message other than a text message, such as a presence report, is skipped.
            if (message->Type != SimWire::SW_TEXT) continue;
            const QString text = QString::fromUtf8(message->Payload);
            std::printf("%s\n", text.toLocal8Bit().constData());
            // Exit status 0 only when the answer begins with "OK".
            return text.startsWith(QLatin1String("OK")) ? 0 : 1;
        }
        if (reader.Failed()) return Fail(QStringLiteral("the simulator sent a broken message"));
        // The closed state counts only once nothing is left to read, so an answer sent just before
        // closing is still read.
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0)
            return Fail(QStringLiteral("the simulator closed the connection"));
        // Data already buffered is taken without waiting; otherwise it waits at most 100 ms for
        // more.
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(100))
            reader.Append(socket.readAll());
    }
    return Fail(QStringLiteral("no answer from %1").arg(*socketPath));
}

}  // namespace

int main(int argc, char** argv) {
    // Handles --help and --version before QCoreApplication is created; an empty result means
    // neither was asked.
    if (const auto status = AnswerHelpOrVersion(argc, argv, "velquin-devsim", kHelp))
        return *status;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    if (args[0] == QLatin1String("dump")) return Dump(args.mid(1));
    if (args[0] == QLatin1String("ctl")) return Control(args.mid(1));
    // Any other first word, including an option, starts the server, which rejects it if it is
    // unknown.
    return Serve(app, args);
}
