#pragma once
// Suites that run on both engines: how an engine reads in a test's name and in failure
// messages, the instantiation over both, and a program folder's practice on the server.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <ostream>
#include <string>

#include "DbConnection.h"
#include "Folders.h"
#include "PgServer.h"

namespace velquin {
inline void PrintTo(TDbEngine engine, std::ostream* out) {
    *out << (engine == TDbEngine::PostgreSQL ? "PostgreSQL" : "SQLite");
}
}  // namespace velquin

namespace velquin::test {

inline std::string EngineName(const ::testing::TestParamInfo<TDbEngine>& info) {
    return info.param == TDbEngine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

/// Gives the program folder `dir` a fresh practice of the tests' server, named by its settings
/// file. Returns the practice's connection string; empty, after a failure, when there is none.
inline QString ServerPracticeIn(const QString& dir) {
    TPgServer* server = TPgServer::Shared();
    if (!server) {
        ADD_FAILURE() << TPgServer::StartError().toStdString();
        return {};
    }
    const QString practice = server->NewEmptyPractice();
    QFile ini(TFolders{dir, dir}.SettingsFile());
    if (practice.isEmpty() || !ini.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "no practice on the server for " << dir.toStdString();
        return {};
    }
    ini.write("[Database]\nPath=" + practice.toUtf8() + "\n");
    return practice;
}

/// Both engines for a suite whose parameter is the engine.
#define VELQUIN_ON_BOTH_ENGINES(suite)                                                     \
    INSTANTIATE_TEST_SUITE_P(                                                              \
        Engines, suite,                                                                    \
        ::testing::Values(::velquin::TDbEngine::SQLite, ::velquin::TDbEngine::PostgreSQL), \
        ::velquin::test::EngineName)

/// The server alone, for a suite that only a server gives meaning to.
#define VELQUIN_ON_THE_SERVER(suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(::velquin::TDbEngine::PostgreSQL), \
                             ::velquin::test::EngineName)

}  // namespace velquin::test
