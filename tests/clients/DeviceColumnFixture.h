#pragma once
// A Programs page with the simulated device plugged into its link, on virtual time.

#include "DeviceContentModel.h"
#include "DeviceSimulator.h"
#include "HID_USBVelquin.h"
#include "InProcessSimBackend.h"
#include "PageFixture.h"

namespace velquin::test {

class DeviceColumnTest : public PageTest {
protected:
    devsim::TDeviceSimulator Sim{devsim::NewSimState(4, true)};
    TManualTimerSource* Timer = new TManualTimerSource;
    std::unique_ptr<THID_VelquinController> Link;
    int Sent = 0;

    void SetUp() override {
        PageTest::SetUp();
        TLinkTiming timing;
        timing.Timer.reset(Timer);
        timing.Clock = [] { return QDateTime(QDate(2026, 12, 12), QTime(12, 0)); };
        Link = std::make_unique<THID_VelquinController>(
            std::make_unique<devsim::TInProcessSimBackend>(Sim), std::move(timing));
        Link->SetContentFiles(Dir.Path(), false, &Boxes);
        QObject::connect(Link.get(), &THID_VelquinController::OnProgramSent, [this] { ++Sent; });
        Ctx.Controller = Link.get();
    }
    void TearDown() override { Page.reset(); }

    /// Lets events and the link's virtual time run until `done` holds (at most 60 s).
    template <typename F>
    bool RunUntil(F done) {
        for (int i = 0; i < 6000 && !done(); ++i) {
            QCoreApplication::processEvents();
            Timer->Advance(10);
        }
        QCoreApplication::processEvents();
        return done();
    }

    TDeviceContentModel* Tree() { return Page->DeviceContentModel(); }

    /// Opens the page, plugs the link in and waits for the device's programs.
    void Connect() {
        OpenPage();
        Page->AttachController(Link.get());
        Link->Start();
        ASSERT_TRUE(RunUntil([this] { return !Tree()->IsEmpty() && !Page->GettingPrograms(); }))
            << Boxes.Texts().join('|').toStdString();
    }

    /// Sends a client program to a slot by dropping it on the device tree.
    bool SendToSlot(int prog, int slot) {
        TProgramListModel* progs = Page->ClientProgramsModel();
        return Drop(progs, {progs->FindProgram(prog)}, Tree(), -1, Tree()->SlotIndex(slot));
    }
};

}  // namespace velquin::test
