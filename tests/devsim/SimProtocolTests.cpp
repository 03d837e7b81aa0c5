// The simulator's answers in application mode, asked with the link's own request builders.

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "DeviceSimulator.h"
#include "HID_Msg.h"
#include "SimTestSupport.h"

using namespace velquin;
using namespace velquin::devsim;
using velquin::test::TLinkSide;

namespace {

// Drives the simulator in application mode through TLinkSide, which sends requests made by the
// link's own builders, and checks what comes back: serial identity and firmware entries, program
// and extension memory tables and their records split into frames, file lists, frame-by-frame
// record writes, SUBCMD_NOTABLE refusals for requests naming no table, and silence for damaged
// requests. The fixture simulator has ten slots and an extension table; some tests build their own
// state with NewSimState and wrap it in a local TLinkSide. A parameterised suite checks frame
// counts for several slot counts and record sizes.
class SimProtocol : public ::testing::Test {
protected:
    void SetUp() override { velquin::test::EnsureCoreApp(); }
    // Ten program slots with an extension table; Link asks this simulator directly.
    TDeviceSimulator Sim{NewSimState(10, true)};
    TLinkSide Link{Sim};
};

TEST_F(SimProtocol, SerialTablesGiveIdentityAndFirmware) {
    // The serial table lists three entries, used below as identity text, unique IDs and firmware.
    const auto mem = Link.ReadMemTable(TAG_SERIAL);
    ASSERT_EQ(mem.size(), 3u);
    for (const auto& e : mem) EXPECT_EQ(e.Command.Tag, TAG_SERIAL);

    const QByteArray id = Link.ReadEntry(mem[0]);
    // The identity is 13 characters plus its terminating zero, 14 bytes in all.
    EXPECT_EQ(id, QByteArray("VLQ-07-000001\0", 14));
    EXPECT_EQ(HWVersionFromID(QString::fromLatin1(id.constData())), 7);

    const QByteArray uids = Link.ReadEntry(mem[1]);
    // The entry holds 16 bytes, but only the first 8 are formatted, each as two hex digits and a
    // space.
    ASSERT_EQ(uids.size(), 16);
    EXPECT_EQ(UidText(reinterpret_cast<const uint8_t*>(uids.constData()), 8),
              "01 02 03 04 05 06 07 08 ");

    const QByteArray fw = Link.ReadEntry(mem[2]);
    const TFirmware firmware = FirmwareFromSerialEntry(
        reinterpret_cast<const uint8_t*>(fw.constData()), size_t(fw.size()));
    EXPECT_EQ(firmware.FullTxt, "1.3a (Jan 01 2017)");
    EXPECT_EQ(firmware.Year, 2017);
}

TEST_F(SimProtocol, LongSerialEntryComesFrameByFrameOnRepeatedRequests) {
    // Two slots without an extension table, plus a fourth serial entry of 130 bytes so that
    // reading it takes several frames.
    TSimDeviceState s = NewSimState(2, false);
    QByteArray big(130, 'x');
    s.SerialEntries.push_back(big);
    TDeviceSimulator sim(s);
    TLinkSide link(sim);
    const auto mem = link.ReadMemTable(TAG_SERIAL);
    ASSERT_EQ(mem.size(), 4u);
    // The table gives the entry's full length, 130, though one frame carries at most 56 bytes of
    // it.
    EXPECT_EQ(mem[3].getLength, 130);
    int frames = 0;
    EXPECT_EQ(link.ReadEntry(mem[3], &frames), big);
    EXPECT_EQ(frames, 3);  // 56 + 56 + 18
    // Asked again after the last frame, the entry starts over.
    EXPECT_EQ(link.ReadEntry(mem[3]), big);
}

// One parameter set: the slot count and record size the simulator is built with, and the frame
// counts the link must see.
struct TTableCase {
    int Slots;
    int RecordSize;
    int MemFrames;     // frames of the program memory table (5 entries each)
    int RecordFrames;  // frames of one program record (56 bytes each)
};

// Lets gtest print a parameter as its slots and record size in failure messages instead of raw
// bytes.
void PrintTo(const TTableCase& c, std::ostream* os) {
    *os << c.Slots << " slots of " << c.RecordSize << " bytes";
}

class SimProgramTable : public ::testing::TestWithParam<TTableCase> {};

TEST_P(SimProgramTable, MemoryTableAndRecordsAsTheLinkReadsThem) {
    velquin::test::EnsureCoreApp();
    const TTableCase c = GetParam();
    TSimDeviceState s = NewSimState(c.Slots, true, c.RecordSize);
    // Only slot 1 gets a pattern record; slot 0 stays empty, which the ID check below relies on.
    s.Programs[1] = velquin::test::PatternRecord(c.RecordSize, 3);
    TDeviceSimulator sim(s);
    TLinkSide link(sim);

    int frames = 0;
    const auto mem = link.ReadMemTable(TAG_PROGRAM, &frames);
    // At five entries per frame, 10 slots need 2 frames, 5 need 1, 6 need 2, and 256 need 52 (51.2
    // rounded up).
    EXPECT_EQ(frames, c.MemFrames);
    ASSERT_EQ(int(mem.size()), c.Slots);
    for (const auto& e : mem) {
        EXPECT_EQ(e.Command.Tag, TAG_PROGRAM);
        EXPECT_EQ(e.getLength, c.RecordSize);
    }
    EXPECT_EQ(link.ReadEntry(mem[1], &frames), s.Programs[1]);
    // RecordFrames is 68 for both sizes: 3776 / 56 is 67.4 and 3760 / 56 is 67.1, both rounded up
    // to 68.
    EXPECT_EQ(frames, c.RecordFrames);
    const QByteArray empty = link.ReadEntry(mem[0]);
    // An empty slot carries kEmptyProgramID as a little-endian 32-bit value at byte offset 4.
    EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(empty.constData()) + 4), kEmptyProgramID);

    const auto ext = link.ReadMemTable(TAG_EXTENSION);
    ASSERT_EQ(int(ext.size()), c.Slots);
    // Extension records are 1904 bytes whatever the program record size.
    EXPECT_EQ(ext[0].getLength, 1904);
    EXPECT_EQ(link.ReadEntry(ext[c.Slots - 1], &frames).size(), 1904);
    EXPECT_EQ(frames, 34);  // 1904 = 34 x 56
}

INSTANTIATE_TEST_SUITE_P(Slots, SimProgramTable,
                         ::testing::Values(TTableCase{10, 3776, 2, 68}, TTableCase{5, 3776, 1, 68},
                                           TTableCase{6, 3760, 2, 68},
                                           TTableCase{256, 3776, 52, 68}));

TEST_F(SimProtocol, WithoutExtensionTableTheRequestGetsSubCommandOne) {
    // Built without an extension table, so the extension memory table request gets CMD_READ with
    // SUBCMD_NOTABLE and a valid checksum.
    TDeviceSimulator sim(NewSimState(4, false));
    TLinkSide link(sim);
    const THidMessage a = link.AskOne(BuildMemTableRequest(TAG_EXTENSION));
    EXPECT_EQ(a.Command(), CMD_READ);
    EXPECT_EQ(a.SubCommand(), SUBCMD_NOTABLE);
    EXPECT_TRUE(a.ChecksumValid());
}

TEST_F(SimProtocol, FileListsOneEntryPerFrameThenAnEmptyLastFrame) {
    const auto internal = Link.ReadFileList(TAG_FILES_INTERN);
    // Each internal file of the state comes back as one entry with its short and long name.
    ASSERT_EQ(internal.size(), Sim.State().InternalFiles.size());
    EXPECT_EQ(internal[0].Location, FLOC_INTERN);
    EXPECT_EQ(internal[0].ShortName(), "INTRO01.WAV");
    EXPECT_EQ(internal[0].Long, "Introduction 01.wav");
    const auto external = Link.ReadFileList(TAG_FILES_EXTERN);
    ASSERT_EQ(external.size(), 3u);
    EXPECT_EQ(external[2].Location, FLOC_EXTERN);
    EXPECT_EQ(external[2].ShortName(), "SPEECH01.MP3");

    // Names at their field limits survive; an empty list is one last frame.
    TSimDeviceState s = NewSimState(2, true);
    // The short name fills eight name and three extension characters, and the long name is 41
    // characters.
    s.ExternalFiles = {{"ABCDEFGH.XYZ", QByteArray(41, 'L')}};
    s.InternalFiles.clear();
    TDeviceSimulator sim(s);
    TLinkSide link(sim);
    // With no internal files the list is a single empty last frame, read as no entries.
    EXPECT_TRUE(link.ReadFileList(TAG_FILES_INTERN).empty());
    const auto limits = link.ReadFileList(TAG_FILES_EXTERN);
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(limits[0].ShortName(), "ABCDEFGH.XYZ");
    EXPECT_EQ(limits[0].Long, QString(41, 'L'));
}

TEST_F(SimProtocol, RecordWritesAreAcknowledgedFrameByFrameAndStoredAtTheirSlot) {
    const auto mem = Link.ReadMemTable(TAG_PROGRAM);
    const auto ext = Link.ReadMemTable(TAG_EXTENSION);
    const QByteArray extRecord = velquin::test::PatternRecord(1904, 11);
    const QByteArray record = velquin::test::PatternRecord(3776, 5);

    // WriteRecord returns the acknowledged frames: a first frame of 48 data bytes, then 56-byte
    // frames, so 1904 bytes take 1 + 34 = 35 frames and 3776 bytes take 1 + 67 = 68.
    EXPECT_EQ(Link.WriteRecord(ext[4], extRecord), 35);
    EXPECT_EQ(Link.WriteRecord(mem[4], record), 68);
    EXPECT_EQ(Sim.State().Programs[4], record);
    EXPECT_EQ(Sim.State().Extensions[4], extRecord);
    // Slot 3 keeps its empty record, so the write reached slot 4 alone.
    EXPECT_EQ(Sim.State().Programs[3], EmptyProgramRecord(3776));
    EXPECT_EQ(Link.ReadEntry(mem[4]), record);
    // One program write and one extension write count as two stored records.
    EXPECT_EQ(Sim.Counters().RecordsStored, 2);
}

TEST_F(SimProtocol, ShortRecordDeviceKeepsTheFirst3760Bytes) {
    TDeviceSimulator sim(NewSimState(3, false, 3760));
    TLinkSide link(sim);
    const auto mem = link.ReadMemTable(TAG_PROGRAM);
    const QByteArray record = velquin::test::PatternRecord(3776, 9);
    // All 68 frames of a 3776-byte record are acknowledged, though only the first 3760 bytes are
    // kept.
    EXPECT_EQ(link.WriteRecord(mem[2], record), 68);
    EXPECT_EQ(sim.State().Programs[2], record.left(3760));
}

TEST_F(SimProtocol, AnInterruptedWriteLeavesTheSlotAsItWas) {
    const auto mem = Link.ReadMemTable(TAG_PROGRAM);
    const QByteArray record = velquin::test::PatternRecord(3776, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.constData());
    // A first frame and one continuation are sent, leaving the write to slot 2 unfinished.
    Link.Ask(BuildFirstWriteFrame(mem[2], bytes, 3776));
    Link.Ask(BuildNextWriteFrame(bytes + 48, 56, false));
    // A new first frame starts the write over; the old one is dropped.
    EXPECT_EQ(Link.WriteRecord(mem[2], velquin::test::PatternRecord(3776, 2)), 68);
    EXPECT_EQ(Sim.State().Programs[2], velquin::test::PatternRecord(3776, 2));

    Link.Ask(BuildFirstWriteFrame(mem[3], bytes, 3776));
    // Unplugging and plugging again drops the write just started on slot 3.
    Sim.Unplug();
    Sim.Plug();
    // The continuation of the lost write is refused with sub-command 1 and nothing changes.
    const THidMessage a = Link.AskOne(BuildNextWriteFrame(bytes + 48, 56, true));
    EXPECT_EQ(a.Command(), CMD_WRITE);
    EXPECT_EQ(a.SubCommand(), SUBCMD_NOTABLE);
    EXPECT_EQ(Sim.State().Programs[3], EmptyProgramRecord(3776));
}

TEST_F(SimProtocol, RequestsNamingNoTableGetSubCommandOne) {
    const auto serial = Link.ReadMemTable(TAG_SERIAL);
    TMemory_Get_Ctr unknown = serial[0];
    // Flipping bits 16 to 23 of the address gives an entry request that no table lists.
    unknown.getAddr ^= 0x00FF0000;
    const std::vector<std::pair<const char*, THidMessage>> cases = {
        {"memory table with tag 7", BuildMemTableRequest(7)},
        {"file list with tag 9", BuildFileListRequest(9)},
        {"entry no table lists", BuildTableEntryRequest(unknown)},
        {"next frame with nothing to read", BuildNextPageRequest(SUBCMD_TABLEDATA)},
    };
    for (const auto& [what, request] : cases) {
        SCOPED_TRACE(what);
        const THidMessage a = Link.AskOne(request);
        EXPECT_EQ(a.Command(), CMD_READ);
        EXPECT_EQ(a.SubCommand(), SUBCMD_NOTABLE);
        EXPECT_TRUE(a.ChecksumValid());
    }
    // Serial tables cannot be written.
    const QByteArray r(3776, '\0');
    const THidMessage w = Link.AskOne(
        BuildFirstWriteFrame(serial[0], reinterpret_cast<const uint8_t*>(r.constData()), 3776));
    EXPECT_EQ(w.Command(), CMD_WRITE);
    EXPECT_EQ(w.SubCommand(), SUBCMD_NOTABLE);
}

TEST_F(SimProtocol, DamagedRequestsAreTakenButNotAnswered) {
    THidMessage badSum = BuildMemTableRequest(TAG_PROGRAM);
    // Flipping a bit of byte 3 without UpdateChecksum leaves the checksum wrong.
    badSum.Bytes[3] ^= 1;
    THidMessage tooLong = BuildMemTableRequest(TAG_PROGRAM);
    tooLong.Bytes[2] = 0x80 | 63;  // L past the message end
    tooLong.UpdateChecksum();
    // unknownCmd uses command 7 and shortLen a two-byte body; neither gets an answer.
    THidMessage unknownCmd = THidMessage::Build(7, 3, QByteArray("\x01\x03\x23\x10\xFF", 5), true);
    THidMessage shortLen = THidMessage::Build(4, 3, QByteArray("\x01\x03", 2), true);
    // Each of these four is taken (Written) but draws no answer.
    for (const THidMessage& m : {badSum, tooLong, unknownCmd, shortLen}) {
        const TSimWriteResult r = Sim.HandleOutputReport(m.ToOutputReport());
        EXPECT_TRUE(r.Written);
        EXPECT_TRUE(r.Answers.empty());
    }
    // Reports of another size are not taken at all.
    for (const int size : {0, 1, 64, 66, 200}) {
        const TSimWriteResult r = Sim.HandleOutputReport(QByteArray(size, '\x04'));
        EXPECT_FALSE(r.Written) << size;
        EXPECT_TRUE(r.Answers.empty());
    }
    // Ignored stands at 4 after the four damaged requests and the five reports of wrong size.
    EXPECT_EQ(Sim.Counters().Ignored, 4);
}

TEST_F(SimProtocol, RandomReportsNeverBreakIt) {
    // Valid requests with random bodies and plain noise, in both modes.
    QRandomGenerator rng(20240501);
    for (const bool bootloader : {false, true}) {
        // The second pass runs the same loop with the simulator replugged in bootloader mode.
        if (bootloader) Sim.Plug(TSimMode::SM_Bootloader);
        for (int i = 0; i < 20000; ++i) {
            QByteArray report(65, '\0');
            for (int k = 1; k < 65; ++k) report[k] = char(rng.bounded(256));
            // Even iterations turn the noise into a message with byte 0 set to 3 or 4, byte 1 to 0
            // through 5, and a recomputed checksum, so those reports pass the checksum check.
            if (i % 2 == 0) {
                THidMessage m = velquin::test::MsgOf(report.mid(1));
                m.Bytes[0] = uint8_t(3 + rng.bounded(2));
                m.Bytes[1] = uint8_t(rng.bounded(6));
                m.UpdateChecksum();
                report = m.ToOutputReport();
            }
            const TSimWriteResult r = Sim.HandleOutputReport(report);
            ASSERT_TRUE(r.Written);
            // At most one answer per report, always 64 bytes; only application-mode answers are
            // checked for a valid message checksum, since bootloader answers are frames of their
            // own kind.
            ASSERT_LE(r.Answers.size(), 1u);
            for (const QByteArray& a : r.Answers) {
                ASSERT_EQ(a.size(), 64);
                if (!bootloader) {
                    ASSERT_TRUE(velquin::test::MsgOf(a).ChecksumValid());
                }
            }
        }
    }
}

}  // namespace
