/*
 * Runs SyncScheduler through timed scripts on a fake clock and compares the seconds at which
 * rounds start and pause waits end with expected lists. Bench hands the scheduler a round that
 * records its start and then suspends on a Completion, which a later script line completes, so a
 * case decides how long each round lasts. Pause waits are followed by small coroutines of their
 * own. The clock moves through the script's steps and one last advance, so a case takes no real
 * waiting. The tests after the table look at what has happened by the time a call returns, and at
 * a scheduler destroyed in the middle of a round.
 */
#include "support/fake_clock.h"
#include "sync/scheduler.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

// Rounds that last until the test ends them; every start and every end of a pause wait is
// recorded in seconds of elapsed time.
class Bench {
public:
    // The scheduler's round function captures this and the scheduler is built from the clock; it
    // is declared last, so all it uses exists before it and outlives it.
    Bench()
        : scheduler(makeScheduler([this] { return round(); }, clock)) {}

    // Seconds of script time. The offset takes out what a "back" step did to the clock: two
    // seconds in, an hour back, the clock reads start + 2000 - 3600000, and subtracting the offset
    // of -3600000 gives 2 again.
    qint64 elapsed() const { return (clock.now() - start - offset) / 1000; }

    QCoro::Task<> round() {
        // Recorded before the first suspension, so the start carries the second in which the
        // scheduler called the round.
        starts.push_back(elapsed());
        Completion<bool> end;
        // The list gets a copy while the coroutine awaits its own; completing the copy resumes the
        // round, so both stand for one event.
        ends.push_back(end);
        const bool fail = co_await end;
        // The value given to complete() picks the way out: true makes the round end with an
        // exception, as the "throw" step needs.
        if (fail)
            throw std::runtime_error("round failed");
    }

    void endRound(bool fail) {
        // A failed assertion leaves this method only; the script then goes on with the failure
        // recorded.
        ASSERT_FALSE(ends.empty()) << "no round runs";
        auto end = ends.front();
        // Removed before it is completed, since completing it can start a queued round at once,
        // and that round appends its own entry to the same list.
        ends.erase(ends.begin());
        end.complete(fail);
    }

    // Takes the wait by value so that the coroutine frame owns its copy; a reference to the
    // temporary that pause() returns would dangle after the first suspension.
    QCoro::Task<> watchPause(Completion<> wait) {
        co_await wait;
        pauseEnds.push_back(elapsed());
    }

    // One step: "<second> <op>", op one of t (background trigger), T (manual trigger), end,
    // throw, pause, resume, stop, back (the system clock is set back by an hour).
    void step(const QString& line) {
        const QStringList parts = line.split(u' ');
        const qint64 at = parts[0].toLongLong() * 1000;
        // Script seconds are absolute, so the clock advances by what is left to the target: "20
        // end" after "2 end" advances 18 s, and timers due in between fire before the step's own
        // action.
        clock.advance(start + offset + at - clock.now());
        const QString op = parts[1];
        if (op == u"t")
            scheduler->trigger(false);
        else if (op == u"T")
            scheduler->trigger(true);
        else if (op == u"end")
            endRound(false);
        else if (op == u"throw")
            endRound(true);
        else if (op == u"pause")
            watchers.push_back(watchPause(scheduler->pause()));
        else if (op == u"resume")
            scheduler->resume();
        else if (op == u"stop")
            scheduler->stop();
        else if (op == u"back") {
            // Offset and clock move by the same hour, so later script lines keep their seconds:
            // "22 end" after "2 back" still advances 20 s.
            offset -= 3'600'000;
            clock.jump(clock.now() - 3'600'000);
        } else
            FAIL() << "unknown op " << op.toStdString();
    }

    FakeClock clock;
    // Read from the clock, which therefore has to be declared above it.
    const qint64 start = clock.now();
    qint64 offset = 0;
    std::vector<qint64> starts;
    std::vector<qint64> pauseEnds;
    std::vector<Completion<bool>> ends;
    // Holds the tasks of the pause watchers for as long as the bench, as their frames are still
    // waiting after step returns.
    std::vector<QCoro::Task<>> watchers;
    std::unique_ptr<SyncScheduler> scheduler;
};

// A round of its own coroutine, not a lambda's: the scheduler that held the lambda may be gone
// when it resumes.
QCoro::Task<> roundUntil(Completion<> gate, bool* ended) {
    // The gate is a copy held in the frame, but ended is a plain pointer: its target must live
    // until the coroutine has finished.
    co_await gate;
    *ended = true;
}

// A row without pauseEnds expects that no pause wait ended, as the empty default is compared too.
struct Case {
    const char* name;
    QStringList script;
    std::vector<qint64> starts;
    std::vector<qint64> pauseEnds = {};
};

// A background round keeps 20 s from the start of the round before it, not from its end: a round
// from 0 to 2 with a trigger at 3 leads to a start at 20, while one that lasts until 25 is
// followed at once. A manual trigger skips that gap. When the clock has gone back, the trigger at
// 2 waits one full gap and starts at 22, not an hour later.
const Case cases[] = {
    {"first background trigger starts at once", {"0 t", "1 end"}, {0}},
    {"first manual trigger starts at once", {"5 T", "6 end"}, {5}},
    {"ten triggers during a round give one more round",
     {"0 T", "1 t", "1 t", "1 t", "1 t", "1 t", "1 t", "1 t", "1 t", "1 t", "1 t", "2 end",
      "20 end"},
     {0, 20}},
    {"gap: timer armed at 3 s, a second trigger changes nothing",
     {"0 T", "2 end", "3 t", "8 t", "21 end"},
     {0, 20}},
    {"queued background trigger after a long round starts at once",
     {"0 T", "10 t", "25 end", "26 end"},
     {0, 25}},
    {"queued background trigger after a short round waits for the gap",
     {"0 T", "1 t", "2 end", "30 end"},
     {0, 20}},
    {"sticky manual: a queued manual trigger stays manual",
     {"0 T", "1 T", "1 t", "1 t", "2 end", "3 end"},
     {0, 2}},
    {"manual trigger cancels the armed timer", {"0 T", "1 end", "5 t", "7 T", "8 end"}, {0, 7}},
    {"gap passed: background trigger starts at once", {"0 T", "1 end", "20 t", "21 end"}, {0, 20}},
    {"pause while idle ends its wait at once; triggers replay at resume",
     {"0 T", "1 end", "30 pause", "31 t", "32 T", "40 resume", "41 end"},
     {0, 40},
     {30}},
    {"pause during a round ends its wait with the round",
     {"0 T", "1 pause", "1 pause", "2 t", "5 end", "50 resume", "51 end"},
     {0, 50},
     {5, 5}},
    {"background trigger during a pause respects the gap at resume",
     {"0 T", "1 pause", "2 t", "3 end", "10 resume", "25 end"},
     {0, 20},
     {3}},
    {"pause with an armed timer replays a background trigger",
     {"0 T", "1 end", "3 t", "4 pause", "40 resume", "41 end"},
     {0, 40},
     {4}},
    {"pause with an armed timer: the timer never fires",
     {"0 T", "1 end", "3 t", "4 pause", "90 t"},
     {0},
     {4}},
    {"resume without pause does nothing", {"0 T", "1 end", "2 resume", "90 t", "91 end"}, {0, 90}},
    {"resume before the paused round ends: the wait still ends with the round",
     {"0 T", "1 pause", "2 T", "3 resume", "8 end", "9 end"},
     {0, 8},
     {8}},
    {"stop: nothing starts afterwards, the running round finishes",
     {"0 T", "1 t", "2 stop", "3 end", "4 T", "30 t"},
     {0}},
    {"stop while paused: pause waits still end", {"0 T", "1 pause", "2 stop", "3 end"}, {0}, {3}},
    {"a throwing round does not leave the scheduler running",
     {"0 T", "1 t", "2 throw", "20 end", "40 T", "41 end"},
     {0, 20, 40}},
    {"a clock set backwards never stalls the next round",
     {"0 T", "1 end", "2 back", "2 t", "22 end"},
     {0, 22}},
};

} // namespace

TEST(SyncScheduler, TriggerSequences) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        for (const QString& line : c.script)
            bench.step(line);
        // Ten more minutes give a timer left armed by mistake the time to fire, so an unwanted
        // round shows up as an extra start.
        bench.clock.advance(600'000);
        EXPECT_EQ(bench.starts, c.starts);
        EXPECT_EQ(bench.pauseEnds, c.pauseEnds);
    }
}

TEST(SyncScheduler, RoundRunsToItsFirstWaitBeforeTriggerReturns) {
    Bench bench;
    bench.scheduler->trigger(false);
    // The clock has not moved: trigger itself ran the round up to its co_await, which lies after
    // both lists were filled.
    EXPECT_EQ(bench.starts.size(), 1u);
    EXPECT_EQ(bench.ends.size(), 1u);
    EXPECT_TRUE(bench.scheduler->isRunning());
    bench.endRound(false);
    // Ending the round resumes it inside endRound, and the scheduler is idle again before that
    // call returns.
    EXPECT_FALSE(bench.scheduler->isRunning());
}

TEST(SyncScheduler, ReplayedRoundStartsAsTheRunningOneEnds) {
    Bench bench;
    bench.scheduler->trigger(true);
    bench.scheduler->trigger(true);
    bench.endRound(false);
    // No timer and no event loop turn in between: the queued manual round already runs.
    EXPECT_EQ(bench.starts.size(), 2u);
    EXPECT_EQ(bench.clock.pendingTimers(), 0u);
    bench.endRound(false);
    EXPECT_FALSE(bench.scheduler->isRunning());
}

// A round that ends after its scheduler is gone touches nothing of it: the sanitizer build
// (build/asan) reports any use of the freed scheduler.
TEST(SyncScheduler, DestroyedWhileARoundRuns) {
    Completion<> gate;
    FakeClock clock;
    bool ended = false;
    auto scheduler = makeScheduler([&] { return roundUntil(gate, &ended); }, clock);
    scheduler->trigger(true);
    // The round is suspended at the gate here; destroying the scheduler must not cancel it, so
    // completing the gate still sets ended.
    scheduler.reset();
    gate.complete();
    EXPECT_TRUE(ended);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}
