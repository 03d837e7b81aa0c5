// Bootloader mode: the restart after the unanswered information command, erase, programming
// of firmware records, the CRC compared with the firmware reader's, the start of the
// application.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "BootloaderProtocol.h"
#include "DeviceSimulator.h"
#include "HexFormat_u.h"
#include "HexTestData.h"
#include "SimTestSupport.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::devsim;

namespace {

/// One record line with its line end.
QByteArray HexRecordLine(uint8_t type, uint16_t address, const QByteArray& data) {
    return test::HexLine(type, address, data) + "\n";
}

QByteArray Upper16(uint16_t v) {
    QByteArray b(2, '\0');
    b[0] = char(v >> 8);
    b[1] = char(v & 0xFF);
    return b;
}

/// 30 data records of 16 bytes from physical 0x1D000000 (bytes 0x01, 0x04 and 0x10 among
/// them, so frames carry escapes), a gap, and a record in boot memory that is not programmed.
QByteArray FirmwareText(int seed) {
    QByteArray text = HexRecordLine(4, 0, Upper16(0x1D00));
    for (int r = 0; r < 30; ++r) {
        QByteArray data(16, '\0');
        for (int i = 0; i < 16; ++i) data[i] = char((r * 16 + i + seed) % 17);
        text += HexRecordLine(0, uint16_t(r < 20 ? r * 16 : 0x400 + r * 16), data);
    }
    text += HexRecordLine(4, 0, Upper16(0x1FC0));
    text += HexRecordLine(0, 0x0000, QByteArray(8, '\x55'));
    text += HexRecordLine(1, 0, {});
    return text;
}

class SimBootloader : public ::testing::Test {
protected:
    void SetUp() override {
        velquin::test::EnsureCoreApp();
        Sim.SetRestartDelays(0, 0);
    }

    /// Sends one framed command; returns the answers (one 64-byte report at most).
    std::vector<QByteArray> Send(const QByteArray& payload) {
        std::vector<QByteArray> answers;
        for (const QByteArray& report : SplitBootloaderReports(EncodeBootloaderFrame(payload))) {
            const TSimWriteResult r = Sim.HandleOutputReport(report);
            EXPECT_TRUE(r.Written);
            answers.insert(answers.end(), r.Answers.begin(), r.Answers.end());
        }
        return answers;
    }

    TBLDecodeResult SendOne(const QByteArray& payload) {
        const auto answers = Send(payload);
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? TBLDecodeResult{} : DecodeBootloaderFrame(answers.front());
    }

    /// Waits until the simulator has arrived in `mode` after a restart.
    bool WaitForArrival(TSimMode mode) {
        QSignalSpy spy(&Sim, &TDeviceSimulator::PresenceChanged);
        for (int i = 0; i < 4 && !(Sim.IsPlugged() && Sim.Mode() == mode && spy.count() >= 2); ++i)
            spy.wait(500);
        return Sim.IsPlugged() && Sim.Mode() == mode && spy.count() == 2 && !spy[0][0].toBool() &&
               spy[1][0].toBool();
    }

    void EnterBootloader() {
        EXPECT_TRUE(Send(BootloaderCommandPayload(BLCMD_READ_BOOTINFO)).empty());
        ASSERT_TRUE(WaitForArrival(TSimMode::SM_Bootloader));
    }

    /// Programs a firmware file the way the link does: up to 11 records per command.
    int Program(THexFile& hex) {
        EXPECT_TRUE(hex.RewindHexFile());
        int commands = 0;
        QByteArray record;
        bool more = hex.ReadHexRecord(record) > 0;
        while (more) {
            TProgramPayload payload;
            while (more && payload.TryAppend(record)) more = hex.ReadHexRecord(record) > 0;
            const TBLDecodeResult a = SendOne(payload.Payload());
            EXPECT_EQ(a.Status, TBLFrameStatus::Valid);
            EXPECT_EQ(uint8_t(a.Data.at(0)), BLCMD_PROGRAM_FLASH);
            ++commands;
        }
        return commands;
    }

    std::optional<uint16_t> DeviceCrc(const THexImageInfo& info) {
        return DeviceCrcOf(SendOne(ReadCrcPayload(info.Start, info.Length, info.Crc)));
    }

    TDeviceSimulator Sim{NewSimState(4, true)};
    velquin::test::TempDir Dir;
};

TEST_F(SimBootloader, FirmwareUpdateFromRestartToApplication) {
    EXPECT_EQ(Sim.HandleControl("set update-firmware 1.4c Feb 03 2021"), "OK update-firmware set");
    EnterBootloader();

    const auto version = BootInfoVersion(SendOne(BootloaderCommandPayload(BLCMD_READ_BOOTINFO)));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->Major, 1);
    EXPECT_EQ(version->Minor, 2);
    // Normal requests mean nothing to the bootloader.
    EXPECT_TRUE(
        Sim.HandleOutputReport(BuildMemTableRequest(TAG_PROGRAM).ToOutputReport()).Answers.empty());

    const TBLDecodeResult erased = SendOne(BootloaderCommandPayload(BLCMD_ERASE_FLASH));
    ASSERT_EQ(erased.Status, TBLFrameStatus::Valid);
    EXPECT_EQ(uint8_t(erased.Data.at(0)), BLCMD_ERASE_FLASH);

    THexFile hex;
    ASSERT_TRUE(hex.OpenHexFile(Dir.Write("fw.hex", FirmwareText(0))));
    EXPECT_EQ(Program(hex), 4);  // 34 records, 11 per command
    THexImageInfo info;
    ASSERT_TRUE(hex.GetHexImageInfo(info)) << hex.LastError().toStdString();
    EXPECT_EQ(DeviceCrc(info), info.Crc);
    // The same bytes in the simulator's flash as in the reader's image.
    ASSERT_EQ(Sim.FlashImage().size(), hex.HexImage().size());
    EXPECT_TRUE(Sim.FlashImage() == hex.HexImage());

    EXPECT_TRUE(Send(BootloaderCommandPayload(BLCMD_JMP_TO_APP)).empty());
    ASSERT_TRUE(WaitForArrival(TSimMode::SM_Application));
    velquin::test::TLinkSide link(Sim);
    const QByteArray fw = link.ReadEntry(link.ReadMemTable(TAG_SERIAL)[2]);
    EXPECT_EQ(
        FirmwareFromSerialEntry(reinterpret_cast<const uint8_t*>(fw.constData()), size_t(fw.size()))
            .FullTxt,
        "1.4c (Feb 03 2021)");
}

TEST_F(SimBootloader, ProgrammingWithoutEraseDoesNotVerify) {
    EnterBootloader();
    SendOne(BootloaderCommandPayload(BLCMD_ERASE_FLASH));
    THexFile first, second;
    ASSERT_TRUE(first.OpenHexFile(Dir.Write("a.hex", FirmwareText(0))));
    ASSERT_TRUE(second.OpenHexFile(Dir.Write("b.hex", FirmwareText(5))));
    Program(first);
    Program(second);  // flash bits only clear: the result is neither image
    THexImageInfo info;
    ASSERT_TRUE(second.GetHexImageInfo(info));
    EXPECT_NE(DeviceCrc(info), info.Crc);
    SendOne(BootloaderCommandPayload(BLCMD_ERASE_FLASH));
    Program(second);
    EXPECT_EQ(DeviceCrc(info), info.Crc);
}

TEST_F(SimBootloader, FaultyCommandsGoUnanswered) {
    EnterBootloader();
    SendOne(BootloaderCommandPayload(BLCMD_ERASE_FLASH));
    const std::vector<uint8_t> erased = Sim.FlashImage();

    QByteArray badRecord = QByteArray::fromHex("04000000AABBCCDD00");  // checksum wrong
    QByteArray goodRecord = QByteArray::fromHex("04000000AABBCCDDEE");
    QByteArray beyond = QByteArray::fromHex("020000041D50") + char(0x8D);  // linear 0x1D50
    uint8_t sum = 0;
    for (int i = 0; i < beyond.size() - 1; ++i) sum = uint8_t(sum + uint8_t(beyond[i]));
    beyond[beyond.size() - 1] = char(uint8_t(0x100 - sum));
    const QByteArray program(1, char(BLCMD_PROGRAM_FLASH));
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"record checksum", program + goodRecord + badRecord},
        {"record cut short", program + goodRecord.left(6)},
        {"data past the flash", program + beyond + goodRecord},
        {"CRC range past the flash", ReadCrcPayload(kHexImageBase + kHexImageSize - 4, 8, 0)},
        {"CRC range below the flash", ReadCrcPayload(0x9C000000, 4, 0)},
        {"CRC command too short", QByteArray::fromHex("0400009D")},
        {"unknown command", QByteArray(1, '\x09')},
    };
    for (const auto& [what, payload] : cases) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(Send(payload).empty());
    }
    EXPECT_TRUE(Sim.FlashImage() == erased);  // a refused command programs nothing

    // A frame with a wrong CRC is not taken either.
    QByteArray frame = EncodeBootloaderFrame(BootloaderCommandPayload(BLCMD_ERASE_FLASH));
    frame[frame.size() - 2] = char(frame[frame.size() - 2] ^ 0x20);
    QByteArray report(65, char(0xFF));
    report[0] = 0;
    report.replace(1, frame.size(), frame);
    EXPECT_TRUE(Sim.HandleOutputReport(report).Answers.empty());
}

TEST_F(SimBootloader, SilenceAndChecksumFaultsApplyToBootloaderAnswers) {
    EnterBootloader();
    Sim.HandleControl("fault silence bl-erase");
    EXPECT_TRUE(Send(BootloaderCommandPayload(BLCMD_ERASE_FLASH)).empty());
    Sim.HandleControl("fault checksum bl-info");
    EXPECT_EQ(SendOne(BootloaderCommandPayload(BLCMD_READ_BOOTINFO)).Status,
              TBLFrameStatus::BadCrc);
    EXPECT_EQ(SendOne(BootloaderCommandPayload(BLCMD_READ_BOOTINFO)).Status, TBLFrameStatus::Valid);
}

TEST_F(SimBootloader, InformationCommandWhileRestartingIsNotAnsweredEither) {
    Sim.SetRestartDelays(200, 0);
    EXPECT_TRUE(Send(BootloaderCommandPayload(BLCMD_READ_BOOTINFO)).empty());
    // The link sends it a second time before the device has gone.
    EXPECT_TRUE(Sim.IsPlugged());
    EXPECT_TRUE(Send(BootloaderCommandPayload(BLCMD_READ_BOOTINFO)).empty());
    EXPECT_TRUE(
        Sim.HandleOutputReport(BuildMemTableRequest(TAG_PROGRAM).ToOutputReport()).Answers.empty());
    ASSERT_TRUE(WaitForArrival(TSimMode::SM_Bootloader));
    // Other framed commands do not restart the application.
    Sim.Plug(TSimMode::SM_Application);
    EXPECT_TRUE(Send(BootloaderCommandPayload(BLCMD_ERASE_FLASH)).empty());
    EXPECT_EQ(velquin::test::TLinkSide(Sim).Ask(BuildMemTableRequest(TAG_PROGRAM)).size(), 1u);
}

}  // namespace

namespace {

TEST_F(SimBootloader, ErasedApplicationKeepsTheDeviceInItsBootloaderUntilNewFirmwareRuns) {
    Sim.SetStateFile(Dir.File("state.json"));
    EnterBootloader();
    SendOne(BootloaderCommandPayload(BLCMD_ERASE_FLASH));
    EXPECT_TRUE(Sim.HandleControl("status").contains("application erased"));

    // An update cut short: unplugged during programming, plugged in again.
    THexFile hex;
    ASSERT_TRUE(hex.OpenHexFile(Dir.Write("fw.hex", FirmwareText(0))));
    ASSERT_TRUE(hex.RewindHexFile());
    QByteArray record;
    TProgramPayload payload;
    while (payload.RecordCount() < 3 && hex.ReadHexRecord(record) > 0) payload.TryAppend(record);
    SendOne(payload.Payload());
    Sim.Unplug();
    Sim.Plug();
    QCoreApplication::processEvents();  // the departure and the arrival are told
    EXPECT_EQ(Sim.Mode(), TSimMode::SM_Bootloader);
    // Starting the application without new firmware restarts into the bootloader again.
    EXPECT_TRUE(Send(BootloaderCommandPayload(BLCMD_JMP_TO_APP)).empty());
    ASSERT_TRUE(WaitForArrival(TSimMode::SM_Bootloader));
    // The state file keeps it: a simulator started on it comes up in its bootloader.
    const auto kept = LoadSimState(Dir.File("state.json"), nullptr);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->ApplicationErased);
    EXPECT_EQ(TDeviceSimulator(*kept).Mode(), TSimMode::SM_Bootloader);

    // Programmed and started, the application runs again, also after a replug.
    SendOne(BootloaderCommandPayload(BLCMD_ERASE_FLASH));
    Program(hex);
    EXPECT_TRUE(Send(BootloaderCommandPayload(BLCMD_JMP_TO_APP)).empty());
    ASSERT_TRUE(WaitForArrival(TSimMode::SM_Application));
    Sim.Unplug();
    Sim.Plug();
    EXPECT_EQ(Sim.Mode(), TSimMode::SM_Application);
    EXPECT_FALSE(LoadSimState(Dir.File("state.json"), nullptr)->ApplicationErased);

    // The knob sets it directly.
    EXPECT_EQ(Sim.HandleControl("set application erased"), "OK application set");
    Sim.Unplug();
    Sim.Plug();
    EXPECT_EQ(Sim.Mode(), TSimMode::SM_Bootloader);
}

TEST_F(SimBootloader, EraseTimeDelaysTheEraseAnswerAndResendsMeanwhileAreIgnored) {
    EnterBootloader();
    std::vector<std::pair<int, std::function<void()>>> due;
    Sim.SetScheduler([&](int ms, std::function<void()> fn) { due.emplace_back(ms, fn); });
    QList<QList<QByteArray>> ready;
    QObject::connect(&Sim, &TDeviceSimulator::AnswersReady,
                     [&](int, const QList<QByteArray>& a) { ready.append(a); });
    Sim.HandleControl("set erase-time 7000");
    EXPECT_TRUE(Send(BootloaderCommandPayload(BLCMD_ERASE_FLASH)).empty());
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].first, 7000);
    EXPECT_TRUE(Send(BootloaderCommandPayload(BLCMD_ERASE_FLASH)).empty());  // the resend
    EXPECT_EQ(due.size(), 1u);
    due[0].second();
    ASSERT_EQ(ready.size(), 1);
    const TBLDecodeResult a = DecodeBootloaderFrame(ready[0].value(0));
    ASSERT_EQ(a.Status, TBLFrameStatus::Valid);
    EXPECT_EQ(uint8_t(a.Data.at(0)), BLCMD_ERASE_FLASH);
    // Other commands answer at once.
    EXPECT_TRUE(BootInfoVersion(SendOne(BootloaderCommandPayload(BLCMD_READ_BOOTINFO))));
}

}  // namespace
