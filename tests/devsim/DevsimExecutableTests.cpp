// velquin-devsim as a process: the socket protocol end to end, ctl, dump, and its handling
// of a damaged state file.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>

#include "HID_Msg.h"
#include "ProcessSupport.h"
#include "SimState.h"
#include "SimTestSupport.h"
#include "SimWire.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::devsim;

namespace {

// Path of velquin-devsim, from the DEVSIM_EXE compile definition.
const QString kExe = QStringLiteral(DEVSIM_EXE);

// Runs the executable once with `args` and a 10 s limit, capturing its exit code and output.
test::TToolRun RunTool(const QStringList& args) {
    return test::RunTool(kExe, args, {}, 10000);
}

/// A running simulator on `socket` with its state file `state`.
test::TDevsimProcess StartServer(const QString& socket, const QString& state,
                                 const QStringList& extra = {}) {
    // The server is given the socket and the state file, plus any further arguments in `extra`.
    return {kExe, socket, state, extra};
}

/// The program's side of the socket, blocking.
class TClient {
public:
    // Waits up to 3 s for the connection; a failure is not thrown and shows only through
    // Connected().
    explicit TClient(const QString& path) {
        FSocket.connectToServer(path);
        FSocket.waitForConnected(3000);
    }
    bool Connected() const { return FSocket.state() == QLocalSocket::ConnectedState; }
    // Flushing pushes the message out at once, since the client then blocks waiting for the
    // answer.
    void Send(const QByteArray& message) {
        FSocket.write(message);
        FSocket.flush();
    }
    /// The next message, or type 0 after 3 s without one.
    SimWire::TSimWireMessage Next() {
        // A message already complete in the reader is returned before reading more, so a second
        // message that came in the same read is not waited for. Each wait is capped at 100 ms so
        // the 3 s limit keeps being checked.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            if (auto m = FReader.Next()) return *m;
            if (FSocket.bytesAvailable() > 0 || FSocket.waitForReadyRead(100))
                FReader.Append(FSocket.readAll());
        }
        return {};
    }
    /// Writes one output report: the 'K' comes first, then one 'R' per answer.
    std::vector<THidMessage> Write(const THidMessage& request, bool* written) {
        // The write is first acknowledged; when the acknowledgement says refused, or cannot be
        // decoded, `written` is false and no answer is read. Otherwise exactly one 64-byte report
        // is read as the answer.
        Send(SimWire::EncodeWrite(request.ToOutputReport()));
        const SimWire::TSimWireMessage ack = Next();
        EXPECT_EQ(ack.Type, SimWire::SW_WRITE_ACK);
        const auto status = SimWire::DecodeWriteAck(ack.Payload);
        *written = status.value_or(false);
        std::vector<THidMessage> answers;
        if (!*written) return answers;
        const SimWire::TSimWireMessage r = Next();
        EXPECT_EQ(r.Type, SimWire::SW_REPORT);
        EXPECT_EQ(r.Payload.size(), 64);
        answers.push_back(THidMessage::FromBytes(r.Payload));
        return answers;
    }
    // Expects the write to be accepted; returns a default message when no answer came.
    THidMessage WriteOne(const THidMessage& request) {
        bool written = false;
        const auto answers = Write(request, &written);
        EXPECT_TRUE(written);
        return answers.empty() ? THidMessage{} : answers.front();
    }

private:
    QLocalSocket FSocket;
    SimWire::TSimWireReader FReader;
};

TEST(DevsimExecutable, SocketRoundTripIdentifiesTheDeviceAndStopsOnSigterm) {
    velquin::test::EnsureCoreApp();
    velquin::test::TempDir dir;
    const QString socket = dir.File("sim.sock");
    const QString state = dir.File("state.json");
    test::TDevsimProcess server = StartServer(socket, state, {"--slots", "3"});
    ASSERT_TRUE(server.Serving());
    TClient client(socket);
    ASSERT_TRUE(client.Connected());

    // The simulator greets each connecting client with a presence message before anything is
    // asked.
    const SimWire::TSimWireMessage hello = client.Next();
    ASSERT_EQ(hello.Type, SimWire::SW_PRESENCE);
    const auto presence = SimWire::DecodePresence(hello.Payload);
    ASSERT_TRUE(presence);
    EXPECT_TRUE(presence->Present);
    EXPECT_EQ(presence->VendorID, 0x04D8);
    EXPECT_EQ(presence->ProductID, 0x003F);
    EXPECT_EQ(presence->ProductString, "Velquin Device");

    // Identify: serial memory table, then entry 0, the device ID.
    const THidMessage mem =
        client.WriteOne(BuildSerialMemTableRequest(QDateTime::currentDateTime()));
    ASSERT_TRUE(mem.ChecksumValid());
    ASSERT_EQ(mem.Bytes[5], 3);
    const THidMessage id =
        client.WriteOne(BuildTableEntryRequest(TMemory_Get_Ctr::Read(mem.Bytes.data() + 8)));
    EXPECT_EQ(id.ToByteArray().mid(8, id.Length() - 4), QByteArray("VLQ-07-000001\0", 14));

    // A record written over the socket is in the state file once the simulator has stopped.
    bool written = false;
    const THidMessage programMem = client.WriteOne(BuildMemTableRequest(TAG_PROGRAM));
    const TMemory_Get_Ctr slot2 = TMemory_Get_Ctr::Read(programMem.Bytes.data() + 8 + 20);
    const QByteArray record = velquin::test::PatternRecord(3776, 77);
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.constData());
    // The first frame carries the record's first 48 bytes; the rest go 56 bytes a frame. For 3776
    // bytes that is 3728 bytes in 67 frames: 66 of 56 bytes and a last one of 32 at offset 3744,
    // flagged last because 3744 + 32 reaches 3776.
    EXPECT_EQ(client.WriteOne(BuildFirstWriteFrame(slot2, bytes, 3776)).Command(), CMD_WRITE);
    for (int at = 48; at < 3776; at += 56) {
        const int n = std::min(56, 3776 - at);
        const THidMessage ack =
            client.WriteOne(BuildNextWriteFrame(bytes + at, size_t(n), at + n >= 3776));
        ASSERT_EQ(ack.Command(), CMD_WRITE);
    }

    // Control: unplugging is answered and announced; writes are then refused.
    client.Send(SimWire::EncodeControl("unplug"));
    SimWire::TSimWireMessage text = client.Next();
    SimWire::TSimWireMessage gone = client.Next();
    // The text answer and the absence announcement may arrive in either order; swapping puts the
    // text answer first.
    if (text.Type == SimWire::SW_PRESENCE) std::swap(text, gone);
    EXPECT_EQ(text.Type, SimWire::SW_TEXT);
    EXPECT_EQ(QString::fromUtf8(text.Payload), "OK unplugged");
    ASSERT_EQ(gone.Type, SimWire::SW_PRESENCE);
    EXPECT_FALSE(SimWire::DecodePresence(gone.Payload)->Present);
    // After the unplug, the write is refused and no answer is read.
    client.Write(BuildMemTableRequest(TAG_PROGRAM), &written);
    EXPECT_FALSE(written);

    // Stopping the server is expected to end it with exit code 0, remove its socket file and leave
    // the written record in the state file.
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_FALSE(QFile::exists(socket));
    const auto kept = LoadSimState(state, nullptr);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Programs[2], record);

    // dump prints it, 32 bytes a line.
    const test::TToolRun dump = RunTool({"dump", "--state", state, "--slot", "2"});
    ASSERT_EQ(dump.ExitCode, 0) << dump.Err.toStdString();
    const QStringList lines = dump.Out.split('\n', Qt::SkipEmptyParts);
    // 3776 bytes at 32 a line give 118 lines. Each line is 32 upper-case hex pairs joined by 31
    // spaces: 64 + 31 = 95 characters.
    ASSERT_EQ(lines.size(), 118);  // 118 x 32
    EXPECT_EQ(lines[0], QString::fromLatin1(record.left(32).toHex(' ').toUpper()));
    EXPECT_EQ(lines[117], QString::fromLatin1(record.right(32).toHex(' ').toUpper()));
    EXPECT_EQ(lines[0].size(), 95);
}

TEST(DevsimExecutable, CtlSendsOneCommandAndPrintsTheAnswer) {
    velquin::test::EnsureCoreApp();
    velquin::test::TempDir dir;
    const QString socket = dir.File("sim.sock");
    test::TDevsimProcess server = StartServer(socket, dir.File("state.json"), {"--no-extension"});
    ASSERT_TRUE(server.Serving());
    TClient program(socket);  // a connected program does not keep ctl out
    ASSERT_TRUE(program.Connected());

    // ctl sends one command and prints the simulator's answer line on standard output.
    test::TToolRun r = RunTool({"ctl", "--socket", socket, "fault", "silence", "program-memtable"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, "OK silencing program-memtable\n");
    r = RunTool({"ctl", "--socket", socket, "status"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Out.contains("extension no")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("faults silence program-memtable")) << r.Out.toStdString();
    // Every knob is listed by help.
    r = RunTool({"ctl", "--socket", socket, "help"});
    EXPECT_EQ(r.ExitCode, 0);
    for (const char* knob :
         {"fault silence", "fault checksum", "fault extsub1", "fault unplug-after",
          "fault refuse-write", "fault non-atomic", "fault delay", "set erase-time",
          "set application erased|valid", "set restart-delays", "plug [bootloader]"})
        EXPECT_TRUE(r.Out.contains(QLatin1String(knob))) << knob;
    // An unknown fault ends ctl with exit code 1, and its error line is printed on standard output
    // too.
    r = RunTool({"ctl", "--socket", socket, "fault", "melt"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, "ERROR: unknown fault \"melt\"\n");

    // The program client connected earlier still receives its presence. Its extension memory table
    // request is answered with one report, since only the program memory table is silenced.
    EXPECT_EQ(program.Next().Type, SimWire::SW_PRESENCE);
    bool written = false;
    EXPECT_TRUE(program.Write(BuildMemTableRequest(TAG_EXTENSION), &written).size() == 1);
    EXPECT_EQ(server.Stop(), 0);

    // With the server stopped, ctl cannot connect and fails with exit code 1 and a message on
    // standard error.
    r = RunTool({"ctl", "--socket", socket, "status"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains("cannot connect")) << r.Err.toStdString();
}

TEST(DevsimExecutable, DamagedStateFileIsAClearErrorAndStaysAsItIs) {
    velquin::test::TempDir dir;
    // The JSON of a three-slot state cut to its first 500 bytes.
    const QByteArray damaged = SimStateToJson(NewSimState(3, true)).left(500);
    const QString state = dir.Write("state.json", damaged);
    const QString socket = dir.File("sim.sock");
    test::TToolRun r = RunTool({"--socket", socket, "--state", state});
    // The server refuses the damaged file with exit code 1, leaves it byte for byte as it was and
    // creates no socket.
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains("is not a sound simulator state")) << r.Err.toStdString();
    EXPECT_EQ(dir.Read("state.json"), damaged);
    EXPECT_FALSE(QFile::exists(socket));

    r = RunTool({"dump", "--state", state, "--slot", "1"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains("is not a sound simulator state"));
}

TEST(DevsimExecutable, ArgumentsAreChecked) {
    velquin::test::TempDir dir;
    const QString state = dir.Write("state.json", SimStateToJson(NewSimState(3, false)));
    const QString socket = dir.File("s.sock");
    const std::vector<QStringList> failing = {
        {},
        {"--state", state},
        {"--socket", socket},
        {"--socket", socket, "--state", dir.File("new.json"), "--slots", "0"},
        {"--socket", socket, "--state", dir.File("new.json"), "--slots", "many"},
        {"--socket", socket, "--state", dir.File("new.json"), "--record-size", "4000"},
        {"--socket", socket, "--state", state, "--verbose"},
        {"dump", "--state", state},
        {"dump", "--state", state, "--slot", "3"},
        {"dump", "--state", state, "--slot", "1", "--extension"},
        {"dump", "--state", dir.File("missing.json"), "--slot", "1"},
        {"ctl", "--socket", socket},
    };
    // Each failing run must end with exit code 1 and say something on standard error.
    for (const QStringList& args : failing) {
        const test::TToolRun r = RunTool(args);
        EXPECT_EQ(r.ExitCode, 1) << args.join(' ').toStdString();
        EXPECT_FALSE(r.Err.isEmpty()) << args.join(' ').toStdString();
    }
    // No failing run may create the new state file it was given.
    EXPECT_FALSE(QFile::exists(dir.File("new.json")));
    // Slot 2 of a fresh three-slot state dumps as an empty 3776-byte record.
    EXPECT_EQ(RunTool({"dump", "--state", state, "--slot", "2"}).Out,
              DumpRecordHex(EmptyProgramRecord(3776)));
}

}  // namespace
