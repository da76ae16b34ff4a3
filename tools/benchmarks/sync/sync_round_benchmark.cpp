// One synchronisation round, through the controller, against the development portal on
// loopback: four installations with twenty accounts each, 500 queued actions and a 2 MB feed
// (FEED_KB sets another size). Reports the wall time of the first round (which installs the
// addon) and of the rounds after it, the program's own CPU time per round (every thread of this
// process; the portal runs in a process of its own), where a later round's time goes, the peak
// memory of the process, how often each saved-variables file is read per round, and which files
// a round that changes nothing writes.
// Run: build/dev/tools/benchmarks/sync/bench_sync_round [rounds]

#include "foundation/abort.h"
#include "foundation/json.h"
#include "game_tree.h"
#include "portal/network_transport.h"
#include "support/fake_clock.h"
#include "support/memory_keychain.h"
#include "support/run.h"
#include "sync/controller.h"
#include "timed_ports.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <dev_portal_fixture.h>
#include <map>
#include <optional>
#include <sys/resource.h>

using namespace mondrivak;
using namespace mondrivak::test;
using namespace mondrivak::bench;

namespace {

constexpr int installations = 4;
constexpr int accountsEach = 20;
constexpr int actions = 500;
const qsizetype feedBytes = qEnvironmentVariableIntValue("FEED_KB") > 0
                                ? qEnvironmentVariableIntValue("FEED_KB") * 1024
                                : 2 * 1024 * 1024;

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A schema 1 feed of about `bytes`, with members the program does not read at every level.
QByteArray bigFeed(qsizetype bytes) {
    Value::List events;
    qsizetype size = 0;
    for (int i = 0; size < bytes - 100; ++i) {
        Record event;
        event.set(QStringLiteral("id"), QString::number(1000 + i));
        event.set(QStringLiteral("title"), QStringLiteral("Incursione %1 · «Notte»").arg(i));
        event.set(QStringLiteral("startsAt"), 1'772'701'200'000.0 + i * 3'600'000.0);
        event.set(QStringLiteral("description"), QString(400, QChar(u'x')));
        Record slot;
        slot.set(QStringLiteral("role"), QStringLiteral("tank"));
        slot.set(QStringLiteral("count"), 2);
        event.set(QStringLiteral("slots"), Value::List{slot, slot, slot});
        size += toJson(event).toUtf8().size() + 1;
        events.push_back(event);
    }
    Record user;
    user.set(QStringLiteral("battleTag"), QStringLiteral("Viandante#2817"));
    Record feed;
    feed.set(QStringLiteral("schema"), 1);
    feed.set(QStringLiteral("user"), user);
    feed.set(QStringLiteral("events"), std::move(events));
    return toJson(feed).toUtf8();
}

// Waits on the event loop without spinning, so that the process's CPU time is the program's.
bool waitUntil(const std::function<bool()>& done) {
    bool expired = false;
    QTimer::singleShot(120000, [&expired] { expired = true; });
    while (!done() && !expired)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The steps of a round, in the order in which it takes them, each from the start of its first
// call to the start of the next step.
const char* const stepNames[] = {
    "installations and addon",         "outbox scan", "posts",
    "feed (request, answer, reading)", "feed writes", "activity and save",
};
constexpr std::size_t stepCount = std::size(stepNames);

struct Step {
    double wallMs = 0;
    double cpuMs = 0;
};

// Splits a round at the first call of each step: the outbox scan lists the accounts, the posts
// and the feed are portal calls, the feed writes are the first calls after the feed's body, and
// the last of them ends where the controller's own work and the save begin.
std::array<Step, stepCount> stepsOf(const std::vector<TimedCall>& calls, Moment end, int* posts) {
    auto firstStart = [&](auto matches, Moment after) -> std::optional<Moment> {
        for (const TimedCall& call : calls) {
            if (call.start.wallMs >= after.wallMs && matches(call.what))
                return call.start;
        }
        return std::nullopt;
    };
    const Moment zero;
    const auto scan =
        firstStart([](const QString& what) { return what.endsWith(u"/WTF/Account"); }, zero);
    const auto post =
        firstStart([](const QString& what) { return what.startsWith(u"POST "); }, zero);
    std::optional<Moment> feed, feedRead, writes, writesEnd;
    for (const TimedCall& call : calls) {
        if (call.what.startsWith(u"GET ") && call.what.endsWith(u"/feed")) {
            feed = call.start;
            feedRead = call.end;
        }
    }
    if (feedRead)
        writes =
            firstStart([](const QString& what) { return !what.startsWith(u"GET "); }, *feedRead);
    for (const TimedCall& call : calls) {
        if (writes && call.start.wallMs >= writes->wallMs && call.what.contains(u"_Feed/"))
            writesEnd = call.end;
    }
    *posts = int(std::count_if(calls.begin(), calls.end(), [](const TimedCall& call) {
        return call.what.startsWith(u"POST ");
    }));

    // A step that did not happen takes no time: its bounds fall back to the next one's.
    const std::optional<Moment> bounds[stepCount + 1] = {zero,   scan,      post, feed,
                                                         writes, writesEnd, end};
    std::array<Step, stepCount> steps{};
    Moment from = zero;
    for (std::size_t i = 0; i < stepCount; ++i) {
        std::optional<Moment> to;
        for (std::size_t j = i + 1; j <= stepCount && !to; ++j)
            to = bounds[j];
        steps[i] = {to->wallMs - from.wallMs, to->cpuMs - from.cpuMs};
        from = *to;
    }
    return steps;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(2, atoi(argv[1])) : 10;
    const long baselineKb = peakRssKb();

    GameTree tree;
    const std::pair<const char*, const char*> flavors[installations] = {
        {"_retail_", "wow"},
        {"_classic_era_", "wow_classic_era"},
        {"_classic_", "wow_classic"},
        {"_anniversary_", "wow_anniversary"}};
    Record overrides;
    int queued = 0;
    for (int i = 0; i < installations; ++i) {
        tree.addInstallation(flavors[i].first, flavors[i].second);
        overrides.set(tree.installation(flavors[i].first).toLower(), true);
        for (int a = 0; a < accountsEach; ++a) {
            const int file = i * accountsEach + a;
            const int count = actions / (installations * accountsEach) +
                              (file < actions % (installations * accountsEach) ? 1 : 0);
            tree.queueActions(flavors[i].first, QStringLiteral("ACCOUNT%1").arg(a), queued + 1,
                              count);
            queued += count;
        }
    }

    DevPortal portal;
    const QByteArray feed = bigFeed(feedBytes);
    portal.answerWith(QStringLiteral("/api/addon/v1/feed"), 200, feed);

    CallLog log;
    TimedFileSystem fs(tree.fs(), log);
    auto storage = makeFileStorage(fs, tree.dir()(QStringLiteral("data/state.json")));
    // The player switched the addon on everywhere, so that every installation gets the feed.
    Record settings;
    settings.set(QStringLiteral("addonOverrides"), overrides);
    Record persisted;
    persisted.set(QStringLiteral("settings"), settings);
    tree.dir().write("data/state.json", toJson(persisted).toUtf8());

    FakeClock clock;
    MemoryKeychain keychain;
    keychain.token = portal.issueToken();
    HttpTransportPtr transport = makeTimedTransport(makeNetworkTransport(), log);
    const QString root = tree.root();
    Controller controller(ControllerDeps{
        fs,
        [&](std::optional<QString> token) {
            return makePortalClient(portal.baseUrl(), transport, token);
        },
        keychain,
        *storage,
        [root](QStringList) -> QCoro::Task<QStringList> {
            QStringList roots;
            roots << root;
            co_return roots;
        },
        tree.bundle(),
        clock,
        [](QString) -> QCoro::Task<> { co_return; },
        [&clock](qint64 ms, AbortSignalPtr signal) {
            return abortableSleep(clock, ms, std::move(signal));
        },
        QStringLiteral("Linux · 05/03/2026"),
    });

    std::vector<double> times, cpuTimes;
    std::vector<std::array<Step, stepCount>> steps;
    int posts = 0;
    std::map<QString, int> svReads;
    QStringList steadyWrites;
    for (int r = 0; r < rounds; ++r) {
        log.beginRound();
        if (r == 0)
            run(controller.start());
        else
            controller.syncNow();
        if (!waitUntil([&] { return !controller.isRoundRunning(); })) {
            std::fprintf(stderr, "round %d did not end\n", r);
            return 1;
        }
        const Moment end = log.now();
        times.push_back(end.wallMs);
        const auto state = controller.getState();
        if (state->status != SyncStatus::Ok) {
            std::fprintf(stderr, "round %d ended %s\n", r,
                         qPrintable(syncStatusText(state->status)));
            return 1;
        }
        if (r == 0)
            continue;
        cpuTimes.push_back(end.cpuMs);
        steps.push_back(stepsOf(log.calls(), end, &posts));
        if (r != rounds - 1)
            continue;
        for (const TimedCall& call : log.calls()) {
            const QString op = call.what.section(u' ', 0, 0);
            const QString path = call.what.section(u' ', 1);
            if (op == u"readText" && path.endsWith(u"/Mondrivak.lua"))
                ++svReads[path];
            if (op == u"writeText" || op == u"copyFile")
                steadyWrites << path.mid(tree.dir().path().size() + 1);
        }
    }

    const auto [fewest, most] =
        std::minmax_element(svReads.begin(), svReads.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<double> steady(times.begin() + 1, times.end());
    std::sort(steady.begin(), steady.end());
    std::printf("installations %d, accounts %d, queued actions %d, feed %.2f MB\n", installations,
                installations * accountsEach, queued, feed.size() / 1024.0 / 1024.0);
    std::printf("first round (installs the addon): %.1f ms\n", times[0]);
    std::printf("later rounds: median %.1f ms, fastest %.1f ms, slowest %.1f ms (%zu rounds)\n",
                steady[steady.size() / 2], steady.front(), steady.back(), steady.size());
    std::printf("program CPU per later round: median %.1f ms\n", median(cpuTimes));
    std::printf("where a later round's time goes (medians; wall ms, program CPU ms):\n");
    for (std::size_t i = 0; i < stepCount; ++i) {
        std::vector<double> wall, cpu;
        for (const auto& round : steps) {
            wall.push_back(round[i].wallMs);
            cpu.push_back(round[i].cpuMs);
        }
        const QString name = i == 2
                                 ? QStringLiteral("%1 (%2 requests)").arg(stepNames[i]).arg(posts)
                                 : QString::fromLatin1(stepNames[i]);
        std::printf("  %-34s %8.1f %8.1f\n", qPrintable(name), median(wall), median(cpu));
    }
    std::printf("peak resident memory: %.1f MB (%.1f MB before the set-up)\n", peakRssKb() / 1024.0,
                baselineKb / 1024.0);
    std::printf("saved-variables files read in the last round: %zu, each %d to %d times\n",
                svReads.size(), fewest->second, most->second);
    std::printf("files written by the last round (nothing changed): %lld\n",
                static_cast<long long>(steadyWrites.size()));
    for (const QString& path : steadyWrites)
        std::printf("  %s\n", qPrintable(path));
    return 0;
}
