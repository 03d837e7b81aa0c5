// The link's bootloader mode against the scripted fake device: framing into 64-byte
// pieces, resends and their timing, answers, programming record groups from a firmware file.

#include <gtest/gtest.h>

#include "HexFormat_u.h"
#include "HexTestData.h"
#include "LinkFixture.h"
#include "Strings.h"

using namespace velquin;
using namespace velquin::test;

namespace {

/// One record line with its line end.
QByteArray HexRecordLine(uint8_t type, uint16_t address, const QByteArray& data) {
    return test::HexLine(type, address, data) + "\r\n";
}

// Fixture on DeviceLink with helpers that put the link in bootloader mode, decode what it wrote,
// answer it through the fake device and measure on the fake timer how long until its next write.
class BootloaderLink : public DeviceLink {
protected:
    void EnterBootloader() {
        Link->Start();
        Link->SetBootloaderMode(true);
        // Clears what Start wrote, so later counts and FramesSince(0) see only bootloader traffic.
        Fake->Written.clear();
    }
    /// Decodes the frames the link wrote since `from` (pieces reassembled as the device does).
    std::vector<TBLDecodeResult> FramesSince(size_t from) {
        std::vector<TBLDecodeResult> frames;
        // One assembler serves all pieces, so a frame split over several reports is joined before
        // it counts. A frame still unfinished at the end yields nothing.
        TBootloaderFrameAssembler in;
        // Each written report starts with a zero byte ahead of the 64 bytes the device reads, as
        // the expected report in the first test shows; mid(1) drops that byte before feeding.
        for (size_t i = from; i < Fake->Written.size(); ++i)
            if (in.Feed(Fake->Written[i].mid(1)) == TBLFrameStatus::Valid)
                frames.push_back(in.Result());
        return frames;
    }
    void Answer(const QByteArray& payload) {
        // Inject only queues the report. DeliverOne then hands it to the link, so OKResponses
        // already reflects the answer when this returns, which Program() relies on.
        Fake->Inject(BootloaderAnswerReport(payload));
        Fake->DeliverOne();
    }
    /// Milliseconds until the next write (or -1 when none comes within `limit`).
    long long NextWriteIn(long long limit = 10000) {
        const size_t before = Fake->Written.size();
        const long long start = Timer->Now();
        // Fires pending timer events one at a time on the fake clock. It returns -1 when no event
        // is left or `limit` ms pass without a write, else the fake time elapsed, e.g. 10 when the
        // first tick writes.
        while (Fake->Written.size() == before && Timer->Now() - start < limit)
            if (!Timer->FireNext()) return -1;
        return Fake->Written.size() == before ? -1 : Timer->Now() - start;
    }
};

TEST_F(BootloaderLink, InformationCommandIsFramedEscapedAndPaddedToOneReport) {
    EnterBootloader();
    ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_READ_BOOTINFO, 2, 500));
    EXPECT_EQ(NextWriteIn(), 10);
    ASSERT_EQ(Fake->Written.size(), 1u);
    // After the leading zero byte, a 7-byte frame and 57 bytes of 0xFF make exactly 64, so the
    // whole command is one report written on the first 10 ms tick.
    const QByteArray expected =
        QByteArray(1, '\0') + QByteArray::fromHex("01100121101004") + QByteArray(57, '\xFF');
    EXPECT_EQ(Fake->Written[0], expected);
}

TEST_F(BootloaderLink, UnansweredCommandIsResentAfterItsDelayThenReported) {
    EnterBootloader();
    ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_ERASE_FLASH, 2, 500));
    // With 2 sends and a 500 ms delay, the first write comes after 10 ms and the resend 510 ms
    // later. The command is reported unanswered 510 ms after that, with exactly two writes, the
    // timer stopped and no error.
    EXPECT_EQ(NextWriteIn(), 10);
    EXPECT_EQ(NextWriteIn(), 510);
    EXPECT_TRUE(NoResponses.empty());
    // Pins the report's exact moment: nothing at 509 ms, the report at 510.
    Timer->Advance(509);
    EXPECT_TRUE(NoResponses.empty());
    Timer->Advance(1);
    EXPECT_EQ(NoResponses, std::vector<TBootloaderCmds>{BLCMD_ERASE_FLASH});
    EXPECT_FALSE(Timer->Enabled());
    EXPECT_EQ(Fake->Written.size(), 2u);
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(BootloaderLink, ValidAnswerEndsTheResendsAndIsReportedWithItsBytes) {
    EnterBootloader();
    ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_READ_BOOTINFO, 2, 500));
    // Makes the first write, so the answer arrives while the command is waiting for it.
    Timer->FireNext();
    // Leading garbage before the frame does not matter.
    QByteArray report =
        QByteArray::fromHex("0000AA") + BootloaderAnswerReport(EncodeBootInfoAnswer(2, 7));
    // Cuts the report back to 64 bytes after the 3 prepended bytes.
    report.truncate(64);
    Fake->Inject(report);
    Fake->DeliverOne();
    ASSERT_EQ(OKResponses.size(), 1u);
    EXPECT_EQ(OKResponses[0].first, BLCMD_READ_BOOTINFO);
    EXPECT_EQ(OKResponses[0].second.left(3), QByteArray::fromHex("010207"));
    EXPECT_EQ(OKResponses[0].second.size(), 5);  // with the two CRC bytes
    // Once a valid answer has come, no resend and no unanswered report follow, even 5000 ms later.
    Timer->Advance(5000);
    EXPECT_EQ(Fake->Written.size(), 1u);
    EXPECT_TRUE(NoResponses.empty());
}

TEST_F(BootloaderLink, AnswersThatAreNotSoundAreIgnoredAndTheCommandResent) {
    struct Case {
        const char* Name;
        QByteArray Report;
    };
    QByteArray badCrc = BootloaderAnswerReport(EncodeSimpleAnswer(BLCMD_ERASE_FLASH));
    // Flips one bit at index 2 of the report, so the answer fails its CRC check.
    badCrc[2] = char(badCrc[2] ^ 0x40);
    QByteArray split = BootloaderAnswerReport(EncodeSimpleAnswer(BLCMD_ERASE_FLASH));
    split.truncate(3);  // the end byte would only come in the next report
    // Pads back to 64 bytes, so the only fault is the end byte that never comes.
    split.append(QByteArray(61, '\0'));
    const Case cases[] = {
        {"CRC does not match", badCrc},
        {"frame not complete in one report", split},
        {"answers no command of ours", BootloaderAnswerReport(QByteArray(1, '\x09'))},
        {"empty report", QByteArray(64, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Runs the fixture's set-up again, so each case starts from a fresh state and not from the
        // previous case's leftovers.
        SetUp();
        EnterBootloader();
        ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_ERASE_FLASH, 2, 500));
        Timer->FireNext();
        Fake->Inject(c.Report);
        Fake->DeliverOne();
        EXPECT_TRUE(OKResponses.empty());
        // The resend still comes 510 ms after the first write, so an unsound answer neither stops
        // nor restarts the resend timing.
        EXPECT_EQ(NextWriteIn(), 510);
    }
}

TEST_F(BootloaderLink, WithoutADeviceNothingIsWrittenAndTheCommandGoesUnanswered) {
    // With no device present, the send is still accepted. Nothing is written and no error is
    // logged, and once the sends run out the command is reported unanswered.
    Fake->Present.clear();
    Link->Start();
    Link->SetBootloaderMode(true);
    ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_READ_BOOTINFO, 2, 200));
    Timer->Advance(2000);
    EXPECT_TRUE(Fake->Written.empty());
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(NoResponses, std::vector<TBootloaderCmds>{BLCMD_READ_BOOTINFO});
}

TEST_F(BootloaderLink, WriteFailuresAreReportedExceptWhenStartingTheApplication) {
    EnterBootloader();
    // Every write from the first one on fails. With 2 sends this logs one error per send, two in
    // all, and the command is still reported unanswered.
    Fake->FailFromWrite = 1;
    ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_ERASE_FLASH, 2, 500));
    Timer->Advance(2000);
    EXPECT_EQ(Errors, QStringList(2, "Error writing to device - Input/output error (5)"));
    EXPECT_EQ(NoResponses, std::vector<TBootloaderCmds>{BLCMD_ERASE_FLASH});

    Errors.clear();
    NoResponses.clear();
    // The start-application command also fails its write, yet it logs nothing, reports nothing
    // unanswered and leaves the timer stopped.
    ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_JMP_TO_APP, 1, 500));
    Timer->Advance(2000);
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(NoResponses.empty());
    EXPECT_FALSE(Timer->Enabled());
}

TEST_F(BootloaderLink, StartApplicationGoesOutOnceOnTheSecondTick) {
    EnterBootloader();
    ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_JMP_TO_APP, 1, 500));
    // The single send goes out after 20 ms, on the second 10 ms tick, and nothing follows it.
    EXPECT_EQ(NextWriteIn(), 20);
    EXPECT_EQ(NextWriteIn(), -1);
    EXPECT_EQ(FramesSince(0).at(0).Payload(), QByteArray(1, '\x05'));
}

TEST_F(BootloaderLink, NothingToSend) {
    // Each refused send returns false and writes nothing, even after 5000 ms. The refused sends
    // are a command outside bootloader mode, BLCMD_NONE, and two commands that need a firmware
    // file when none is set.
    EXPECT_FALSE(Link->SendBootloaderCommand(BLCMD_READ_BOOTINFO, 2, 500));  // normal mode
    EnterBootloader();
    EXPECT_FALSE(Link->SendBootloaderCommand(BLCMD_NONE, 2, 500));
    // Without a firmware file there are no records and no image to name.
    EXPECT_FALSE(Link->SendBootloaderCommand(BLCMD_PROGRAM_FLASH, 2, 500));
    EXPECT_FALSE(Link->SendBootloaderCommand(BLCMD_READ_CRC, 2, 500));
    Timer->Advance(5000);
    EXPECT_TRUE(Fake->Written.empty());
}

TEST_F(BootloaderLink, LeavingBootloaderModeIdentifiesTheDeviceAgain) {
    EnterBootloader();
    Link->SetBootloaderMode(false);
    // Leaving bootloader mode restarts identification: the next request is REQ_SERIAL_MEMTABLE,
    // due in 2000 ms, and pumping the exchange reaches TS_InitDone.
    EXPECT_EQ(Link->RequestStatus().Request, REQ_SERIAL_MEMTABLE);
    EXPECT_EQ(Timer->DueIn(), 2000);
    Pump();
    EXPECT_EQ(Statuses.back(), TS_InitDone);
}

// Adds a firmware file to the fixture: the reader's own records for comparison, and Program(),
// which drives BLCMD_PROGRAM_FLASH command by command, answers each one and returns the records
// every command carried.
class BootloaderProgramming : public BootloaderLink {
protected:
    THexFile Hex;
    QList<QByteArray> FileRecords;  // as the reader hands them out

    void WriteHex(const QByteArray& text) {
        ASSERT_TRUE(Hex.OpenHexFile(Dir.Write("fw.hex", text))) << Hex.LastError().toStdString();
        ASSERT_TRUE(Hex.RewindHexFile());
        QByteArray r;
        while (Hex.ReadHexRecord(r) > 0) FileRecords << r;
        Link->SetHexFile(&Hex);
    }
    /// Runs the programming to its end, answering every command; returns the records of
    /// each command.
    std::vector<QList<QByteArray>> Program() {
        std::vector<QList<QByteArray>> commands;
        EXPECT_TRUE(Link->SendBootloaderCommand(BLCMD_PROGRAM_FLASH, 2, 500));
        // The link records an OK response only after programming ends. Until then the loop answers
        // each command, and it stops early when no write comes or when it does not get exactly one
        // frame.
        while (OKResponses.empty()) {
            const size_t from = Fake->Written.size();
            if (NextWriteIn() < 0) break;
            // Since NextWriteIn returns at the first new report, finding exactly one complete
            // frame requires all pieces of a command to be written in one timer event.
            const auto frames = FramesSince(from);
            EXPECT_EQ(frames.size(), 1u);
            if (frames.size() != 1) break;
            // Ceiling division: the pieces of one command fit kBootloaderSndDataSize rounded up to
            // 64-byte reports, e.g. a size of 130 would allow 3 reports.
            EXPECT_LE(Fake->Written.size() - from, size_t((kBootloaderSndDataSize + 63) / 64));
            // A frame that cannot be split counts as an empty group, which then fails the record
            // comparisons.
            commands.push_back(SplitProgramRecords(frames[0]).value_or(QList<QByteArray>{}));
            Answer(EncodeSimpleAnswer(BLCMD_PROGRAM_FLASH));
        }
        return commands;
    }
};

TEST_F(BootloaderProgramming, ElevenRecordsACommandUntilTheFileIsDone) {
    QByteArray text = HexRecordLine(4, 0, QByteArray::fromHex("1D00"));
    for (int i = 0; i < 21; ++i)
        text += HexRecordLine(0, uint16_t(i * 16), QByteArray(16, char(i)));
    text += HexRecordLine(1, 0, {});
    WriteHex(text);
    ASSERT_EQ(FileRecords.size(), 23);
    EnterBootloader();
    const auto commands = Program();
    // One address record, 21 data records and one end record make 23, sent in groups of 11, 11 and
    // 1.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].size(), 11);
    EXPECT_EQ(commands[1].size(), 11);
    EXPECT_EQ(commands[2].size(), 1);
    EXPECT_EQ(commands[0] + commands[1] + commands[2], FileRecords);
    ASSERT_EQ(OKResponses.size(), 1u);
    EXPECT_EQ(OKResponses[0].first, BLCMD_PROGRAM_FLASH);
    EXPECT_EQ(Progress, (std::vector<int>{96, 100, 100}));
    EXPECT_TRUE(Errors.isEmpty());

    // A second programming starts again at the first record.
    OKResponses.clear();
    EXPECT_EQ(Program().size(), 3u);
}

TEST_F(BootloaderProgramming, LongRecordsNeverOverrunTheBufferAndNoneIsLost) {
    // Bytes 0x10 are sent escaped, doubling a record of them on the wire.
    QByteArray text = HexRecordLine(4, 0, QByteArray::fromHex("1D00"));
    for (int i = 0; i < 5; ++i) text += HexRecordLine(0, uint16_t(i * 16), QByteArray(16, '\x10'));
    for (int i = 0; i < 3; ++i)
        text += HexRecordLine(0, uint16_t(0x1000 + i * 255), QByteArray(255, '\x10'));
    text += HexRecordLine(1, 0, {});
    WriteHex(text);
    EnterBootloader();
    const auto commands = Program();
    QList<QByteArray> sent;
    for (const auto& c : commands) {
        EXPECT_FALSE(c.isEmpty());
        sent += c;
    }
    EXPECT_EQ(sent, FileRecords);
    EXPECT_GE(commands.size(), 3u);
    // The link's send buffer stays within kBootloaderSndDataSize.
    EXPECT_LE(Link->BootloaderSndData().size(), kBootloaderSndDataSize);
}

TEST_F(BootloaderProgramming, ReadCrcNamesTheImageOfTheFile) {
    QByteArray text = HexRecordLine(4, 0, QByteArray::fromHex("1D00"));
    text += HexRecordLine(0, 0x0002, QByteArray::fromHex("0102030405"));
    text += HexRecordLine(1, 0, {});
    WriteHex(text);
    THexImageInfo info;
    ASSERT_TRUE(Hex.GetHexImageInfo(info));
    EnterBootloader();
    ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_READ_CRC, 2, 500));
    Timer->FireNext();
    const auto frames = FramesSince(0);
    ASSERT_EQ(frames.size(), 1u);
    // The READ_CRC payload must carry the start, length and CRC that the reader's image info gives
    // for the five-byte record at 0x0002.
    EXPECT_EQ(frames[0].Payload(), ReadCrcPayload(info.Start, info.Length, info.Crc));
}

}  // namespace
