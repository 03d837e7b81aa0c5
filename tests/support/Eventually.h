#pragma once
// Waiting for a condition in a GoogleTest test while the program's events run. Qt's own
// QTRY_VERIFY, QVERIFY and QCOMPARE only return from the function when they fail, which
// GoogleTest counts as a pass: these record a real failure.

#include <gtest/gtest.h>

#include <QTest>

/// Default wait for something the program does on its own (timers, posted messages).
inline constexpr int kEventuallyMs = 5000;

#define VQ_EVENTUALLY_WAIT(cond, ms) QTest::qWaitFor([&]() -> bool { return bool(cond); }, ms)

#define ASSERT_EVENTUALLY_WITHIN(cond, ms) \
    ASSERT_TRUE(VQ_EVENTUALLY_WAIT(cond, ms)) << "never became true: " #cond
#define EXPECT_EVENTUALLY_WITHIN(cond, ms) \
    EXPECT_TRUE(VQ_EVENTUALLY_WAIT(cond, ms)) << "never became true: " #cond
#define ASSERT_EVENTUALLY(cond) ASSERT_EVENTUALLY_WITHIN(cond, kEventuallyMs)
#define EXPECT_EVENTUALLY(cond) EXPECT_EVENTUALLY_WITHIN(cond, kEventuallyMs)

#define ASSERT_EVENTUALLY_EQ_WITHIN(actual, expected, ms)     \
    do {                                                      \
        (void)VQ_EVENTUALLY_WAIT((actual) == (expected), ms); \
        ASSERT_EQ(actual, expected);                          \
    } while (false)
#define ASSERT_EVENTUALLY_EQ(actual, expected) \
    ASSERT_EVENTUALLY_EQ_WITHIN(actual, expected, kEventuallyMs)
