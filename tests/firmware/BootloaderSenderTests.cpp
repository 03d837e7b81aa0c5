#include <gtest/gtest.h>

#include "FakeBootloaderLink.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::test;

namespace {

class Sender : public ::testing::Test {
protected:
    Sender() {
        Device.Mode = TFakeBootloaderDevice::TMode::Bootloader;
        std::fill(Device.Flash.begin(), Device.Flash.end(), uint8_t(0xFF));  // erased
        Link.Sender.OnBLNoResponse = [this](TBootloaderCmds cmd) {
            NoAnswers.append({cmd, Clock.Now()});
        };
        Link.Sender.OnBLOKResponse = [this](TBootloaderCmds cmd, const QByteArray& data) {
            Answers.append({cmd, data});
        };
        Link.Sender.OnProgress = [this](int percent) { Progress.append(percent); };
        Link.Sender.OnError = [this](const QString& text) { Errors.append(text); };
    }

    void OpenFirmware(const QList<QByteArray>& lines) {
        ASSERT_TRUE(Hex.OpenHexFile(Dir.Write("fw.hex", HexFileText(lines))));
    }

    struct TNoAnswer {
        TBootloaderCmds Cmd;
        long long At;
    };
    struct TAnswer {
        TBootloaderCmds Cmd;
        QByteArray Data;
    };

    TempDir Dir;
    TVirtualClock Clock;
    THexFile Hex;
    TFakeBootloaderDevice Device;
    TFakeBootloaderLink Link{Hex, Clock, Device};
    QList<TNoAnswer> NoAnswers;
    QList<TAnswer> Answers;
    QList<int> Progress;
    QStringList Errors;
};

}  // namespace

TEST_F(Sender, UnansweredCommandGoesOutRetriesTimesThenIsReported) {
    Device.Silent = true;
    ASSERT_TRUE(Link.Sender.SendBootloaderCommand(BLCMD_ERASE_FLASH, 2, 500));
    Clock.Advance(3000);
    // First transmission on the first 10 ms tick, the second after the 500 ms wait, and
    // the command is given up 500 ms after that.
    ASSERT_EQ(Link.Writes.size(), 2);
    EXPECT_EQ(Link.Writes[0].At, 10);
    EXPECT_EQ(Link.Writes[1].At - Link.Writes[0].At, 510);
    ASSERT_EQ(NoAnswers.size(), 1);
    EXPECT_EQ(NoAnswers[0].Cmd, BLCMD_ERASE_FLASH);
    EXPECT_EQ(NoAnswers[0].At - Link.Writes[1].At, 510);
    EXPECT_FALSE(Link.FLinkTimer.Enabled());
    EXPECT_EQ(Device.Commands.size(), 2);
    EXPECT_EQ(Link.Writes[0].Report, SplitBootloaderReports(EncodeBootloaderFrame(
                                         BootloaderCommandPayload(BLCMD_ERASE_FLASH)))[0]);
}

TEST_F(Sender, BrokenAnswerIsIgnoredAndTheCommandSentAgain) {
    Device.CorruptAnswers = true;
    ASSERT_TRUE(Link.Sender.SendBootloaderCommand(BLCMD_READ_BOOTINFO, 2, 500));
    Clock.Advance(100);
    EXPECT_EQ(Link.Writes.size(), 1);
    EXPECT_TRUE(Answers.isEmpty());
    Device.CorruptAnswers = false;
    Clock.Advance(2000);
    ASSERT_EQ(Link.Writes.size(), 2);
    ASSERT_EQ(Answers.size(), 1);
    EXPECT_TRUE(NoAnswers.isEmpty());
    EXPECT_EQ(Answers[0].Cmd, BLCMD_READ_BOOTINFO);
    EXPECT_EQ(Answers[0].Data.left(3), EncodeBootInfoAnswer(2, 7));
    EXPECT_EQ(Answers[0].Data.size(), 5);  // the two CRC bytes come along
    EXPECT_FALSE(Link.FLinkTimer.Enabled());
}

TEST_F(Sender, OnlyTheAnswerToThePendingCommandCounts) {
    Device.Silent = true;
    ASSERT_TRUE(Link.Sender.SendBootloaderCommand(BLCMD_ERASE_FLASH, 2, 500));
    Clock.Advance(50);
    // A late answer to another command, and garbage, neither stop the resend.
    Link.Sender.BootloaderData(BootloaderAnswerReport(EncodeSimpleAnswer(BLCMD_PROGRAM_FLASH)));
    Link.Sender.BootloaderData(BootloaderAnswerReport(EncodeBootInfoAnswer(1, 1)));
    Link.Sender.BootloaderData(QByteArray(64, char(0x01)));
    Link.Sender.BootloaderData({});
    Clock.Advance(3000);
    EXPECT_TRUE(Answers.isEmpty());
    EXPECT_EQ(Link.Writes.size(), 2);
    ASSERT_EQ(NoAnswers.size(), 1);
    // Once reported unanswered, a straggling answer changes nothing.
    Link.Sender.BootloaderData(BootloaderAnswerReport(EncodeSimpleAnswer(BLCMD_ERASE_FLASH)));
    EXPECT_TRUE(Answers.isEmpty());
    // Nothing to send.
    EXPECT_FALSE(Link.Sender.SendBootloaderCommand(BLCMD_NONE, 2, 500));
    Clock.Advance(100);
    EXPECT_FALSE(Link.FLinkTimer.Enabled());
}

TEST_F(Sender, WithoutADeviceNothingIsWrittenAndTheCommandIsUnanswered) {
    Link.Bound = false;
    ASSERT_TRUE(Link.Sender.SendBootloaderCommand(BLCMD_READ_BOOTINFO, 2, 500));
    Clock.Advance(3000);
    EXPECT_TRUE(Link.Writes.isEmpty());
    EXPECT_EQ(Link.WriteErrors, 0);
    ASSERT_EQ(NoAnswers.size(), 1);
    EXPECT_EQ(NoAnswers[0].Cmd, BLCMD_READ_BOOTINFO);
}

TEST_F(Sender, WriteFailures) {
    OpenFirmware(FirmwareLines(30));
    Link.FailWrites = true;
    // A programming command spans several reports; a failed write stops the rest of them.
    ASSERT_TRUE(Link.Sender.SendBootloaderCommand(BLCMD_PROGRAM_FLASH, 2, 500));
    ASSERT_GT(SplitBootloaderReports(Link.Sender.BootloaderSndData()).size(), 1);
    Clock.Advance(3000);
    EXPECT_EQ(Link.Writes.size(), 2);  // one report per transmission
    EXPECT_EQ(Link.WriteErrors, 2);
    ASSERT_EQ(NoAnswers.size(), 1);
    EXPECT_EQ(NoAnswers[0].Cmd, BLCMD_PROGRAM_FLASH);

    // Starting the application: sent once after one tick, a failed write is expected
    // (the device restarts) and reported neither as an error nor as unanswered.
    Link.Writes.clear();
    NoAnswers.clear();
    const long long sent = Clock.Now();
    ASSERT_TRUE(Link.Sender.SendBootloaderCommand(BLCMD_JMP_TO_APP, 1, 500));
    Clock.Advance(3000);
    ASSERT_EQ(Link.Writes.size(), 1);
    EXPECT_EQ(Link.Writes[0].At - sent, 20);
    EXPECT_EQ(Link.WriteErrors, 2);
    EXPECT_TRUE(NoAnswers.isEmpty());
    EXPECT_FALSE(Link.FLinkTimer.Enabled());
}

TEST_F(Sender, ProgramsTheFileInGroupsOfElevenRecords) {
    // 23 records (address, 21 data, end of file): 11 + 11 + 1, the fourth request finds
    // none and programming is reported done, once.
    OpenFirmware(FirmwareLines(21));
    ASSERT_EQ(Hex.HexLineCount(), 23);
    ASSERT_TRUE(Link.Sender.SendBootloaderCommand(BLCMD_PROGRAM_FLASH, 2, 500));
    Clock.Advance(5000);
    EXPECT_EQ(Device.RecordsPerProgramCommand, QList<int>({11, 11, 1}));
    ASSERT_EQ(Answers.size(), 1);
    EXPECT_EQ(Answers[0].Cmd, BLCMD_PROGRAM_FLASH);
    EXPECT_TRUE(NoAnswers.isEmpty());
    // Progress in percent of the lines read, counted when an answer has sent the next
    // group: 22 of 23 lines once the second group is out (96), all of them with the third.
    EXPECT_EQ(Progress, QList<int>({96, 100, 100}));
    EXPECT_TRUE(Link.Sender.ResetHexFileFlag());

    THexImageInfo info;
    ASSERT_TRUE(Hex.GetHexImageInfo(info));
    EXPECT_TRUE(std::equal(Device.Flash.begin(), Device.Flash.begin() + info.Length,
                           Hex.HexImage().begin()));

    // A new download starts from the first record again.
    Device.RecordsPerProgramCommand.clear();
    ASSERT_TRUE(Link.Sender.SendBootloaderCommand(BLCMD_PROGRAM_FLASH, 2, 500));
    Clock.Advance(5000);
    EXPECT_EQ(Device.RecordsPerProgramCommand, QList<int>({11, 11, 1}));
}

TEST_F(Sender, LongRecordsNeverOutgrowTheSendBuffer) {
    // 255-byte records of bytes that all need escaping: 510 bytes each on the wire.
    OpenFirmware(FirmwareLines(7, 255, 0x10));
    ASSERT_TRUE(Link.Sender.SendBootloaderCommand(BLCMD_PROGRAM_FLASH, 2, 500));
    Clock.Advance(10000);
    int records = 0;
    for (const QByteArray& payload : Device.Commands) {
        EXPECT_LE(EncodedFrameSize(payload), kBootloaderSndDataSize);
    }
    for (int n : Device.RecordsPerProgramCommand) records += n;
    EXPECT_EQ(records, 9);  // every record exactly once
    EXPECT_EQ(Device.FramesWithErrors, 0);
    ASSERT_EQ(Answers.size(), 1);
    THexImageInfo info;
    ASSERT_TRUE(Hex.GetHexImageInfo(info));
    EXPECT_TRUE(std::equal(Device.Flash.begin(), Device.Flash.begin() + info.Length,
                           Hex.HexImage().begin()));
}

TEST_F(Sender, ABrokenRecordNeverReachesTheDevice) {
    QList<QByteArray> lines = FirmwareLines(20);
    QByteArray& bad = lines[13];
    bad[bad.size() - 1] = bad.endsWith('0') ? '1' : '0';
    OpenFirmware(lines);
    ASSERT_TRUE(Link.Sender.SendBootloaderCommand(BLCMD_PROGRAM_FLASH, 2, 500));
    Clock.Advance(5000);
    // The first group went out; the second holds the broken record and is not sent.
    EXPECT_EQ(Device.RecordsPerProgramCommand, QList<int>({11}));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains("Line 14")) << Errors[0].toStdString();
    ASSERT_EQ(Answers.size(), 1);  // programming ends; the CRC check will fail
    // No CRC request for an image that cannot be built.
    EXPECT_FALSE(Link.Sender.SendBootloaderCommand(BLCMD_READ_CRC, 2, 500));
    EXPECT_EQ(Errors.size(), 2);
}

TEST_F(Sender, CrcRequestCarriesTheImage) {
    OpenFirmware(FirmwareLines(5));
    ASSERT_TRUE(Link.Sender.SendBootloaderCommand(BLCMD_READ_CRC, 2, 500));
    THexImageInfo info;
    ASSERT_TRUE(Hex.GetHexImageInfo(info));
    EXPECT_EQ(Link.Sender.BootloaderSndData(),
              EncodeBootloaderFrame(ReadCrcPayload(info.Start, info.Length, info.Crc)));
    Clock.Advance(1000);
    ASSERT_EQ(Answers.size(), 1);
    EXPECT_EQ(Answers[0].Cmd, BLCMD_READ_CRC);
}
