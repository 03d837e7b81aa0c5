#pragma once
// Suites that run on both engines: how an engine reads in a test's name and in failure
// messages, and the instantiation over both.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "DbConnection.h"

namespace velquin {
inline void PrintTo(TDbEngine engine, std::ostream* out) {
    *out << (engine == TDbEngine::PostgreSQL ? "PostgreSQL" : "SQLite");
}
}  // namespace velquin

namespace velquin::test {

inline std::string EngineName(const ::testing::TestParamInfo<TDbEngine>& info) {
    return info.param == TDbEngine::PostgreSQL ? "PostgreSQL" : "SQLite";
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
