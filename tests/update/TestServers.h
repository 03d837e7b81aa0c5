#pragma once
// Real servers on 127.0.0.1 for the update tests, each on a free port, started and stopped
// by the test itself: nginx (HTTP with byte ranges, and HTTPS with a certificate of a test
// authority that only the test trusts), pyftpdlib (FTP), and a small server of our own for
// the faults a good server never shows (a connection closed mid-file, no length, ranges
// ignored, more bytes than announced).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

namespace velquin::test {

/// A port on 127.0.0.1 that was free a moment ago.
quint16 FreePort();

/// A certificate authority made for one test run, and a server certificate for 127.0.0.1
/// and localhost signed by it.
class TTestCA {
public:
    TTestCA();
    bool Ok() const { return FOk; }
    QString CAFile() const { return FDir.filePath(QStringLiteral("ca.pem")); }
    QString CertFile() const { return FDir.filePath(QStringLiteral("server.pem")); }
    QString KeyFile() const { return FDir.filePath(QStringLiteral("server.key")); }
    const QString& Error() const { return FError; }

private:
    QTemporaryDir FDir;
    bool FOk = false;
    QString FError;
};

/// A server program run as a child of the test. Started with posix_spawn, whose child runs
/// only the C library's own code until the program is loaded: QProcess's child runs its
/// set-up in the test's memory (vfork), and under the thread sanitizer that spoils the
/// sanitizer's view of the test's own threads. Its output goes to a log file.
class TChildProcess {
public:
    TChildProcess() = default;
    ~TChildProcess() { Stop(); }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    bool Start(const QString& program, const QStringList& args, const QString& logFile);
    bool Running();
    /// Asks the program to end, then ends it; waits for it.
    void Stop();
    /// Runs the program to its end: true for exit code 0.
    static bool Run(const QString& program, const QStringList& args, const QString& dir,
                    const QString& logFile);

private:
    qint64 FPid = -1;
};

/// nginx serving `root`: /slow/... is the same folder sent at 2 MB/s, /crawl/... at 100
/// bytes a second, /error500 answers 500.
class TNginxServer {
public:
    /// With `ca`, the server speaks HTTPS with the CA's server certificate.
    explicit TNginxServer(const QString& root, const TTestCA* ca = nullptr);
    ~TNginxServer();
    bool Ok() const { return FOk; }
    const QString& Error() const { return FError; }
    quint16 Port() const { return FPort; }
    /// "http://127.0.0.1:PORT" (or https).
    QString Base() const;

private:
    QTemporaryDir FPrefix;
    TChildProcess FProcess;
    quint16 FPort = 0;
    bool FTls = false;
    bool FOk = false;
    QString FError;
};

/// pyftpdlib serving `root` read-only to user "velquin" with password "secret".
class TFtpServer {
public:
    explicit TFtpServer(const QString& root);
    ~TFtpServer();
    bool Ok() const { return FOk; }
    const QString& Error() const { return FError; }
    /// "127.0.0.1:PORT"
    QString Host() const;
    static constexpr const char* kUser = "velquin";
    static constexpr const char* kPassword = "secret";

private:
    QTemporaryDir FLogDir;
    TChildProcess FProcess;
    quint16 FPort = 0;
    bool FOk = false;
    QString FError;
};

/// A misbehaving HTTP server on the test's own thread (its events run while the test waits).
/// Paths: /cut (announces 100000 bytes, sends 50000 and closes), /nolength (no length in
/// any answer, the body ends with the connection), /norange (answers a range with the whole
/// file), /more (answers a range with more bytes than asked for), anything else 404.
class TFaultServer : public QObject {
    Q_OBJECT
public:
    TFaultServer();
    QString Base() const;
    /// The body of /nolength, /norange and /more.
    QByteArray Body;
    int Requests = 0;

private:
    void Answer(class QTcpSocket* socket, const QByteArray& request);
    QTcpServer FServer;
    QHash<QTcpSocket*, QByteArray> FPending;
};

/// Bytes that differ at every position of a 64 KB block, so a range put in the wrong place
/// shows.
QByteArray PatternBytes(int size, int seed = 0);

}  // namespace velquin::test
