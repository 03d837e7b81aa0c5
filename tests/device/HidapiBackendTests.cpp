// The hidraw transport's own machinery, with a pseudo-terminal standing in for the device
// node (this machine has no USB): reports handed from the reader thread to the owner's
// thread in order, checked writes, and stopping the reader without deadlock from any place.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <functional>

#include "CoreApp.h"
#include "HidapiBackend.h"

using namespace velquin;

namespace {

bool RunUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return done();
}

/// A raw pseudo-terminal: the backend opens the slave as its device node, the test plays
/// the device on the master side.
class TPty {
public:
    TPty() {
        Master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) return;
        SlavePath = QString::fromLocal8Bit(::ptsname(Master));
        const int s = ::open(::ptsname(Master), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(s, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(s, TCSANOW, &t);
        ::close(s);
    }
    ~TPty() { CloseMaster(); }
    void CloseMaster() {
        if (Master >= 0) ::close(Master);
        Master = -1;
    }
    void Send(const QByteArray& bytes) const {
        ASSERT_EQ(::write(Master, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    QByteArray Receive(int n) const {
        QByteArray out;
        char buf[128];
        QElapsedTimer clock;
        clock.start();
        while (out.size() < n && clock.elapsed() < 5000) {
            const ssize_t got =
                ::read(Master, buf, size_t(std::min<int>(n - int(out.size()), 128)));
            if (got > 0) out.append(buf, got);
        }
        return out;
    }
    int Master = -1;
    QString SlavePath;
};

QByteArray Report(char fill) {
    QByteArray r(64, fill);
    r[0] = 4;
    return r;
}

class HidapiBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureCoreApp(); }
    void SetUp() override { ASSERT_FALSE(Pty.SlavePath.isEmpty()); }
    TPty Pty;
};

TEST_F(HidapiBackendTest, ReportsReachTheOwnersThreadInOrderAndWritesAreChecked) {
    THidapiBackend b;
    ASSERT_TRUE(b.Open(Pty.SlavePath));
    std::vector<QByteArray> got;
    bool onOwnerThread = true;
    QObject::connect(&b, &HidBackend::InputReport, [&](const QByteArray& r) {
        onOwnerThread = onOwnerThread && QThread::currentThread() == qApp->thread();
        got.push_back(r);
    });
    for (char c : {'a', 'b', 'c'}) Pty.Send(Report(c));
    ASSERT_TRUE(RunUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got, (std::vector<QByteArray>{Report('a'), Report('b'), Report('c')}));
    EXPECT_TRUE(onOwnerThread);

    QByteArray out(65, '\x11');
    out[0] = 0;
    EXPECT_TRUE(b.Write(out));
    EXPECT_EQ(Pty.Receive(65), out);
    EXPECT_FALSE(b.Write(out.left(64)));
    EXPECT_EQ(b.LastErrorCode(), EINVAL);

    b.Close();
    EXPECT_FALSE(b.IsOpen());
    EXPECT_FALSE(b.Write(out));
    EXPECT_EQ(b.LastErrorCode(), ENODEV);
}

TEST_F(HidapiBackendTest, OpeningAMissingNodeFailsWithTheSystemsReason) {
    THidapiBackend b;
    EXPECT_FALSE(b.Open(QStringLiteral("/dev/no-such-hidraw")));
    EXPECT_EQ(b.LastErrorCode(), ENOENT);
    EXPECT_FALSE(b.LastErrorText().isEmpty());
    // Enumeration works without any device present.
    for (const THidDeviceInfo& d : b.Enumerate()) EXPECT_FALSE(d.Path.isEmpty());
}

TEST_F(HidapiBackendTest, ClosingWhileTheReaderWaitsForTheOwnerDoesNotHang) {
    THidapiBackend b;
    ASSERT_TRUE(b.Open(Pty.SlavePath));
    int delivered = 0;
    QObject::connect(&b, &HidBackend::InputReport, [&] { ++delivered; });
    Pty.Send(Report('x'));
    // Give the reader time to hand the report over and wait for us, without taking it.
    QThread::msleep(200);
    b.Close();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);  // a closed device delivers nothing more
}

TEST_F(HidapiBackendTest, ClosingFromInsideAReportHandlerDoesNotHang) {
    auto b = std::make_unique<THidapiBackend>();
    ASSERT_TRUE(b->Open(Pty.SlavePath));
    int delivered = 0;
    QObject::connect(b.get(), &HidBackend::InputReport, [&] {
        ++delivered;
        b->Close();
    });
    Pty.Send(Report('y'));
    Pty.Send(Report('z'));
    ASSERT_TRUE(RunUntil([&] { return delivered == 1; }));
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(b->IsOpen());
    b.reset();  // joins the reader that was let go
}

TEST_F(HidapiBackendTest, LosingTheNodeIsADeviceChange) {
    THidapiBackend b;
    ASSERT_TRUE(b.Open(Pty.SlavePath));
    int changes = 0;
    QObject::connect(&b, &HidBackend::DevicesChanged, [&] { ++changes; });
    Pty.CloseMaster();
    ASSERT_TRUE(RunUntil([&] { return changes >= 1; }));
    EXPECT_FALSE(b.IsOpen());
}

}  // namespace
