/*
 * Builds a device link over the scripted fake device with a manual timer and a fixed clock, and
 * records every event it raises. SetUp fills the fake with three serial entries, ten programs
 * whose first carries the empty ID, ten extensions and four files split between intern and extern.
 * Tests usually call StartIdentified first and ReadPrograms next, and Pump runs the exchange until
 * it is idle. Fake and Timer point into objects that the link owns, so they stay valid only while
 * Link exists.
 */
#pragma once
// A device link over the scripted fake device, with a manual timer, a fixed clock and every
// event recorded.

#include <gtest/gtest.h>

#include "FakeDevice.h"
#include "HID_USBVelquin.h"
#include "LinkEvents.h"
#include "MessageBox.h"
#include "TempDir.h"

namespace velquin::test {

// Sixteen bytes with the values 1 to 16 make the second serial entry.
inline QByteArray SerialUids() {
    QByteArray b;
    for (int i = 1; i <= 16; ++i) b += char(i);
    return b;
}

class DeviceLink : public ::testing::Test, protected TLinkEvents {
protected:
    TempDir Dir;
    TFakeBackend* Fake = nullptr;
    TManualTimerSource* Timer = nullptr;
    std::unique_ptr<THID_VelquinController> Link;
    TScriptedMessageBoxes Boxes;

    void SetUp() override {
        ClearEvents();
        Boxes.Clear();
        Link.reset();
        // The raw pointers are taken before ownership moves into the link, so the test can still
        // drive the fake and the timer.
        auto fake = std::make_unique<TFakeBackend>();
        Fake = fake.get();
        auto timer = std::make_unique<TManualTimerSource>();
        Timer = timer.get();
        TLinkTiming timing;
        timing.Timer = std::move(timer);
        timing.Clock = [] { return QDateTime(QDate(2019, 2, 17), QTime(9, 5, 3)); };
        Link = std::make_unique<THID_VelquinController>(std::move(fake), std::move(timing));
        RecordEvents(*Link);
        Link->SetContentFiles(Dir.Path(), true, &Boxes);

        // The firmware entry is built with an explicit length of 17 because the zero byte inside
        // it would otherwise end the array after "1.3a ".
        Fake->SerialEntries = {QByteArray("VQ-A07-1234/5"), SerialUids(),
                               QByteArray("1.3a \0Jan 01 2017", 17)};
        for (uint32_t i = 0; i < 10; ++i) Fake->Programs.push_back(MakeProgram(100 + i, 3, 2));
        Fake->Programs[0].SetProgramID(kEmptyProgramID);
        // Emplacing creates an extension table; left as nullopt, the fake would have no table at
        // all.
        Fake->Extensions.emplace();
        for (uint32_t i = 0; i < 10; ++i) Fake->Extensions->push_back(MakeExtension(100 + i, 0, 0));
        Fake->Files = {{FLOC_INTERN, "INT1.WAV", "intern one.wav"},
                       {FLOC_EXTERN, "EXT1.WAV", "extern one.wav"},
                       {FLOC_INTERN, "INT2.WAV", "intern two.wav"},
                       {FLOC_EXTERN, "EXT2.WAV", "extern two.wav"}};
        Fake->Present = {TFakeBackend::VelquinDevice()};
    }

    void Pump() { PumpUntilIdle(*Fake, *Timer); }
    /// Binds and identifies the device.
    void StartIdentified() {
        // The content list names only the two intern files.
        Dir.Write("Content.txt", "INT1.WAV\r\nINT2.WAV\r\n");
        Link->Start();
        Pump();
        ASSERT_EQ(Statuses, (std::vector<TVelquinStatus>{TS_Connected, TS_InitDone}));
        ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    }
    void ReadPrograms() {
        Link->GetProgramTable();
        Pump();
        ASSERT_EQ(ProgramsReceived, 1);
    }
    size_t WritesSoFar() const { return Fake->Written.size(); }
};

}  // namespace velquin::test
