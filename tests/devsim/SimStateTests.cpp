// The state file across restarts, its corruption handling, the fault knobs and the control
// commands.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <functional>

#include "DeviceSimulator.h"
#include "HID_Msg.h"
#include "SimTestSupport.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::devsim;
using velquin::test::TLinkSide;

namespace {

// Returns the whole file, or empty bytes when the file cannot be opened.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a program record and an extension record into slot 6 and adds an external file through
// the control text. It then reopens the same path and reads all three back through the link. The
// braces destroy the first simulator before the second one opens the file.
TEST(SimStateFile, RecordWritesSurviveARestart) {
    velquin::test::EnsureCoreApp();
    velquin::test::TempDir dir;
    const QString path = dir.File("device.json");
    // Byte i of a pattern record is (i*7 + seed) & 0xFF, so seeds 42 and 43 give the two records
    // different bytes, and a record read back from the wrong table would not compare equal.
    const QByteArray record = velquin::test::PatternRecord(3776, 42);
    const QByteArray extRecord = velquin::test::PatternRecord(1904, 43);
    {
        QString error;
        // Slot count 7, extension on and record size 3776 take effect only because the file does
        // not exist yet.
        auto sim = TDeviceSimulator::OpenStateFile(path, 7, true, 3776, &error);
        ASSERT_TRUE(sim) << error.toStdString();
        EXPECT_TRUE(QFile::exists(path));  // a new device is saved at once
        TLinkSide link(*sim);
        // The counts follow the frame sizes used in the cut-write test below: 48 bytes in the
        // first frame and 56 in each later one. The 1904-byte extension record takes 1 + ceil(1856
        // / 56) = 35 frames, and the 3776-byte program record takes 1 + ceil(3728 / 56) = 68. Each
        // frame answered with a valid write acknowledgement counts once.
        EXPECT_EQ(link.WriteRecord(link.ReadMemTable(TAG_EXTENSION)[6], extRecord), 35);
        EXPECT_EQ(link.WriteRecord(link.ReadMemTable(TAG_PROGRAM)[6], record), 68);
        // Only the first two characters of the answer are checked, so the text after "OK" may
        // vary.
        EXPECT_EQ(sim->HandleControl("file add external NEW.MP3 A new track").left(2), "OK");
    }
    QString error;
    // Slot count and extension of a new device do not apply to an existing state.
    auto sim = TDeviceSimulator::OpenStateFile(path, 3, false, 3760, &error);
    ASSERT_TRUE(sim) << error.toStdString();
    // 7 is the slot count stored by the first simulator, not the 3 passed on reopening.
    EXPECT_EQ(sim->State().SlotCount(), 7);
    TLinkSide link(*sim);
    EXPECT_EQ(link.ReadEntry(link.ReadMemTable(TAG_PROGRAM)[6]), record);
    EXPECT_EQ(link.ReadEntry(link.ReadMemTable(TAG_EXTENSION)[6]), extRecord);
    // ReadFileList stops at the frame marked last, which carries no file, so the added file is the
    // final entry returned.
    EXPECT_EQ(link.ReadFileList(TAG_FILES_EXTERN).back().Long, "A new track");
    // Only the state file itself is left in the folder: the temporary files were renamed.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"device.json"});
}

// A new device is refused at slot counts 0 and 257 and at record size 3000, and a refused open
// leaves no file behind. 256 slots with no extension and record size 3760 are accepted.
TEST(SimStateFile, NewDeviceOptionsAreChecked) {
    velquin::test::TempDir dir;
    QString error;
    EXPECT_FALSE(TDeviceSimulator::OpenStateFile(dir.File("a.json"), 0, true, 3776, &error));
    EXPECT_FALSE(TDeviceSimulator::OpenStateFile(dir.File("b.json"), 257, true, 3776, &error));
    EXPECT_FALSE(TDeviceSimulator::OpenStateFile(dir.File("c.json"), 10, true, 3000, &error));
    EXPECT_FALSE(QFile::exists(dir.File("a.json")));
    auto sim = TDeviceSimulator::OpenStateFile(dir.File("d.json"), 256, false, 3760, &error);
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->State().SlotCount(), 256);
    // With the extension flag off, the new state's extension list is empty rather than holding one
    // entry per slot.
    EXPECT_TRUE(sim->State().Extensions.empty());
}

// Builds a sound three-slot state with extension, turns it into a JSON object, applies one change
// and serialises it again. Each corrupt case below therefore differs from a loadable file only in
// the field it names.
QByteArray Mutated(const std::function<void(QJsonObject&)>& change) {
    QJsonObject o = QJsonDocument::fromJson(SimStateToJson(NewSimState(3, true))).object();
    change(o);
    return QJsonDocument(o).toJson();
}

// Each case must fail both in LoadSimState and in OpenStateFile, with an error that names the
// path, and the bytes on disk must stay as written. OpenStateFile gets valid new-device options,
// so the refusal comes from the existing file and not from the options.
TEST(SimStateFile, CorruptStateIsRefusedAndLeftAsItIs) {
    const QByteArray sound = SimStateToJson(NewSimState(3, true));
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty file", QByteArray()},
        {"cut short", sound.left(sound.size() / 2)},
        {"not JSON", QByteArray("\x00\x01garbage", 9)},
        {"JSON array", QByteArray("[1, 2]")},
        {"other format", Mutated([](QJsonObject& o) { o["Format"] = "something-else"; })},
        {"future version", Mutated([](QJsonObject& o) { o["Version"] = 2; })},
        {"record size", Mutated([](QJsonObject& o) { o["RecordSize"] = 3000; })},
        {"no extension flag", Mutated([](QJsonObject& o) { o.remove("Extension"); })},
        {"bad hex", Mutated([](QJsonObject& o) {
             QJsonArray p = o["Programs"].toArray();
             // Replaces the first two hex digits of program 1 with "zz", which is not hex, and
             // keeps the string length unchanged.
             p[1] = "zz" + p[1].toString().mid(2);
             o["Programs"] = p;
         })},
        {"short record", Mutated([](QJsonObject& o) {
             QJsonArray p = o["Programs"].toArray();
             // Keeps 100 hex digits, that is 50 bytes, far short of a record.
             p[2] = p[2].toString().left(100);
             o["Programs"] = p;
         })},
        {"extension count", Mutated([](QJsonObject& o) {
             QJsonArray e = o["Extensions"].toArray();
             // One extension fewer than programs; the two arrays must have the same count.
             e.removeLast();
             o["Extensions"] = e;
         })},
        {"no slots", Mutated([](QJsonObject& o) {
             // Both arrays empty means zero slots, which must not load even though the counts
             // agree.
             o["Programs"] = QJsonArray();
             o["Extensions"] = QJsonArray();
         })},
        {"long short name", Mutated([](QJsonObject& o) {
             // A 14-character short name; the control test below gives 1 to 12 characters as the
             // limit for internal short names.
             o["InternalFiles"] =
                 QJsonArray{QJsonObject{{"Short", "ABCDEFGHIJ.XYZ"}, {"Long", ""}}};
         })},
        {"bootloader version",
         Mutated([](QJsonObject& o) { o["BootloaderVersion"] = QJsonArray{1}; })},
    };
    velquin::test::TempDir dir;
    // The same path is rewritten for every case, so each iteration starts from its own bytes, and
    // SCOPED_TRACE labels a failure with the case name.
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const QString path = dir.Write("state.json", bytes);
        QString error;
        EXPECT_FALSE(LoadSimState(path, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_FALSE(TDeviceSimulator::OpenStateFile(path, 10, true, 3776, &error));
        EXPECT_EQ(ReadFile(path), bytes);  // never overwritten
    }
}

// 1904 bytes at 32 a line make 59 full lines and a 16-byte tail. With seed 0, byte i is i*7 &
// 0xFF, which gives the 00 07 0E 15 start. Each byte takes two digits and a space, with none after
// the last, hence 32*3 - 1 = 95 characters.
TEST(SimDump, HexadecimalThirtyTwoBytesALine) {
    const QByteArray record = velquin::test::PatternRecord(1904, 0);
    const QStringList lines = DumpRecordHex(record).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 60);  // 59 x 32 + 16
    EXPECT_TRUE(lines[0].startsWith("00 07 0E 15 1C 23 2A 31 38 3F 46 4D 54 5B 62 69 70 77 7E"));
    EXPECT_EQ(lines[0].size(), 32 * 3 - 1);
    EXPECT_EQ(lines[59].size(), 16 * 3 - 1);
    // The trailing newline is dropped by SkipEmptyParts when splitting, so it adds no empty line
    // to the count.
    EXPECT_TRUE(DumpRecordHex(record).endsWith('\n'));
    // Joining the lines with spaces and decoding the hex must give back the record, so no byte is
    // lost or doubled at line ends.
    EXPECT_EQ(QByteArray::fromHex(lines.join(' ').toLatin1()), record);
}

// Every test gets a fresh ten-slot simulator with extension. Link is declared after Sim, so it is
// built from an already constructed simulator, which it holds by reference.
class SimFaults : public ::testing::Test {
protected:
    void SetUp() override { velquin::test::EnsureCoreApp(); }
    TDeviceSimulator Sim{NewSimState(10, true)};
    TLinkSide Link{Sim};
};

// Only the named request kind goes unanswered, until "fault clear". Ask still expects the write
// itself to be accepted, so a silenced request yields an empty answer list rather than a refused
// write.
TEST_F(SimFaults, SilenceKeepsOneRequestUnansweredUntilCleared) {
    EXPECT_EQ(Sim.HandleControl("fault silence extension-memtable"),
              "OK silencing extension-memtable");
    EXPECT_TRUE(Link.Ask(BuildMemTableRequest(TAG_EXTENSION)).empty());
    EXPECT_EQ(Link.Ask(BuildMemTableRequest(TAG_PROGRAM)).size(), 1u);
    // The link's request codes name the same requests.
    EXPECT_EQ(Sim.HandleControl("fault silence 4"), "OK silencing program");
    // ReadMemTable still gets its answers, so silencing "program" leaves the program memory table
    // alone and mutes only the entry read that follows.
    const auto mem = Link.ReadMemTable(TAG_PROGRAM);
    EXPECT_TRUE(Link.Ask(BuildTableEntryRequest(mem[1])).empty());
    // Clearing lifts both silences at once, as the extension memory table answering again shows.
    EXPECT_EQ(Sim.HandleControl("fault clear"), "OK faults cleared");
    EXPECT_EQ(Link.Ask(BuildMemTableRequest(TAG_EXTENSION)).size(), 1u);
}

TEST_F(SimFaults, ChecksumCorruptsTheNextMatchingAnswerOnly) {
    const auto mem = Link.ReadMemTable(TAG_PROGRAM);
    Sim.HandleControl("fault checksum program");
    // The memory-table answer is not of the kind named "program", so it keeps its checksum and the
    // fault stays armed.
    EXPECT_TRUE(Link.AskOne(BuildMemTableRequest(TAG_PROGRAM)).ChecksumValid());
    EXPECT_FALSE(Link.AskOne(BuildTableEntryRequest(mem[2])).ChecksumValid());
    // The fault fired once, so the next page of the same entry read is sound again.
    EXPECT_TRUE(Link.AskOne(BuildNextPageRequest(SUBCMD_TABLEDATA)).ChecksumValid());
    // Without a request: the very next answer.
    Sim.HandleControl("fault checksum");
    // The file-list answer is corrupted although no request was named, because the fault takes
    // whatever answer comes next.
    EXPECT_FALSE(Link.AskOne(BuildFileListRequest(TAG_FILES_INTERN)).ChecksumValid());
    // A new read after the corrupt frame starts over and reads the whole record.
    Sim.CorruptNextChecksum(TSimRequest::SR_ProgramTable);
    Link.Ask(BuildTableEntryRequest(mem[2]));
    EXPECT_EQ(Link.ReadEntry(mem[2]), Sim.State().Programs[2]);
}

TEST_F(SimFaults, ExtSub1AnswersTheExtensionMemoryTableWithSubCommandOne) {
    Sim.HandleControl("fault extsub1");
    const THidMessage a = Link.AskOne(BuildMemTableRequest(TAG_EXTENSION));
    // With the fault on, the extension memory-table answer carries SUBCMD_NOTABLE instead of
    // SUBCMD_MEMTABLE, while the program table still reads all ten entries.
    EXPECT_EQ(a.SubCommand(), SUBCMD_NOTABLE);
    EXPECT_EQ(Link.ReadMemTable(TAG_PROGRAM).size(), 10u);
}

// The count includes the frame that triggers the unplug: the second report is still accepted and
// answered, and only then is the device gone. The wait spins the event loop until the queued
// PresenceChanged arrives, carrying false.
TEST_F(SimFaults, UnplugAfterNFramesLeavesTheBusAfterAnsweringTheNth) {
    QSignalSpy presence(&Sim, &TDeviceSimulator::PresenceChanged);
    EXPECT_EQ(Sim.HandleControl("fault unplug-after 2"), "OK unplugging after 2 frames");
    EXPECT_EQ(Link.Ask(BuildMemTableRequest(TAG_PROGRAM)).size(), 1u);
    EXPECT_TRUE(Sim.IsPlugged());
    const TSimWriteResult second =
        Sim.HandleOutputReport(BuildNextPageRequest(SUBCMD_MEMTABLE).ToOutputReport());
    EXPECT_TRUE(second.Written);
    EXPECT_EQ(second.Answers.size(), 1u);
    EXPECT_FALSE(Sim.IsPlugged());
    EXPECT_EQ(presence.count(), 0);  // queued, never from inside the write
    ASSERT_TRUE(presence.wait(1000));
    EXPECT_FALSE(presence.first().first().toBool());
    // Once unplugged, a write is not even accepted; after Plug the same request is.
    EXPECT_FALSE(
        Sim.HandleOutputReport(BuildMemTableRequest(TAG_PROGRAM).ToOutputReport()).Written);
    Sim.Plug();
    EXPECT_TRUE(Sim.HandleOutputReport(BuildMemTableRequest(TAG_PROGRAM).ToOutputReport()).Written);
}

// The number is how many more reports are accepted before refusing starts. With 1, the first write
// passes, and every later one is refused with no answers until the faults are cleared.
TEST_F(SimFaults, RefuseWriteRefusesAfterNAcceptedReports) {
    EXPECT_EQ(Sim.HandleControl("fault refuse-write 1"), "OK refusing writes after 1 more");
    const QByteArray request = BuildMemTableRequest(TAG_PROGRAM).ToOutputReport();
    EXPECT_TRUE(Sim.HandleOutputReport(request).Written);
    const TSimWriteResult refused = Sim.HandleOutputReport(request);
    EXPECT_FALSE(refused.Written);
    EXPECT_TRUE(refused.Answers.empty());
    EXPECT_FALSE(Sim.HandleOutputReport(request).Written);
    // Re-arming with no number refuses at once, but ClearFaults lifts it before any write.
    // WritesRefused therefore holds only the two earlier refusals.
    Sim.HandleControl("fault refuse-write");  // 0: at once
    Sim.ClearFaults();
    EXPECT_TRUE(Sim.HandleOutputReport(request).Written);
    EXPECT_EQ(Sim.Counters().WritesRefused, 2);
}

TEST_F(SimFaults, NonAtomicStorageKeepsTheFramesOfACutWrite) {
    // A write cut after k frames: atomic storage keeps the old record, storage that takes
    // frame after frame holds the k frames received, the rest as it was.
    const auto mem = Link.ReadMemTable(TAG_PROGRAM);
    const QByteArray record = velquin::test::PatternRecord(3776, 3);
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.constData());
    // Both passes cut a write into slot 5. The atomic pass leaves slot 5 as it was, so old is the
    // same record both times.
    for (const bool nonAtomic : {false, true}) {
        SCOPED_TRACE(nonAtomic);
        if (nonAtomic) {
            EXPECT_EQ(Sim.HandleControl("fault non-atomic"),
                      "OK record writes stored frame by frame");
        }
        const QByteArray old = Sim.State().Programs[5];
        Link.Ask(BuildFirstWriteFrame(mem[5], bytes, 3776));
        // After the 48-byte first frame, three 56-byte frames follow, none marked last, and then
        // the device leaves the bus mid-record.
        for (int f = 0; f < 3; ++f) Link.Ask(BuildNextWriteFrame(bytes + 48 + f * 56, 56, false));
        Sim.Unplug();
        Sim.Plug();
        // 48 + 3*56 = 216 bytes reached the device. With frame-by-frame storage, bytes 0 to 215
        // are new and the rest are the old record's.
        const int kept = 48 + 3 * 56;
        const QByteArray expected = nonAtomic ? record.left(kept) + old.mid(kept) : old;
        EXPECT_EQ(Sim.State().Programs[5], expected);
        // No write was completed, so neither pass counts a stored record.
        EXPECT_EQ(Sim.Counters().RecordsStored, 0);
    }
    EXPECT_TRUE(Sim.HandleControl("status").contains("faults non-atomic"));
    // A complete write is the same either way.
    EXPECT_EQ(Link.WriteRecord(mem[6], record), 68);
    EXPECT_EQ(Sim.State().Programs[6], record);
    Sim.ClearFaults();
    EXPECT_FALSE(Sim.HandleControl("status").contains("non-atomic"));
}

// The simulator's timer is replaced by a list: each delayed answer becomes an entry with its delay
// in ms, and the test runs it by calling the stored function. AnswersReady delivers late answers
// with the ticket returned by the write that asked for them.
TEST_F(SimFaults, LateAnswersComeWhenTheDeviceIsReadyAndItIgnoresReportsMeanwhile) {
    // The device's time in the test's hands.
    std::vector<std::pair<int, std::function<void()>>> due;
    Sim.SetScheduler([&](int ms, std::function<void()> fn) { due.emplace_back(ms, fn); });
    QList<std::pair<int, QList<QByteArray>>> ready;
    QObject::connect(&Sim, &TDeviceSimulator::AnswersReady,
                     [&](int ticket, const QList<QByteArray>& a) {
                         ready.append({ticket, a});
                     });

    EXPECT_EQ(Sim.HandleControl("fault delay program-memtable 40"),
              "OK answers to program-memtable delayed by 40 ms");
    const QByteArray request = BuildMemTableRequest(TAG_PROGRAM).ToOutputReport();
    // The write is accepted but answered later: no answers now, a non-zero ticket, the device busy
    // and one job of 40 ms scheduled.
    const TSimWriteResult late = Sim.HandleOutputReport(request);
    EXPECT_TRUE(late.Written);
    EXPECT_TRUE(late.Answers.empty());
    EXPECT_NE(late.Ticket, 0);
    EXPECT_TRUE(Sim.Busy());
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].first, 40);
    // At work: a report is taken and not acted upon.
    const TSimWriteResult meanwhile =
        Sim.HandleOutputReport(BuildMemTableRequest(TAG_EXTENSION).ToOutputReport());
    // While busy, the extension request is accepted but neither answered nor queued, so no second
    // job appears.
    EXPECT_TRUE(meanwhile.Written);
    EXPECT_TRUE(meanwhile.Answers.empty());
    EXPECT_EQ(due.size(), 1u);
    // Running the job delivers the program memory-table answer under the late write's ticket and
    // frees the device.
    due[0].second();
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready[0].first, late.Ticket);
    ASSERT_EQ(ready[0].second.size(), 1);
    EXPECT_EQ(THidMessage::FromBytes(ready[0].second[0]).Bytes[4], TAG_PROGRAM);
    EXPECT_FALSE(Sim.Busy());
    // Other requests answer at once.
    EXPECT_EQ(Link.Ask(BuildMemTableRequest(TAG_EXTENSION)).size(), 1u);

    // Answers of a device that left the bus meanwhile never come.
    Sim.HandleOutputReport(request);
    // The request just sent schedules a second job. Unplugging and plugging again drops the
    // pending work, so running that job later emits nothing.
    Sim.Unplug();
    Sim.Plug();
    EXPECT_FALSE(Sim.Busy());
    due.back().second();
    EXPECT_EQ(ready.size(), 1);
    // The delay fault survives the unplug, as the status shows, until ClearFaults.
    EXPECT_TRUE(Sim.HandleControl("status").contains("delay program-memtable 40"));
    Sim.ClearFaults();
    EXPECT_EQ(Link.Ask(BuildMemTableRequest(TAG_PROGRAM)).size(), 1u);
}

// Each command must give exactly the listed answer. The OK cases also change the device, which the
// serial reads and status checks afterwards confirm. Firmware must be a version like 1.3a and a
// date with a two-digit day, so "13a" and "Jan 1" are refused. The lower-case file name still
// finds its file.
TEST_F(SimFaults, ControlCommandsAnswerOkOrAClearError) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"", "ERROR: empty command"},
        {"dance", "ERROR: unknown command \"dance\" (try \"help\")"},
        {"fault silence", "ERROR: fault silence needs a request"},
        {"fault silence nothing", "ERROR: unknown request \"nothing\""},
        {"fault unplug-after 0", "ERROR: fault unplug-after needs a number >= 1"},
        {"fault unplug-after x", "ERROR: fault unplug-after needs a number >= 1"},
        {"fault refuse-write -1", "ERROR: fault refuse-write takes a number >= 0"},
        {"fault melt", "ERROR: unknown fault \"melt\""},
        {"set firmware 13a Jan 01 2017", "ERROR: firmware must read like \"1.3a Jan 01 2017\""},
        {"set firmware 1.4b Jan 1 2017", "ERROR: firmware must read like \"1.3a Jan 01 2017\""},
        {"set driver maybe", "ERROR: set driver takes yes or no"},
        {"file add middle X.WAV", "ERROR: file add needs internal or external"},
        {"file add internal TOOLONGNAME.WAV",
         "ERROR: internal file list: short name \"TOOLONGNAME.WAV\" is not 1 to 12 characters"},
        {"file remove internal NONE.WAV", "ERROR: no file \"NONE.WAV\" in the internal list"},
        {"slot clear 10", "ERROR: slot must be 0 to 9 or all"},
        {"fault delay", "ERROR: fault delay takes a request and a number of ms >= 0"},
        {"fault delay program -5", "ERROR: fault delay takes a request and a number of ms >= 0"},
        {"set erase-time soon", "ERROR: set erase-time takes a number of milliseconds"},
        {"set application broken", "ERROR: set application takes erased or valid"},
        {"set erase-time 7000", "OK erase time 7000 ms"},
        {"set device-id VLQ-12-999", "OK device-id set"},
        {"set firmware 1.4b Mar 02 2020", "OK firmware set"},
        {"file remove internal intro01.wav", "OK internal list has 1 files"},
        {"slot clear all", "OK cleared"},
    };
    for (const auto& [command, answer] : cases) EXPECT_EQ(Sim.HandleControl(command), answer);
    const auto serial = Link.ReadMemTable(TAG_SERIAL);
    // Entry 0 of the serial table holds the device id set above, ending in one zero byte, and
    // entry 2 holds the firmware text.
    EXPECT_EQ(Link.ReadEntry(serial[0]), QByteArray("VLQ-12-999\0", 11));
    const QByteArray fw = Link.ReadEntry(serial[2]);
    EXPECT_EQ(
        FirmwareFromSerialEntry(reinterpret_cast<const uint8_t*>(fw.constData()), size_t(fw.size()))
            .FullTxt,
        "1.4b (Mar 02 2020)");
    // None of the listed commands leaves a fault set, and the erase time of 7000 shows in the
    // status.
    EXPECT_TRUE(Sim.HandleControl("status").contains("faults none"));
    EXPECT_TRUE(Sim.HandleControl("status").contains("erase-time 7000"));
}

}  // namespace
