// Reports the link did not ask for, or asked for but broken in every way: random bytes,
// well-summed frames of random commands, lengths and payloads, injected while a read or a
// write is under way. The link must never crash, read outside a report or hang: it either
// finishes the request or abandons it with an error, and a new request works afterwards.
#include <QRandomGenerator>

#include "LinkFixture.h"

using namespace velquin;
using namespace velquin::test;

namespace {

QByteArray RandomReport(QRandomGenerator& rng) {
    QByteArray r(64, '\0');
    for (auto& c : r) c = char(rng.bounded(256));
    switch (rng.bounded(4)) {
        case 0:
            break;  // raw noise
        case 1:
            r.truncate(rng.bounded(64));
            break;  // short report
        default: {
            // A frame that passes the checksum: command and sub-command of the protocol,
            // any length flag and payload.
            r[0] = char(rng.bounded(2) ? CMD_READ : CMD_WRITE);
            r[1] = char(rng.bounded(6));
            THidMessage m = THidMessage::FromBytes(r);
            m.UpdateChecksum();
            r = m.ToByteArray();
        }
    }
    return r;
}

}  // namespace

TEST_F(DeviceLink, RandomReportsDuringReadsAndWritesNeverBreakTheLink) {
    StartIdentified();
    QRandomGenerator rng(20261212);
    int finished = 0;
    for (int round = 0; round < 60; ++round) {
        const int before = ProgramsReceived + ProgramsSent;
        const bool write = round % 2 == 1 && !Link->Table_Progs.empty();
        if (write)
            Link->SetTable_ProgInfo(1 + round % 9);
        else
            Link->GetProgramTable();
        // Noise in the middle of the exchange, then let it run out.
        for (int i = 0; i < 1 + int(rng.bounded(6)); ++i) {
            Fake->DeliverOne();
            Fake->Inject(RandomReport(rng));
            Timer->Advance(10);
        }
        Pump();
        for (int i = 0; i < 200 && Link->RequestPending(); ++i) Timer->Advance(1000);
        EXPECT_FALSE(Link->RequestPending()) << "round " << round;
        if (ProgramsReceived + ProgramsSent > before) ++finished;
    }
    // The noise must have hit: some requests were abandoned with an error, some got through.
    EXPECT_GT(Errors.size(), 5);
    EXPECT_GT(finished, 5);
    // After all that, an undisturbed read works and gives the device's table.
    ClearEvents();
    Link->GetProgramTable();
    Pump();
    EXPECT_EQ(ProgramsReceived, 1) << Errors.join('\n').toStdString();
    EXPECT_EQ(Link->Table_Progs.size(), Fake->Programs.size());
}
