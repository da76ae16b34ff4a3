/*
 * Exercises the shell's background helpers: the periodic ticker, the event bus, the thread with a
 * chosen stack size, the autostart entry and the policy that decides when to write it. Time moves
 * only when a test advances its fake clock, so pulses can be counted exactly. Entries are written
 * under a temporary XDG_CONFIG_HOME, which keeps the user's own autostart folder out of it. The
 * policy is tested apart from the real entry, against an in-memory one that can be made to fail.
 */
#include "foundation/error.h"
#include "platform/start_with_system.h"
#include "shell/app_events.h"
#include "shell/context_thread.h"
#include "shell/exit_status.h"
#include "shell/fatal.h"
#include "shell/native_services.h"
#include "shell/sync_ticker.h"
#include "support/environment.h"
#include "support/fake_clock.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <pthread.h>

using namespace mondrivak;

TEST(SyncTicker, PulsesEvery600SecondsFromItsStart) {
    test::FakeClock clock;
    int pulses = 0;
    SyncTicker ticker(clock, [&] { ++pulses; });
    // Time that passes before start() must not shorten the first period. The first pulse is due at
    // 5,000 + 600,000 = 605,000 ms: at 604,999 there is none, one millisecond later there is one.
    clock.advance(5000);
    ticker.start();
    clock.advance(599'999);
    EXPECT_EQ(pulses, 0);
    clock.advance(1);
    EXPECT_EQ(pulses, 1);
    // One jump across three periods must give three pulses, not a single merged one, hence 1 + 3 =
    // 4.
    clock.advance(600'000 * 3);
    EXPECT_EQ(pulses, 4);
}

TEST(SyncTicker, KeepsGoingWhenAPulseFails) {
    test::FakeClock clock;
    int pulses = 0;
    SyncTicker ticker(clock, [&] {
        ++pulses;
        // Thrown after the count, so both attempts show. The ticker has to keep the exception to
        // itself and stay on schedule: 1,200,000 ms hold two periods, so two pulses.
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
    // No pulse alone could mean an ignored timer; an empty clock shows that the ticker cancelled
    // it. A timer left behind could call into a ticker that no longer exists.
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
    // The listener was removed just before, so of the three ticks emitted only the middle one is
    // counted.
    events.emitEvent("sync:tick");
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(manual, 2);
}

TEST(AppEvents, RefusesNamesOutsideTheRule) {
    AppEvents events;
    // Nobody listens on this bus, so the name is checked on emission itself. Letters, digits,
    // colon, slash, hyphen and underscore pass; the empty name, a space, a dot and a non-ASCII
    // letter do not.
    for (const char* name : {"sync:tick", "a/b-c_d:9"})
        EXPECT_NO_THROW(events.emitEvent(name));
    for (const char* name : {"", "sync tick", "sync.tick", "è"})
        EXPECT_THROW(events.emitEvent(name), Error);
}

TEST(ContextThread, RunsWithAnEightMebibyteStackAndHandsBackItsResult) {
    auto [size, error] = runOnThreadFor<std::size_t>("app-context", contextStackSize, [] {
        pthread_attr_t attributes;
        // Asks for the calling thread's actual stack, so it has to run inside the body. The
        // attributes it fills must be destroyed afterwards.
        pthread_getattr_np(pthread_self(), &attributes);
        std::size_t stack = 0;
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        return stack;
    });
    EXPECT_FALSE(error);
    ASSERT_TRUE(size);
    // At least, not exactly: the system may give a thread more stack than was asked for.
    EXPECT_GE(*size, contextStackSize);
}

TEST(ContextThread, HandsBackTheFailureOfItsBody) {
    auto [result, error] = runOnThreadFor<int>("app-context", contextStackSize, []() -> int {
        throw Error("the context could not be built");
    });
    // An exception that left a thread's own function would end the process, so the helper returns
    // it beside an empty result, and fatalReport puts the failed stage before its message.
    EXPECT_FALSE(result);
    ASSERT_TRUE(error);
    EXPECT_EQ(fatalReport("application context", error),
              "application context: the context could not be built");
}

TEST(StartWithSystem, WritesAnAutostartEntryThatStartsTheProgramMinimized) {
    const test::TempDir config;
    const test::ScopedEnvironment configHome("XDG_CONFIG_HOME", config.path().toUtf8());
    const platform::StartWithSystem entry(
        "Mondrivak Companion", "/opt/Mondrivak Companion/mondrivak-companion", {"--minimized"});
    EXPECT_FALSE(entry.isEnabled());
    entry.disable(); // nothing to remove
    entry.enable();
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(entry.location(), config("autostart/Mondrivak Companion.desktop"));
    const QString text = QString::fromUtf8(config.read("autostart/Mondrivak Companion.desktop"));
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    // The program's path is quoted because it holds a space; the plain argument stays bare.
    EXPECT_TRUE(
        text.contains("\nExec=\"/opt/Mondrivak Companion/mondrivak-companion\" --minimized\n"));
    EXPECT_TRUE(text.contains("\nName=Mondrivak Companion\n"));
    entry.enable(); // renewing is no failure
    entry.disable();
    EXPECT_FALSE(entry.isEnabled());
}

TEST(StartWithSystem, QuotesWhatTheExecLineWouldReadOtherwise) {
    const platform::StartWithSystem entry("x", "/opt/a \"b\" $c `d` \\e 100%", {"--minimized"});
    // Inside the quotes a double quote, dollar sign, backtick and backslash each get a backslash,
    // so \e becomes \\e. A percent sign is doubled, 100% to 100%%, because Exec lines use it to
    // start field codes.
    EXPECT_EQ(entry.command(), "\"/opt/a \\\"b\\\" \\$c \\`d\\` \\\\e 100%%\" --minimized");
}

TEST(StartWithSystem, NamesTheInstalledCommandAndItsBuildsByPath) {
    const test::TempDir config;
    const test::TempDir root;
    // A package's layout: the program in a folder of its own, its command a link in bin; and a
    // build folder.
    const QString installed = root("usr/lib/mondrivak-companion/mondrivak-companion");
    const QString built = root("build/src/shell/mondrivak-companion");
    for (const QString& program : {installed, built}) {
        root.write(QDir(root.path()).relativeFilePath(program), "#!/bin/sh\n");
        // A search through PATH passes over files that are not executable, so both programs need
        // the permission.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The target is relative to the link's own folder, so from usr/bin it leads to usr/lib.
    root.symlink("../lib/mondrivak-companion/mondrivak-companion", "usr/bin/mondrivak-companion");
    const test::ScopedEnvironment configHome("XDG_CONFIG_HOME", config.path().toUtf8());

    struct Case {
        QString executable;
        QString searchPath;
        QString tryExec;
        QString exec;
    };
    // The bare command is written only when PATH leads, through the link, to this very executable.
    // In the last case the name is found but is the build, so the installed program goes in by its
    // full path. That path is quoted in Exec, which is a command line, but not in TryExec, which
    // is a single path.
    const Case cases[] = {
        {installed, root("usr/bin") + ":/usr/bin", "mondrivak-companion",
         "mondrivak-companion --minimized"},
        // A build run from its folder, with or without an installed program beside it.
        {built, root("usr/bin") + ":/usr/bin", built, '"' + built + "\" --minimized"},
        {built, "/usr/bin", built, '"' + built + "\" --minimized"},
        // The command of that name is another program.
        {installed, root("build/src/shell"), installed, '"' + installed + "\" --minimized"},
    };
    for (const Case& c : cases) {
        const test::ScopedEnvironment searchPath("PATH", c.searchPath.toUtf8());
        const platform::StartWithSystem entry("Mondrivak Companion", c.executable, {"--minimized"});
        entry.enable();
        const QString text =
            QString::fromUtf8(config.read("autostart/Mondrivak Companion.desktop"));
        EXPECT_TRUE(text.contains("\nTryExec=" + c.tryExec + '\n')) << text.toStdString();
        EXPECT_TRUE(text.contains("\nExec=" + c.exec + '\n')) << text.toStdString();
    }
}

namespace {

// An autostart entry held in memory, with switches that make the query or the writing fail. The
// exceptions are thrown inside coroutines, so they reach whoever awaits the task.
class FakeEntry final : public AutostartPort {
public:
    QCoro::Task<bool> isEnabled() override {
        if (failQuery)
            throw Error(QStringLiteral("query failed"));
        co_return present;
    }
    QCoro::Task<> enable() override {
        // Counted before the possible failure, so a failed attempt still shows as one.
        ++enables;
        if (failEnable)
            throw Error(QStringLiteral("enable failed"));
        present = true;
        co_return;
    }
    bool present = false;
    bool failQuery = false;
    bool failEnable = false;
    int enables = 0;
};

} // namespace

TEST(AutostartPolicy, EnablesOnceThenOnlyRenewsAnEntryThatStillExists) {
    struct Case {
        bool appliedBefore;
        bool present;
        bool failQuery;
        bool failEnable;
        AutostartResult result;
        int enables;
    };
    // Without an earlier application the entry is enabled whatever is there, and the result is
    // Enabled even if that throws. After one, it is written again only if the query says it
    // exists. In the last row the entry is present but the query fails, and it is left alone with
    // no attempt.
    const Case cases[] = {
        {false, false, false, false, AutostartResult::Enabled, 1},
        {false, false, false, true, AutostartResult::Enabled, 1}, // a failure is no failure
        {true, true, false, false, AutostartResult::Refreshed, 1},
        {true, false, false, false, AutostartResult::Untouched, 0}, // the player removed it
        {true, true, true, false, AutostartResult::Untouched, 0},
    };
    for (const Case& c : cases) {
        FakeEntry entry;
        entry.present = c.present;
        entry.failQuery = c.failQuery;
        entry.failEnable = c.failEnable;
        EXPECT_EQ(test::run(applyAutostart(entry, c.appliedBefore)), c.result);
        EXPECT_EQ(entry.enables, c.enables);
    }
}
