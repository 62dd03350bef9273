/*
 * Drives GuardedLoad with promises that the tests finish by hand, so the order in which answers
 * arrive is fixed and not left to thread timing. Each test starts a load from a future, settles
 * the promise, lets Qt's event loop run and then reads the state, the value or the error. The last
 * test uses the real thread pool instead and has to poll for the end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <QtConcurrent>
#include <stdexcept>

#include "kit/Results/GuardedLoad.h"

using namespace qm::kit;

namespace {

// Settling a promise isn't enough for the load to notice, as Qt hands the news over through the
// event loop, which no test here runs by itself. The fixed number of passes can't hang.
void processEventsAFewTimes() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

// A load that was started first but answers last must not replace the newer answer.
TEST(GuardedLoadTest, OnlyTheLatestStartStores) {
    QObject owner;
    GuardedLoad<std::string> load(&owner);
    QPromise<std::string> first, second;
    first.start();
    second.start();
    int stored = 0;
    load.start(first.future(), [&] { ++stored; });
    EXPECT_EQ(load.state(), GuardedLoad<std::string>::State::loading);
    load.start(second.future(), [&] { ++stored; });
    // The load started last answers first, so its value is in place when the older answer comes.
    second.addResult(std::string("second run"));
    second.finish();
    processEventsAFewTimes();
    ASSERT_EQ(load.value(), "second run");
    // The older promise still delivers a result. Neither the value nor the count of callbacks may
    // move.
    first.addResult(std::string("first run"));
    first.finish();
    processEventsAFewTimes();
    EXPECT_EQ(load.value(), "second run");
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(load.state(), GuardedLoad<std::string>::State::loaded);
}

TEST(GuardedLoadTest, FailuresAndResets) {
    QObject owner;
    GuardedLoad<int> load(&owner);
    QPromise<int> failing;
    failing.start();
    load.start(failing.future());
    failing.setException(std::make_exception_ptr(std::runtime_error("The engine stopped.")));
    failing.finish();
    processEventsAFewTimes();
    EXPECT_EQ(load.state(), GuardedLoad<int>::State::failed);
    EXPECT_EQ(load.error(), "The engine stopped.");

    // A reset while a load runs drops its answer when it comes.
    QPromise<int> late;
    late.start();
    load.start(late.future());
    load.reset();
    late.addResult(7);
    late.finish();
    processEventsAFewTimes();
    EXPECT_EQ(load.state(), GuardedLoad<int>::State::idle);
    EXPECT_FALSE(load.value());

    // Cancelling without a reset counts as a failure: the load ends as failed and doesn't return
    // to idle or stay loading.
    QPromise<int> cancelled;
    cancelled.start();
    load.start(cancelled.future());
    cancelled.future().cancel();
    cancelled.finish();
    processEventsAFewTimes();
    EXPECT_EQ(load.state(), GuardedLoad<int>::State::failed);
}

// Work run on the thread pool that throws reports its own sentence.
TEST(GuardedLoadTest, PoolFailuresKeepTheirSentence) {
    QObject owner;
    GuardedLoad<int> load(&owner);
    load.start(QtConcurrent::run([]() -> int { throw std::runtime_error("trades.csv can\u2019t be read: line 3"); }));
    // Polls for about a second at most (200 turns of 5 ms) and stops as soon as the state leaves
    // loading, so a stuck load fails the check below and doesn't block the run.
    for (int i = 0; i < 200 && load.state() == GuardedLoad<int>::State::loading; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(load.state(), GuardedLoad<int>::State::failed);
    EXPECT_EQ(load.error(), "trades.csv can\u2019t be read: line 3");
}
