// What the Programs page tells a user during a transfer to the device: transfers after the
// source warning, one bar per action that only grows, the bar gone with an error, and a
// device that stops answering.
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include "DeviceColumnFixture.h"
#include "Eventually.h"
#include "Strings.h"

using namespace velquin;
using namespace velquin::devsim;
using namespace velquin::test;

class TransferFeedback : public DeviceColumnTest {
protected:
    QProgressBar* Bar() { return Page->ProgressBar(); }
    QLabel* Label() { return Page->ProgressLabel(); }

    /// The bar's values and the label's texts, sampled on every progress event.
    QList<int> Values;
    QStringList Labels;
    void Record() {
        QObject::connect(Link.get(), &THID_VelquinController::OnProgress, Page.get(), [this] {
            Values << Bar()->value();
            if (Labels.isEmpty() || Labels.last() != Label()->text()) Labels << Label()->text();
        });
    }
    static bool Grows(const QList<int>& v) { return std::is_sorted(v.begin(), v.end()); }
};

TEST_F(TransferFeedback, TransfersGoOnAfterTheSourceWarningWasAnswered) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int calm = ClientProgram(client, "Calm", 1);
    const int bright = ClientProgram(client, "Bright", 2);
    Connect();
    ChooseClient(client);
    // The user reads the warning while the write ends behind it, then presses OK.
    Boxes.WhileShown = [this](const TScriptedMessageBoxes::Entry& box) {
        if (box.Kind != MsgKind::Warning) return;
        const int before = Sent;
        RunUntil([&] { return Sent > before; });
    };
    for (auto [prog, slot] : {std::pair{calm, 1}, std::pair{bright, 2}}) {
        const int before = Sent;
        ASSERT_TRUE(SendToSlot(prog, slot));
        ASSERT_TRUE(RunUntil([&] {
            return Sent > before && !Page->TransferRunning() && !Page->GettingPrograms() &&
                   !Link->RequestPending();
        }));
        EXPECT_EQ(Boxes.Shown.back().Kind, MsgKind::Warning);
    }
    EXPECT_FALSE(Boxes.Texts().contains(Str(S::CPTransferRunning)));
    EXPECT_FALSE(Boxes.Texts().contains(Str(S::TransferStillRunning)));
    EXPECT_EQ(Tree()->index(1, 0).data().toString(), "P 2: Doe Jane - Bright");

    // Deleting works as well, and unplugging afterwards reports no cut transfer.
    Boxes.WhileShown = nullptr;
    Boxes.Clear();
    Page->findChild<QTreeView*>("DeviceContentVTree")->setCurrentIndex(Tree()->SlotIndex(1));
    QTest::mouseClick(Find<QToolButton>("DelProgOnDeviceSpeedBtn"), Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return !Page->TransferRunning() && !Link->RequestPending(); }));
    Sim.Unplug();
    ASSERT_TRUE(RunUntil([&] { return Tree()->IsEmpty(); }));
    EXPECT_EQ(Boxes.Texts(), QStringList()) << Boxes.Texts().join('|').toStdString();
}

TEST_F(TransferFeedback, OneBarPerActionThatOnlyGrows) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int prog = ClientProgram(client, "Long", 20);  // days 16-20 go to the extension record
    Connect();
    ChooseClient(client);
    auto* download = Find<QToolButton>("DownloadSpeedBtn1");
    const QRect buttonPlace = download->geometry();
    Record();

    ASSERT_TRUE(SendToSlot(prog, 1));
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_EQ(download->geometry(), buttonPlace) << "the bar moved the buttons";
    const int before = Sent;
    ASSERT_TRUE(RunUntil([&] { return Sent > before; }));
    EXPECT_EQ(Bar()->value(), 100);
    EXPECT_TRUE(Grows(Values)) << QStringList([&] {
                                      QStringList s;
                                      for (int v : Values) s << QString::number(v);
                                      return s;
                                  }())
                                      .join(' ')
                                      .toStdString();
    // The extension record is the first ~third of the pair, not a bar of its own.
    EXPECT_GT(Values.size(), 60);
    EXPECT_LT(*std::max_element(Values.begin(), Values.begin() + 20), 40);
    EXPECT_EQ(Labels, QStringList{"Sending to P 1"});
    ASSERT_TRUE(RunUntil([&] { return !Page->GettingPrograms() && !Link->RequestPending(); }));

    // Delete all: slot k of n and one fill over all slots.
    Values.clear();
    Labels.clear();
    Boxes.Answers = {MB_Yes};
    Page->findChild<QAction*>("DelAllOnDeviceAction")->trigger();
    ASSERT_TRUE(RunUntil([&] { return !Page->TransferRunning(); }));
    EXPECT_TRUE(Grows(Values));
    EXPECT_EQ(Labels, (QStringList{"Slot 1 of 3", "Slot 2 of 3", "Slot 3 of 3"}));
    EXPECT_EQ(Bar()->value(), 100);
    // The bar goes a second after the end, keeping its place.
    ASSERT_EVENTUALLY_WITHIN(!Bar()->isVisible(), 3000);
    EXPECT_FALSE(Label()->isVisible());
    EXPECT_EQ(download->geometry(), buttonPlace);
}

// The bar goes a second after the end; what went into which slot stays in the page until
// the next transfer starts, and a transfer that failed leaves no such line behind.
TEST_F(TransferFeedback, ThePageSaysWhatWentIntoWhichSlot) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int calm = ClientProgram(client, "Calm", 1);
    const int bright = ClientProgram(client, "Bright", 20);
    Connect();
    ChooseClient(client);
    QLabel* result = Page->TransferResultLabel();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->text().isEmpty());

    const int before = Sent;
    ASSERT_TRUE(SendToSlot(calm, 2));
    ASSERT_TRUE(RunUntil([&] { return Sent > before && !Page->TransferRunning(); }));
    EXPECT_EQ(result->text(), "\"Calm\" was sent to P 2.");
    EXPECT_TRUE(result->isVisibleTo(Page.get()));
    ASSERT_EVENTUALLY_WITHIN(!Bar()->isVisible(), 3000);
    EXPECT_EQ(result->text(), "\"Calm\" was sent to P 2.");
    ASSERT_TRUE(RunUntil([&] { return !Page->GettingPrograms() && !Link->RequestPending(); }));

    // The next transfer fails part-way: the line of the previous one goes with its start.
    ASSERT_TRUE(SendToSlot(bright, 1));
    EXPECT_TRUE(result->text().isEmpty());
    Sim.CorruptNextChecksum(TSimRequest::SR_ProgramWrite);
    Sim.CorruptNextChecksum(TSimRequest::SR_ExtensionWrite);
    ASSERT_TRUE(RunUntil([&] { return !Page->TransferRunning(); }));
    EXPECT_TRUE(result->text().isEmpty()) << result->text().toStdString();
}

TEST_F(TransferFeedback, AnErrorClearsTheBarWithItsBox) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int prog = ClientProgram(client, "Long", 20);
    Connect();
    ChooseClient(client);
    bool barShownWithBox = true;
    Boxes.WhileShown = [&](const TScriptedMessageBoxes::Entry& box) {
        if (box.Kind == MsgKind::Information)
            barShownWithBox = Bar()->isVisible() || Label()->isVisible();
    };
    ASSERT_TRUE(SendToSlot(prog, 1));
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        Timer->Advance(10);
    }
    Sim.CorruptNextChecksum(TSimRequest::SR_ProgramWrite);
    Sim.CorruptNextChecksum(TSimRequest::SR_ExtensionWrite);
    ASSERT_TRUE(RunUntil([&] { return !Page->TransferRunning(); }));
    ASSERT_TRUE(std::any_of(Boxes.Shown.begin(), Boxes.Shown.end(), [](const auto& b) {
        return b.Kind == MsgKind::Information;
    })) << Boxes.Texts().join('|').toStdString();
    EXPECT_FALSE(barShownWithBox);
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_TRUE(Label()->text().isEmpty());
}

TEST_F(TransferFeedback, ADeviceThatStopsAnsweringCanBeCancelled) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int prog = ClientProgram(client, "Long", 20);
    Connect();
    ChooseClient(client);
    Page->SetNoAnswerInterval(300);
    auto* cancel = Page->CancelTransferButton();
    ASSERT_TRUE(SendToSlot(prog, 2));
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        Timer->Advance(10);
    }
    EXPECT_FALSE(cancel->isVisible());
    Sim.SetSilenced(TSimRequest::SR_ExtensionWrite, true);
    Sim.SetSilenced(TSimRequest::SR_ProgramWrite, true);
    // Only real time passes: the link itself still waits for its answer.
    ASSERT_EVENTUALLY_WITHIN(cancel->isVisible(), 3000);
    EXPECT_EQ(Label()->text(), Str(S::CPDeviceNoAnswer));
    EXPECT_TRUE(Page->TransferRunning());

    Boxes.Clear();
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(Page->TransferRunning());
    EXPECT_FALSE(Link->RequestPending() && Link->WriteRunning());
    EXPECT_EQ(Boxes.Texts().value(0), StrF(S::CPTransferCancelledFmt, {2LL}));
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_FALSE(cancel->isVisible());

    // The device answers again: the program can be sent.
    Sim.ClearFaults();
    ASSERT_TRUE(RunUntil([&] { return !Page->GettingPrograms() && !Link->RequestPending(); }));
    Boxes.Clear();
    const int before = Sent;
    ASSERT_TRUE(SendToSlot(prog, 2));
    ASSERT_TRUE(RunUntil([&] { return Sent > before; }));
    EXPECT_FALSE(Boxes.Texts().contains(Str(S::CPTransferRunning)));
}

TEST_F(TransferFeedback, AWriteCutBetweenTheRecordsOfASlotSaysTheSlotIsIncomplete) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int prog = ClientProgram(client, "Long", 20);
    const QString incomplete = StrF(S::DevSlotIncomplete, {1LL});
    for (const bool unplug : {false, true}) {
        SCOPED_TRACE(unplug ? "unplugged" : "damaged answer");
        if (!Page) {
            Connect();
            ChooseClient(client);
        }
        ASSERT_TRUE(RunUntil([&] { return !Page->GettingPrograms() && !Link->RequestPending(); }));
        Boxes.Clear();
        Boxes.WhileShown = nullptr;
        ASSERT_TRUE(SendToSlot(prog, 1));
        // The extension record is in; the program record is on its way.
        ASSERT_TRUE(RunUntil([&] { return Link->LastSlotWrite().ExtensionWritten; }));
        if (unplug)
            Sim.Unplug();
        else
            Sim.CorruptNextChecksum(TSimRequest::SR_ProgramWrite);
        ASSERT_TRUE(RunUntil([&] { return !Page->TransferRunning(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(Boxes.Texts().join('|').contains(incomplete))
            << Boxes.Texts().join('|').toStdString();
    }
}
