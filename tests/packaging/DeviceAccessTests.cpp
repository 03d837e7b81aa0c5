// A Velquin device whose node this user may not open: the hidraw transport marks it from the
// system's own access check, and velquin-cli device-info says so in one line naming the udev
// rule, instead of finding no device. The device list comes from a stand-in for hidapi's
// (no USB here); the node is a real file the test's ordinary user may not open.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <map>

#include "CoreApp.h"
#include "HidapiBackend.h"
#include "PackagingSupport.h"
#include "Strings.h"

using namespace velquin;
using namespace velquin::test;

namespace {

TEST(NodeAccess, OnlyARefusedNodeIsMarked) {
    const std::map<QString, int> errors = {
        {"/dev/hidraw0", 0},      {"/dev/hidraw1", EACCES}, {"/dev/hidraw2", EPERM},
        {"/dev/hidraw3", ENOENT}, {"/dev/hidraw4", EBUSY},  {"/dev/hidraw5", EROFS},
    };
    std::vector<THidDeviceInfo> devices;
    for (const auto& [path, error] : errors) devices.push_back({path, 0x04D8, 0x003F, {}, true});
    devices.push_back({QString(), 0x04D8, 0x003F, {}, true});  // no node at all: nothing to ask
    int asked = 0;
    THidapiBackend::MarkNodeAccess(devices, [&](const QString& path) {
        ++asked;
        return errors.at(path);
    });
    EXPECT_EQ(asked, int(errors.size()));
    for (const THidDeviceInfo& d : devices) {
        const int error = d.Path.isEmpty() ? 0 : errors.at(d.Path);
        EXPECT_EQ(d.NoPermission, error == EACCES || error == EPERM) << d.Path.toStdString();
    }
    // The device list hands the refused node of a Velquin device to whoever explains it.
    std::vector<std::pair<QString, THidDeviceInfo>> list;
    for (const THidDeviceInfo& d : devices) list.emplace_back(QString(), d);
    EXPECT_EQ(NodeWithoutPermission(list, 0x04D8, 0x003F), QStringLiteral("/dev/hidraw1"));
    EXPECT_EQ(NodeWithoutPermission(list, 0x04D8, 0x0040), QString());
}

TEST(NodeAccess, SystemCheckNamesTheReason) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("node"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(THidapiBackend::SystemNodeAccess(file), 0);
    EXPECT_EQ(THidapiBackend::SystemNodeAccess(file + QStringLiteral("-missing")), ENOENT);
}

class DeviceInfoCommand : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureCoreApp();
        ASSERT_TRUE(Dir.isValid());
        // The test's ordinary user runs the tool from here and may read, but not write.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QFile::setPermissions(Dir.path(), open);
        Cli = QDir(Dir.path()).filePath(QStringLiteral("velquin-cli"));
        Shim = QDir(Dir.path()).filePath(QStringLiteral("fakehidapi.so"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLI_EXE), Cli));
        ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_HIDAPI), Shim));
        QFile::setPermissions(Cli, open);
        QFile::setPermissions(Shim, open);
    }

    /// A file standing in for the device's hidraw node, with these permissions.
    QString Node(const QString& name, QFile::Permissions permissions) {
        const QString path = QDir(Dir.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        EXPECT_TRUE(QFile::setPermissions(path, permissions));
        return path;
    }

    /// velquin-cli device-info with hidapi listing one Velquin device at `node`, run as an
    /// ordinary user (nobody when the tests run as root).
    TRun DeviceInfo(const QString& node) {
        TRunOptions o;
        o.Env = {{"LD_PRELOAD", Shim},
                 {"VELQUIN_TEST_HIDRAW_NODE", node},
                 {"VELQUIN_DEVICE_SIM", ""},
                 {"VELQUIN_PROGRAM_DIR", ""},
                 {"HOME", Dir.path()},
                 {"XDG_DATA_HOME", QDir(Dir.path()).filePath(QStringLiteral("xdg"))},
                 {"XDG_RUNTIME_DIR", ""}};
        o.WorkingDir = Dir.path();
        if (RunningAsRoot()) o.As = std::pair{kNobodyUid, kNogroupGid};
        o.TimeoutMs = 30000;
        return Exec(Cli, {"device-info", "--timeout", "1"}, o);
    }

    // The ordinary user must reach it whatever TMPDIR names.
    QTemporaryDir Dir{RunningAsRoot()
                          ? QStringLiteral("/tmp/velquin-access-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/velquin-access-XXXXXX")};
    QString Cli, Shim;
};

TEST_F(DeviceInfoCommand, ANodeThisUserMayNotOpenIsOneLineNamingTheUdevRule) {
    const QString node = Node(QStringLiteral("hidraw7"), {});
    const TRun r = DeviceInfo(node);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, QString());
    EXPECT_EQ(r.Err, QStringLiteral("velquin-cli: ") + StrF(S::DevNoPermission, {node}) + '\n');
    EXPECT_TRUE(r.Err.contains(QStringLiteral("60-velquin.rules")));
}

TEST_F(DeviceInfoCommand, ANodeThisUserMayOpenIsTalkedTo) {
    // Readable and writable by everyone: the tool opens it, and a plain file is no device.
    const QString node = Node(QStringLiteral("hidraw8"), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ReadGroup | QFile::WriteGroup |
                                                             QFile::ReadOther | QFile::WriteOther);
    const TRun r = DeviceInfo(node);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_FALSE(r.Err.contains(QStringLiteral("60-velquin.rules"))) << r.Err.toStdString();
    EXPECT_FALSE(r.Err.contains(QStringLiteral("no Velquin device found")));
    EXPECT_FALSE(r.Err.isEmpty());
}

TEST_F(DeviceInfoCommand, NoDeviceIsStillNoDevice) {
    const TRun r = DeviceInfo(QString());
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, QStringLiteral("velquin-cli: no Velquin device found\n"));
}

}  // namespace
