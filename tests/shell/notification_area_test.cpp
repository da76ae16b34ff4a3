/*
 * Drives a NotificationArea with a fake clock and a question whose answer the test flips, so that
 * no real panel or waiting is needed. Advancing the clock runs the timers that ask again, and the
 * answers reach waits and a watcher through callbacks. The tests pin when those callbacks come and
 * that no timer is left pending after a wait, a stopped watch or the area itself has ended.
 */
#include "shell/notification_area.h"
#include "shell/shell_config.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace mondrivak;

namespace {

// A desktop whose panel comes and goes when the test says so.
struct Desktop {
    test::FakeClock clock;
    bool panel = false;
    int asked = 0;
    // Declared last because it takes the clock and its lambda reads the fields above; it is also
    // destroyed first, while the clock still exists.
    NotificationArea area{clock, [this] {
                              ++asked;
                              return panel;
                          }};
};

} // namespace

TEST(NotificationArea, AWaitEndsAsSoonAsOneIsThereOrAfterItsTime) {
    struct Case {
        const char* name;
        qint64 panelAtMs; // -1: never
        bool found;
        qint64 answeredAtMs;
    };
    // The times show a step of 250 ms: a panel that comes at 3100 has missed the question at 3000
    // and is found at 3250. At 10001 the wait has already answered false.
    const Case cases[] = {
        {"there from the start", 0, true, 0},
        {"comes up during the wait", 3100, true, 3250},
        {"comes up in the last step", 9900, true, 10000},
        {"never comes", -1, false, 10000},
        {"comes too late", 10001, false, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        const qint64 start = desktop.clock.now();
        desktop.panel = c.panelAtMs == 0;
        // Empty until the callback runs, so a wait that never answers differs from one that
        // answers false.
        std::optional<bool> found;
        qint64 answeredAt = -1;
        desktop.area.waitFor(notificationAreaWaitMs, [&](bool f) {
            found = f;
            answeredAt = desktop.clock.now() - start;
        });
        if (c.panelAtMs > 0) {
            desktop.clock.advance(c.panelAtMs);
            desktop.panel = true;
        }
        // Brings each case to 20000 ms after its start, well past the wait's end, so a leftover
        // timer would show.
        desktop.clock.advance(20000 - (desktop.clock.now() - start));
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(answeredAt, c.answeredAtMs);
        EXPECT_EQ(desktop.clock.pendingTimers(), 0u);
    }
}

TEST(NotificationArea, WaitsAreIndependentAndEndUnansweredWithTheirOwner) {
    std::vector<bool> answers;
    // Outlives the area below, so that its timers can be counted and run after the area is gone.
    test::FakeClock clock;
    {
        bool panel = false;
        NotificationArea area(clock, [&] { return panel; });
        area.waitFor(1000, [&](bool f) { answers.push_back(f); });
        area.waitFor(5000, [&](bool f) { answers.push_back(f); });
        area.waitFor(20000, [&](bool f) { answers.push_back(f); });
        clock.advance(1000);
        EXPECT_EQ(answers, std::vector<bool>{false});
        panel = true;
        clock.advance(250);
        // At 1250 ms both remaining waits find the panel; the first, over at 1000, is not answered
        // again.
        EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
        panel = false;
        // The panel is gone again, so this wait is still open when the area is destroyed, and its
        // callback must never run.
        area.waitFor(20000, [&](bool f) { answers.push_back(f); });
        EXPECT_GT(clock.pendingTimers(), 0u);
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(30000);
    EXPECT_EQ(answers.size(), 3u);
}

TEST(NotificationArea, AWatcherHearsTheAnswerNowAndEachChange) {
    Desktop desktop;
    std::vector<bool> told;
    const auto stop = desktop.area.watch([&](bool available) { told.push_back(available); });
    EXPECT_EQ(told, std::vector<bool>{false});

    // Unchanged answers are not repeated.
    desktop.clock.advance(NotificationArea::watchPollMs * 5);
    EXPECT_EQ(told, std::vector<bool>{false});

    desktop.panel = true;
    desktop.clock.advance(NotificationArea::watchPollMs - 1);
    EXPECT_EQ(told, std::vector<bool>{false});
    desktop.clock.advance(1);
    EXPECT_EQ(told, (std::vector<bool>{false, true}));

    // A question asked in between tells the watcher at once.
    desktop.panel = false;
    EXPECT_FALSE(desktop.area.isAvailable());
    EXPECT_EQ(told, (std::vector<bool>{false, true, false}));
    desktop.clock.advance(NotificationArea::watchPollMs);
    EXPECT_EQ(told, (std::vector<bool>{false, true, false}));

    stop();
    EXPECT_EQ(desktop.clock.pendingTimers(), 0u);
    const int asked = desktop.asked;
    desktop.panel = true;
    desktop.clock.advance(NotificationArea::watchPollMs * 5);
    EXPECT_TRUE(desktop.area.isAvailable());
    EXPECT_EQ(told.size(), 3u);
    // The one question more is the direct call above: the five intervals after the stop asked
    // nothing.
    EXPECT_EQ(desktop.asked, asked + 1);
}

TEST(NotificationArea, AWatcherMayStopWhileBeingTold) {
    Desktop desktop;
    std::function<void()> stop;
    int told = 0;
    stop = desktop.area.watch([&](bool available) {
        ++told;
        // The first call comes from within watch(), before stop is assigned; it brings false, so
        // the empty function is not called.
        if (available)
            stop();
    });
    desktop.panel = true;
    desktop.clock.advance(NotificationArea::watchPollMs);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(desktop.clock.pendingTimers(), 0u);
}

TEST(NotificationArea, ANewWatcherReplacesTheLast) {
    Desktop desktop;
    std::vector<bool> first;
    std::vector<bool> second;
    const auto stopFirst = desktop.area.watch([&](bool available) { first.push_back(available); });
    const auto stopSecond =
        desktop.area.watch([&](bool available) { second.push_back(available); });
    // The replaced watcher's stop must leave its successor running: second still hears true, from
    // a single timer.
    stopFirst();
    desktop.panel = true;
    desktop.clock.advance(NotificationArea::watchPollMs);
    EXPECT_EQ(first, std::vector<bool>{false});
    EXPECT_EQ(second, (std::vector<bool>{false, true}));
    EXPECT_EQ(desktop.clock.pendingTimers(), 1u);
    stopSecond();
    EXPECT_EQ(desktop.clock.pendingTimers(), 0u);
}
