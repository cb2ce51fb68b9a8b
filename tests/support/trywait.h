#pragma once

// Waits for a condition while events are processed, then checks it as a test expectation.
// QTest's own QTRY_ and QVERIFY macros report to a QTest run, which a test program of ours does
// not have: their failures would pass unseen.

#include <gtest/gtest.h>

#include <QTest>

// The condition holds within 5 seconds (or the given milliseconds).
#define KQ_TRY_EXPECT_TRUE_WITHIN(condition, ms)                                                   \
    EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, ms))                 \
        << "waited in vain for: " #condition
#define KQ_TRY_EXPECT_TRUE(condition) KQ_TRY_EXPECT_TRUE_WITHIN(condition, 5000)

// The value reaches the expected one within 5 seconds.
#define KQ_TRY_EXPECT_EQ(actual, expected)                                                         \
    do {                                                                                           \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, 5000);                       \
        EXPECT_EQ(actual, expected);                                                               \
    } while (false)
