/*
 * Starts the servers the update tests download from and stops them again: nginx and pyftpdlib run
 * as child processes, each on a port picked by FreePort, while TFaultServer answers inside the
 * test's own event loop. A child is started with posix_spawn, then WaitForPort polls its port
 * until it accepts a connection or the child has ended. TChildProcess keeps the child's pid until
 * the child is seen to end, so Stop and the destructors signal only a child that has not yet been
 * reaped. On failure each server fills its error text from the logs its program wrote.
 * PatternBytes supplies known file contents for checking what arrived.
 */
#include "TestServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace velquin::test {
namespace {

// Each round tries a connection for up to 200 ms and then sleeps 20 ms; it stops early with false
// once the child has exited, so a server that failed to start does not hold the test for the full
// 10 s.
bool WaitForPort(quint16 port, TChildProcess& process, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (!process.Running()) return false;
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (probe.waitForConnected(200)) return true;
        QThread::msleep(20);
    }
    return false;
}

// A missing or unreadable log gives an empty string, so error texts can always add it.
QString ReadLog(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// The PATH comes first; /usr/sbin and /sbin are searched after it, for programs installed there
// but absent from the PATH.
QString Find(const char* name) {
    const QString inPath = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!inPath.isEmpty()) return inPath;
    return QStandardPaths::findExecutable(QString::fromLatin1(name),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// On failure the error holds the command line followed by everything the program wrote, for the
// test's failure message.
bool Run(const QString& program, const QStringList& args, const QString& dir, QString& error) {
    const QString log = dir + QStringLiteral("/run.log");
    if (TChildProcess::Run(program, args, dir, log)) return true;
    error = program + u' ' + args.join(u' ') + QStringLiteral(": ") + ReadLog(log);
    return false;
}

/// posix_spawn of `program` with `args`, in `dir` when given, output to `logFile`.
qint64 Spawn(const QString& program, const QStringList& args, const QString& dir,
             const QString& logFile) {
    // The argument bytes live in storage until posix_spawn returns, because argv only points into
    // them.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : args) storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : storage) argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = QFile::encodeName(logFile);
    // The child reads from /dev/null, so it can never wait for input from the test's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error is duplicated from standard output, so both go into the same truncated log in
    // the order written.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const QByteArray cwd = QFile::encodeName(dir);
    // The change of folder is a glibc extension to posix_spawn; with an empty folder the child
    // starts in the test's current folder.
    if (!dir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());
    pid_t pid = -1;
    // posix_spawn does not search the PATH, so argv[0] must be a full path, as Find returns.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Failure gives -1, which callers test with a pid of 0 or less.
    return rc == 0 ? pid : -1;
}

}  // namespace

bool TChildProcess::Start(const QString& program, const QStringList& args,
                          const QString& logFile) {
    // A child from an earlier Start is ended first, so one object never holds two children.
    Stop();
    FPid = Spawn(program, args, QString(), logFile);
    return FPid > 0;
}

bool TChildProcess::Running() {
    if (FPid <= 0) return false;
    int status = 0;
    // WNOHANG returns 0 while the child still runs; any other result means it was reaped or cannot
    // be waited for, and the pid is dropped so its number is never signalled again.
    if (::waitpid(pid_t(FPid), &status, WNOHANG) == 0) return true;
    FPid = -1;
    return false;
}

void TChildProcess::Stop() {
    if (!Running()) return;
    ::kill(pid_t(FPid), SIGTERM);
    // SIGTERM is given up to 250 polls of 20 ms, about five seconds, before SIGKILL and a blocking
    // wait.
    for (int i = 0; i < 250 && Running(); ++i) QThread::msleep(20);
    if (Running()) {
        ::kill(pid_t(FPid), SIGKILL);
        ::waitpid(pid_t(FPid), nullptr, 0);
    }
    FPid = -1;
}

bool TChildProcess::Run(const QString& program, const QStringList& args, const QString& dir,
                        const QString& logFile) {
    const qint64 pid = Spawn(program, args, dir, logFile);
    if (pid <= 0) return false;
    int status = 0;
    // A wait interrupted by a signal is repeated, so the result belongs to the child's real end.
    while (::waitpid(pid_t(pid), &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal counts as failure, just like a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Port 0 lets the system choose a free port; the listener closes when probe goes out of scope,
// leaving the number for the server to bind.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A 32-bit xorshift (shifts 13, 17 and 5) whose low byte fills each position; the same size and
// seed always give the same bytes, so a test can rebuild the expected content.
QByteArray PatternBytes(int size, int seed) {
    QByteArray b(size, '\0');
    uint32_t x = 2463534242u + uint32_t(seed);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x & 0xFF);
    }
    return b;
}

// ---------------------------------------------------------------------------- CA

TTestCA::TTestCA() {
    // Without openssl, Ok stays false and the error says what to install.
    const QString openssl = Find("openssl");
    if (openssl.isEmpty()) {
        FError = QStringLiteral("openssl missing (scripts/install-deps.sh --tests)");
        return;
    }
    const QString dir = FDir.path();
    QFile ext(FDir.filePath(QStringLiteral("ext.cnf")));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
              "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n");
    ext.close();
    // Each key is a new P-256 elliptic curve key with no passphrase, so the servers can read it
    // without asking.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    FOk = Run(openssl,
              QStringList{"req", "-x509"} + ec +
                  QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                              "/CN=Velquin update test authority"},
              dir, FError) &&
          Run(openssl,
              QStringList{"req"} + ec +
                  QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                              "/CN=127.0.0.1"},
              dir, FError) &&
          Run(openssl,
              {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
               "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
              dir, FError);
}

// ---------------------------------------------------------------------------- nginx

TNginxServer::TNginxServer(const QString& root, const TTestCA* ca) : FTls(ca != nullptr) {
    // Without nginx, Ok stays false and the error names what to install.
    const QString nginx = Find("nginx");
    if (nginx.isEmpty()) {
        FError = QStringLiteral("nginx missing (scripts/install-deps.sh --tests)");
        return;
    }
    const QString prefix = FPrefix.path();
    FPort = FreePort();
    // The root is made absolute because nginx resolves relative paths against its prefix, not the
    // test's folder.
    const QString rootPath = QDir(root).absolutePath();
    QString tls;
    if (ca)
        tls = QStringLiteral("    ssl_certificate \"%1\";\n    ssl_certificate_key \"%2\";\n")
                  .arg(ca->CertFile(), ca->KeyFile());
    // One process, in the foreground, everything it writes below its own prefix. Paths are
    // quoted: a temporary folder is named after the application, which may hold blanks.
    const QString conf =
        QStringLiteral(
            "daemon off;\nmaster_process off;\nworker_processes 1;\npid \"%1/nginx.pid\";\n"
            "error_log \"%1/error.log\";\nevents { worker_connections 64; }\n"
            "http {\n  access_log off;\n  default_type application/octet-stream;\n"
            "  sendfile on;\n  keepalive_requests 100000;\n"
            "  client_body_temp_path \"%1/body\";\n  proxy_temp_path \"%1/proxy\";\n"
            "  fastcgi_temp_path \"%1/fastcgi\";\n  uwsgi_temp_path \"%1/uwsgi\";\n"
            "  scgi_temp_path \"%1/scgi\";\n"
            "  server {\n    listen 127.0.0.1:%2%3;\n%4    root \"%5\";\n"
            "    location /slow/ { alias \"%5/\"; limit_rate 2m; }\n"
            "    location /crawl/ { alias \"%5/\"; limit_rate 100; }\n"
            "    location = /error500 { return 500; }\n  }\n}\n")
            .arg(prefix)
            .arg(FPort)
            .arg(FTls ? QStringLiteral(" ssl") : QString())
            .arg(tls, rootPath);
    QFile file(prefix + QStringLiteral("/nginx.conf"));
    file.open(QIODevice::WriteOnly);
    file.write(conf.toUtf8());
    file.close();
    // "-e" moves even nginx's earliest error log under the prefix; Ok requires both a started
    // child and a port that answers.
    FOk = FProcess.Start(nginx,
                         {"-p", prefix, "-c", prefix + "/nginx.conf", "-e", prefix + "/error.log"},
                         prefix + QStringLiteral("/output.log")) &&
          WaitForPort(FPort, FProcess);
    // Both logs are joined, since a bad configuration may show in either.
    if (!FOk)
        FError = QStringLiteral("nginx did not start: ") +
                 ReadLog(prefix + QStringLiteral("/output.log")) +
                 ReadLog(prefix + QStringLiteral("/error.log"));
}

// Stop signals the one nginx process, which with master_process off is the one serving.
TNginxServer::~TNginxServer() {
    FProcess.Stop();
}

// The port is the one written into the configuration, so the address is known before nginx
// answers.
QString TNginxServer::Base() const {
    return (FTls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(FPort);
}

// ---------------------------------------------------------------------------- FTP

TFtpServer::TFtpServer(const QString& root) {
    // The Debian interpreter: pyftpdlib is its package (another python3 may come first on
    // the PATH).
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : Find("python3");
    // Without an interpreter, Ok stays false and no port is taken.
    if (python.isEmpty()) {
        FError = QStringLiteral("python3 missing");
        return;
    }
    FPort = FreePort();
    const QString log = FLogDir.filePath(QStringLiteral("ftp.log"));
    // pyftpdlib's options: "-i" the address, "-p" the port, "-d" the served folder, "-u" and "-P"
    // the only login.
    FOk = FProcess.Start(python,
                         {"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", QString::number(FPort), "-d",
                          QDir(root).absolutePath(), "-u", kUser, "-P", kPassword},
                         log) &&
          WaitForPort(FPort, FProcess);
    // The error adds the log, which shows, for example, that the pyftpdlib module is missing.
    if (!FOk)
        FError = QStringLiteral("pyftpdlib did not start (python3-pyftpdlib): ") + ReadLog(log);
}

TFtpServer::~TFtpServer() {
    FProcess.Stop();
}

// No scheme is given; callers add their own.
QString TFtpServer::Host() const {
    return QStringLiteral("127.0.0.1:") + QString::number(FPort);
}

// ---------------------------------------------------------------------------- faults

TFaultServer::TFaultServer() {
    // Port 0 on the loopback address lets the system choose; Base reports the port chosen.
    FServer.listen(QHostAddress::LocalHost, 0);
    // Every connection waiting at the time is taken in one signal, since one signal may stand for
    // several.
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = FServer.nextPendingConnection()) {
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            // Bytes collect per socket until the blank line that ends the headers; a request body
            // is never read, and only what follows the headers stays buffered.
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                QByteArray& buffer = FPending[s];
                buffer += s->readAll();
                const qsizetype end = buffer.indexOf("\r\n\r\n");
                if (end < 0) return;
                const QByteArray request = buffer.left(end);
                buffer.remove(0, end + 4);
                // Requests counts complete request headers, so a test can see how many attempts
                // the client made.
                ++Requests;
                Answer(s, request);
            });
        }
    });
}

QString TFaultServer::Base() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(FServer.serverPort());
}

void TFaultServer::Answer(QTcpSocket* s, const QByteArray& request) {
    const QList<QByteArray> lines = request.split('\n');
    // The first line is "METHOD PATH VERSION"; missing parts read as empty, and an empty path
    // answers 404.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QByteArray method = first.value(0), path = first.value(1);
    const bool head = method == "HEAD";
    long long from = -1, to = -1;
    for (const QByteArray& l : lines) {
        const QByteArray line = l.trimmed();
        // The header name is matched in any letter case; "Range: bytes=100-199" gives from 100 and
        // to 199.
        if (line.toLower().startsWith("range: bytes=")) {
            const QByteArray r = line.mid(13);
            from = r.left(r.indexOf('-')).toLongLong();
            to = r.mid(r.indexOf('-') + 1).toLongLong();
        }
    }
    QByteArray answer;
    QByteArray body;
    // The length announces 100000 bytes but only 50000 are sent before the close, so the client
    // sees the connection end mid-file.
    if (path == "/cut") {
        answer = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        if (!head) body = PatternBytes(50000);
    } else if (path == "/nolength") {
        // With no length, only the closed connection marks the end of the body.
        answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        if (!head) body = Body;
    } else if (path == "/norange") {
        // Any range is ignored: the whole body comes with 200 and its full length.
        answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(Body.size()) +
                 "\r\n\r\n";
        if (!head) body = Body;
    } else if (path == "/more") {
        // Without a range, or for HEAD, /more behaves like a plain full answer.
        if (head || from < 0) {
            answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(Body.size()) +
                     "\r\n\r\n";
            if (!head) body = Body;
        } else {
            // The right range named, but more bytes than it holds.
            body = Body.mid(from, to - from + 1 + 1000);
            answer = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                     QByteArray::number(from) + '-' + QByteArray::number(to) + '/' +
                     QByteArray::number(Body.size()) + "\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n";
        }
    } else {
        // Any other path, including paths with a query, gets an empty 404.
        answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    }
    s->write(answer + body);
    // The answer is pushed out before the close is asked for, so no bytes are dropped by the
    // disconnect.
    s->flush();
    // Every answer ends with the connection: a cut or an unannounced end shows as such.
    s->disconnectFromHost();
}

}  // namespace velquin::test
