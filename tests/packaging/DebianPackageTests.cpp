// The Debian package built by scripts/package.sh, installed on this machine with apt-get the
// way a practice installs it, and used by an ordinary user made for the test. The package and
// the user are gone again at the end. Needs root; skipped otherwise.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "PackagingSupport.h"

using namespace velquin::test;

namespace {

const QString kPackage = QStringLiteral("velquin-program-manager");
const QString kUser = QStringLiteral("velquintest");

bool PackageInstalled() {
    // dpkg-query prints the package status. Only "install ok installed" counts, so a half-removed
    // package or one with only config files left is reported as not installed.
    const TRun r = Exec(QStringLiteral("dpkg-query"), {"-W", "-f=${Status}", kPackage});
    return r.ExitCode == 0 && r.Out.contains(QStringLiteral("install ok installed"));
}

/// Removes the package and the test user whatever happened in between.
struct TCleanUp {
    // Runs when the test leaves its scope, also after a failed ASSERT, so the package and the user
    // are removed in every outcome past the guards.
    ~TCleanUp() {
        // DEBIAN_FRONTEND=noninteractive keeps apt-get from asking questions, and 120000 ms bounds
        // the run.
        const TRunOptions quiet{{{"DEBIAN_FRONTEND", "noninteractive"}}, {}, {}, 120000};
        // Purges before userdel. --remove also deletes the user's home, with everything the tool
        // wrote there.
        if (PackageInstalled()) Exec(QStringLiteral("apt-get"), {"purge", "-y", kPackage}, quiet);
        if (::getpwnam(kUser.toLocal8Bit().constData()))
            Exec(QStringLiteral("userdel"), {"--remove", kUser});
    }
};

TEST(DebianPackage, InstallsWithAptAndWorksForAnOrdinaryUser) {
    if (!RunningAsRoot()) GTEST_SKIP() << "installing a package and adding a user need root";
    // These guards come before cleanUp exists, so a skip never removes a package or a user that
    // was there beforehand.
    if (PackageInstalled())
        GTEST_SKIP() << kPackage.toStdString() << " is installed already; the test would remove it";
    if (::getpwnam(kUser.toLocal8Bit().constData()))
        GTEST_SKIP() << "a user " << kUser.toStdString() << " exists already";
    TCleanUp cleanUp;

    QTemporaryDir out;
    // The owner has full access, and others may enter and read, so users other than the owner can
    // reach the built package.
    QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther);
    const TRun built = Exec(QStringLiteral(SOURCE_DIR "/scripts/package.sh"),
                            {QStringLiteral(BUILD_DIR), out.path()}, {{}, {}, {}, 240000});
    ASSERT_EQ(built.ExitCode, 0) << built.Both().toStdString();
    // The last line of the script's output is taken as the path of the .deb it built.
    const QString deb = built.Out.trimmed().section('\n', -1);
    ASSERT_TRUE(deb.endsWith(QStringLiteral(".deb")) && QFileInfo(deb).isFile())
        << built.Both().toStdString();

    // Its dependencies are those of the libraries it links, found by dpkg-shlibdeps.
    const TRun depends = Exec(QStringLiteral("dpkg-deb"), {"--field", deb, "Depends"});
    for (const char* lib : {"libqt6core6", "libqt6widgets6", "libsqlite3-0", "libhidapi-hidraw0",
                            "libstdc++6", "libc6"})
        EXPECT_TRUE(depends.Out.contains(QLatin1String(lib)))
            << lib << ": " << depends.Out.toStdString();

    // Info tags too: hardening tags of the shipped build are of that level.
    const TRun lint = Exec(QStringLiteral("lintian"), {"--display-info", deb});
    // --display-info also lists info tags. Any error tag, any hardening tag and the
    // missing-manual-page tag fail the test, whatever their level.
    for (const QString& line : lint.Out.split('\n')) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("E: "))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral(" hardening-"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral(" no-manual-page"))) << line.toStdString();
    }

    const TRun installed = Exec(QStringLiteral("apt-get"), {"install", "-y", deb},
                                {{{"DEBIAN_FRONTEND", "noninteractive"}}, {}, {}, 120000});
    ASSERT_EQ(installed.ExitCode, 0) << installed.Both().toStdString();
    ASSERT_TRUE(PackageInstalled());
    // The udev rule and the desktop entry land in the system folders.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/usr/lib/udev/rules.d/60-velquin.rules")));
    EXPECT_TRUE(QFileInfo::exists(
        QStringLiteral("/usr/share/applications/org.velquin.ProgramManager.desktop")));

    // The test user gets a home folder and a shell, and the tool then runs under its uid and gid.
    ASSERT_EQ(
        Exec(QStringLiteral("useradd"), {"--create-home", "--shell", "/bin/sh", kUser}).ExitCode,
        0);
    const passwd* pw = ::getpwnam(kUser.toLocal8Bit().constData());
    ASSERT_NE(pw, nullptr);
    const QString home = QString::fromLocal8Bit(pw->pw_dir);
    TRunOptions asUser;
    asUser.As = std::pair{pw->pw_uid, pw->pw_gid};
    asUser.WorkingDir = home;
    // The variables the tool reads for its folders and its device setting are given empty values,
    // so it must fall back to the default location under HOME.
    asUser.Env = {{"HOME", home},
                  {"USER", kUser},
                  {"LOGNAME", kUser},
                  {"XDG_DATA_HOME", ""},
                  {"XDG_RUNTIME_DIR", ""},
                  {"VELQUIN_PROGRAM_DIR", ""},
                  {"VELQUIN_DEVICE_SIM", ""}};
    const TRun init = Exec(QStringLiteral("/usr/bin/velquin-cli"), {"init-db"}, asUser);
    EXPECT_EQ(init.ExitCode, 0) << init.Both().toStdString();
    // The exact summary that init-db prints for a new database.
    EXPECT_EQ(init.Out, QStringLiteral("tables=7 predefined_filters=19 headset_types=2\n"));
    // The default data folder under the user's home.
    const QString db = home + QStringLiteral("/.local/share/velquin-program-manager/Data.db");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(db).constData(), &st), 0) << db.toStdString();
    // The database belongs to the user who ran the tool, not to root.
    EXPECT_EQ(st.st_uid, pw->pw_uid);
    // The side files are placed beside the new database.
    EXPECT_TRUE(
        QFileInfo::exists(QFileInfo(db).dir().filePath(QStringLiteral("SourceListFilters.ini"))));
    // Nothing is written beside the executable.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/bin/Data.db")));

    // A first look: the sample practice in a folder of the user's.
    const TRun sample = Exec(QStringLiteral("/usr/bin/velquin-cli"),
                             {"sample-practice", "--program-dir", home + "/sample"}, asUser);
    EXPECT_EQ(sample.ExitCode, 0) << sample.Both().toStdString();

    // Purging removes the installed executable. cleanUp then finds nothing left to purge.
    const TRun purged = Exec(QStringLiteral("apt-get"), {"purge", "-y", kPackage},
                             {{{"DEBIAN_FRONTEND", "noninteractive"}}, {}, {}, 120000});
    EXPECT_EQ(purged.ExitCode, 0) << purged.Both().toStdString();
    EXPECT_FALSE(PackageInstalled());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/bin/velquin-cli")));
}

}  // namespace
