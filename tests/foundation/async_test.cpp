#include "foundation/abort.h"
#include "foundation/async.h"
#include "foundation/error.h"
#include "support/fake_clock.h"
#include "support/run.h"

#include <QThread>
#include <gtest/gtest.h>
#include <optional>

using namespace mondrivak;
using namespace mondrivak::test;

TEST(FakeClock, FiresInDueOrderAndCancelledTimersNever) {
    FakeClock clock(1000);
    QStringList fired;
    clock.setTimer([&] { fired << QStringLiteral("b@%1").arg(clock.now()); }, 20);
    clock.setTimer([&] { fired << QStringLiteral("a@%1").arg(clock.now()); }, 10);
    auto cancel = clock.setTimer([&] { fired << QStringLiteral("never"); }, 15);
    clock.setTimer([&] { fired << QStringLiteral("c@%1").arg(clock.now()); }, 20);
    cancel();
    cancel();
    clock.advance(19);
    EXPECT_EQ(fired, (QStringList{"a@1010"}));
    clock.advance(1);
    EXPECT_EQ(fired, (QStringList{"a@1010", "b@1020", "c@1020"}));
    EXPECT_EQ(clock.now(), 1020);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(AbortableSleep, Outcomes) {
    FakeClock clock;

    auto raisedBefore = std::make_shared<AbortSignal>();
    raisedBefore->raise();
    Started early(abortableSleep(clock, 1000, raisedBefore));
    EXPECT_TRUE(early.finished());
    EXPECT_EQ(early.result(), false);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    auto during = std::make_shared<AbortSignal>();
    Started cut(abortableSleep(clock, 1000, during));
    clock.advance(500);
    EXPECT_FALSE(cut.finished());
    during->raise();
    EXPECT_TRUE(cut.finished());
    EXPECT_EQ(cut.result(), false);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    auto never = std::make_shared<AbortSignal>();
    Started full(abortableSleep(clock, 1000, never));
    clock.advance(999);
    EXPECT_FALSE(full.finished());
    clock.advance(1);
    EXPECT_EQ(full.result(), true);
    // A late abort after the timer won does nothing and leaves no listener behind.
    EXPECT_EQ(never->listenerCount(), 0u);
    never->raise();
    EXPECT_EQ(full.result(), true);
}

TEST(AsyncLock, HandsOverFirstInFirstOut) {
    AsyncLock lock;
    QStringList order;
    Completion<> gate;
    auto job = [&](QString name, bool wait) -> QCoro::Task<> {
        auto guard = co_await lock.lock();
        order << name + QStringLiteral(" in");
        if (wait)
            co_await gate;
        order << name + QStringLiteral(" out");
    };
    Started a(job(QStringLiteral("a"), true));
    Started b(job(QStringLiteral("b"), false));
    Started c(job(QStringLiteral("c"), false));
    EXPECT_EQ(order, (QStringList{"a in"}));
    gate.complete();
    EXPECT_TRUE(a.finished() && b.finished() && c.finished());
    EXPECT_EQ(order, (QStringList{"a in", "a out", "b in", "b out", "c in", "c out"}));
    EXPECT_FALSE(lock.isHeld());
}

TEST(Completion, FailureReachesEveryWaiter) {
    Completion<int> done;
    auto waiter = [&]() -> QCoro::Task<int> { co_return co_await done; };
    Started first(waiter());
    Started second(waiter());
    done.fail(std::make_exception_ptr(Error(QStringLiteral("no"))));
    done.complete(3);
    ASSERT_TRUE(first.finished() && second.finished());
    EXPECT_TRUE(first.error() && second.error());
}

TEST(OnWorker, RunsOffTheMainThreadAndResumesOnIt) {
    QThread* const main = QThread::currentThread();
    QThread* worker = nullptr;
    const int result = run(onWorker([&] {
        worker = QThread::currentThread();
        return 42;
    }));
    EXPECT_EQ(result, 42);
    EXPECT_NE(worker, main);

    // The worker's failure comes back to the awaiting coroutine, on the main thread.
    std::optional<QString> failure;
    QThread* caughtOn = nullptr;
    auto failing = [&]() -> QCoro::Task<> {
        auto work = [] { throw Error(QStringLiteral("worker failed")); };
        try {
            co_await onWorker(std::move(work));
        } catch (const Error& e) {
            failure = e.text();
            caughtOn = QThread::currentThread();
        }
    };
    run(failing());
    EXPECT_EQ(failure, QStringLiteral("worker failed"));
    EXPECT_EQ(caughtOn, main);
}

TEST(SystemClock, TimerFiresAndCancelStopsIt) {
    SystemClock clock;
    bool cancelledRan = false;
    auto cancel = clock.setTimer([&] { cancelledRan = true; }, 0);
    cancel();
    auto signal = std::make_shared<AbortSignal>();
    EXPECT_TRUE(run(abortableSleep(clock, 1, signal)));
    EXPECT_FALSE(cancelledRan);
}
