#include "foundation/error.h"
#include "shell/app_events.h"
#include "shell/sync_ticker.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(SyncTicker, PulsesEvery600SecondsFromItsStart) {
    test::FakeClock clock;
    int pulses = 0;
    SyncTicker ticker(clock, [&] { ++pulses; });
    clock.advance(5000);
    ticker.start();
    clock.advance(599'999);
    EXPECT_EQ(pulses, 0);
    clock.advance(1);
    EXPECT_EQ(pulses, 1);
    clock.advance(600'000 * 3);
    EXPECT_EQ(pulses, 4);
}

TEST(SyncTicker, KeepsGoingWhenAPulseFails) {
    test::FakeClock clock;
    int pulses = 0;
    SyncTicker ticker(clock, [&] {
        ++pulses;
        throw Error("lost");
    });
    ticker.start();
    clock.advance(1'200'000);
    EXPECT_EQ(pulses, 2);
}

TEST(SyncTicker, StopsWithItsOwner) {
    test::FakeClock clock;
    int pulses = 0;
    {
        SyncTicker ticker(clock, [&] { ++pulses; });
        ticker.start();
    }
    clock.advance(1'200'000);
    EXPECT_EQ(pulses, 0);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(AppEvents, ReachesOnlyListenersPresentAtEmission) {
    AppEvents events;
    int ticks = 0;
    int manual = 0;
    events.emitEvent("sync:tick"); // nobody listens yet: lost
    const auto id = events.listen("sync:tick", [&](const Value&) { ++ticks; });
    events.listen("sync:manual", [&](const Value&) { ++manual; });
    events.emitEvent("sync:tick");
    events.emitEvent("sync:manual");
    events.emitEvent("sync:manual");
    events.unlisten(id);
    events.emitEvent("sync:tick");
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(manual, 2);
}

TEST(AppEvents, RefusesNamesOutsideTheRule) {
    AppEvents events;
    for (const char* name : {"sync:tick", "a/b-c_d:9"})
        EXPECT_NO_THROW(events.emitEvent(name));
    for (const char* name : {"", "sync tick", "sync.tick", "è"})
        EXPECT_THROW(events.emitEvent(name), Error);
}
