/*
 * Starts one private PostgreSQL 15 cluster per test program on first request and hands out empty
 * schemas on it. Shared() makes the single attempt and keeps either the server or the reason it
 * failed. Start runs initdb and pg_ctl through RunServerTool, then makes the velquin database with
 * Exec. Exec opens a fresh libpq connection for each statement. NewEmptyPractice uses Exec to make
 * a uniquely named schema. The destructor's Stop shuts the cluster down and deletes its folder.
 */
#include "PgServer.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdlib>
#include <memory>

namespace velquin::test {

namespace {

// Every server tool is run from this folder, and Start checks for initdb here before doing
// anything else.
const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
// The superuser's name inside the test cluster; no such system user is needed.
const QString kSuperuser = QStringLiteral("velquin");

// Tried stays true after a failed attempt, so later Shared() calls return nullptr with the same
// Error instead of trying again.
struct TShared {
    std::unique_ptr<TPgServer> Server;
    QString Error;
    bool Tried = false;
};
TShared& Shared() {
    static TShared shared;
    return shared;
}

/// Runs a server program, as "nobody" when this process is root.
bool RunServerTool(const QString& tool, const QStringList& args, QString& error) {
    QProcess p;
    // Merging the channels lets the error message below hold both the tool's output and its
    // complaints.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (::geteuid() == 0)
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                            kBin + tool} +
                    args);
    else
        p.start(kBin + tool, args);
    // Failing to start, running past 60 s, crashing or exiting non-zero all count as failure; the
    // message joins the tool's name, its output and QProcess's error string.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000) ||
        p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = tool + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()).trimmed() +
                p.errorString();
        return false;
    }
    return true;
}

}  // namespace

TPgServer* TPgServer::Shared() {
    TShared& s = test::Shared();
    if (!s.Tried) {
        s.Tried = true;
        // The constructor is private, so the server is made with new here rather than
        // std::make_unique.
        std::unique_ptr<TPgServer> server(new TPgServer);
        if (server->Start(s.Error)) {
            s.Server = std::move(server);
            // Stopped before the statics that running the server tools set up go away.
            std::atexit([] { test::Shared().Server.reset(); });
        }
    }
    return s.Server.get();
}

QString TPgServer::StartError() {
    return test::Shared().Error;
}

bool TPgServer::Start(QString& error) {
    if (!QFile::exists(kBin + QStringLiteral("initdb"))) {
        error = QStringLiteral("PostgreSQL 15 is not installed (scripts/install-deps.sh --tests)");
        return false;
    }
    // Under /tmp, not $TMPDIR: the server's user must reach it, and the socket's path must
    // stay short (a Unix socket name has room for about 100 bytes).
    QByteArray pattern("/tmp/velquin-pg-XXXXXX");
    // mkdtemp fills in the XXXXXX in place, so pattern holds the created folder's path afterwards.
    if (!::mkdtemp(pattern.data())) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    FDir = QString::fromLocal8Bit(pattern);
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        // The folder goes to nobody so that the tools running as nobody can create the data
        // folder, log and socket in it.
        if (!nobody || ::chown(pattern.constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            error = QStringLiteral("cannot hand the folder to the user nobody");
            return false;
        }
    }
    const QString data = FDir + QStringLiteral("/data");
    if (!RunServerTool(
            QStringLiteral("initdb"),
            {QStringLiteral("-D"), data, QStringLiteral("-U"), kSuperuser, QStringLiteral("-A"),
             QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
             QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
            error))
        return false;
    // Nothing the tests write needs to survive a crash of the machine.
    const QString options =
        QStringLiteral(
            "-k %1 -c listen_addresses= -c fsync=off -c synchronous_commit=off "
            "-c full_page_writes=off -c max_connections=60 -c shared_buffers=16MB")
            .arg(FDir);
    if (!RunServerTool(
            QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), data, QStringLiteral("-l"), FDir + QStringLiteral("/log"),
             QStringLiteral("-w"), QStringLiteral("-o"), options, QStringLiteral("start")},
            error))
        return false;
    // Set before the database is made. If that step fails, Shared() drops the server and the
    // destructor still stops the cluster.
    FRunning = true;
    return Exec(QStringLiteral("CREATE DATABASE velquin"), &error);
}

void TPgServer::Stop() {
    if (FRunning) {
        QString ignored;
        // Immediate mode skips a clean shutdown, since none of the data is kept.
        RunServerTool(QStringLiteral("pg_ctl"),
                      {QStringLiteral("-D"), FDir + QStringLiteral("/data"), QStringLiteral("-m"),
                       QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
                      ignored);
        FRunning = false;
    }
    // The folder is removed even when the server never ran, as long as mkdtemp made it.
    if (!FDir.isEmpty()) QDir(FDir).removeRecursively();
}

TPgServer::~TPgServer() {
    Stop();
}

QString TPgServer::ConnectionString(const QString& dbname) const {
    return QStringLiteral("host=%1 user=%2 dbname=%3").arg(FDir, kSuperuser, dbname);
}

bool TPgServer::Exec(const QString& sql, QString* error) const {
    // The first database is made from the maintenance database "postgres".
    const QString db = sql.startsWith(QStringLiteral("CREATE DATABASE"))
                           ? QStringLiteral("postgres")
                           : QStringLiteral("velquin");
    // PQconnectdb returns a connection object even when it fails, and PQfinish below must free it
    // either way.
    PGconn* conn = PQconnectdb(ConnectionString(db).toUtf8().constData());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    QString text;
    if (ok) {
        PGresult* r = PQexec(conn, sql.toUtf8().constData());
        // Queries that return rows report TUPLES_OK and other statements report COMMAND_OK; both
        // count as success, and any rows are discarded.
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok) text = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    } else {
        text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    }
    PQfinish(conn);
    if (!ok && error) *error = text;
    return ok;
}

QString TPgServer::NewEmptyPractice() {
    // For process 4242 on its third call, the schema is practice4242_3. The returned string then
    // ends with options='-c search_path=practice4242_3', so unqualified tables are created in that
    // schema.
    const QString schema = QStringLiteral("practice%1_%2").arg(::getpid()).arg(++FNext);
    if (!Exec(QStringLiteral("CREATE SCHEMA %1").arg(schema))) return {};
    return ConnectionString() + QStringLiteral(" options='-c search_path=%1'").arg(schema);
}

}  // namespace velquin::test
