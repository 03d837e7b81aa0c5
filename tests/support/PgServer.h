#pragma once
// A PostgreSQL server of the test program's own: a cluster made with initdb in a temporary
// folder, listening only on a Unix socket in that folder, stopped and removed when the test
// program ends. No system service is used. Run as root (as the tests may be), the server
// runs as the unprivileged user "nobody": PostgreSQL refuses to run as root.

#include <QString>

namespace velquin::test {

class TPgServer {
public:
    /// The test program's server, started on first use; nullptr when it cannot be started
    /// (the reason is in StartError()).
    static TPgServer* Shared();
    static QString StartError();

    ~TPgServer();
    TPgServer(const TPgServer&) = delete;
    TPgServer& operator=(const TPgServer&) = delete;

    /// libpq's key=value form for the database `dbname` of the server.
    QString ConnectionString(const QString& dbname = QStringLiteral("velquin")) const;
    /// A connection string of a schema of its own, empty and not used by anyone before: each
    /// test gets a practice database of its own without the cost of a database per test.
    QString NewEmptyPractice();
    /// Runs SQL on the server's database as its superuser; false with the reason in `error`.
    bool Exec(const QString& sql, QString* error = nullptr) const;
    QString Folder() const { return FDir; }

private:
    TPgServer() = default;
    bool Start(QString& error);
    void Stop();
    QString FDir;
    bool FRunning = false;
    int FNext = 0;
};

}  // namespace velquin::test
