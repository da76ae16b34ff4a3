/*
 * Drives an UpdateController by hand through checks, offers and installs and compares its state,
 * written as JSON, after each sequence. The update port, the sync pauser and the install are fakes
 * that suspend on Completions, so a test decides when and in which order each answer arrives.
 * Harness ties them to one controller, and small Step functions turn actions into values that the
 * table of transitions can list. The fakes also count their calls and share one log, which shows
 * the order of pausing, installing and resuming.
 */
#include "foundation/completion.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "printers.h"
#include "support/run.h"
#include "updates/update_controller.h"

#include <QStringList>
#include <deque>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

using Answer = std::optional<PendingUpdate>;

// An install the test drives by hand.
struct InstallScript {
    // The controller's callback, kept by scriptedInstall so that a test can report progress
    // whenever it likes.
    PendingUpdate::Progress progress;
    qint64 timeoutMs = 0;
    int calls = 0;
    Completion<> done;
    // Points to the log of FakeSync, so that installs and pauses land in one sequence.
    QStringList* log = nullptr;
};

// Takes the script as a shared pointer by value: the coroutine keeps its own script alive and
// unchanged after the harness has moved on to a new one.
QCoro::Task<> scriptedInstall(std::shared_ptr<InstallScript> script,
                              PendingUpdate::Progress progress, qint64 timeoutMs) {
    // All up to the co_await runs as the install starts, so the count and the callback are there
    // as soon as the controller has called it.
    ++script->calls;
    script->progress = std::move(progress);
    script->timeoutMs = timeoutMs;
    if (script->log)
        *script->log << QStringLiteral("install");
    Completion<> done = script->done;
    // An exception passed to done.fail comes out here and reaches the controller as a failed
    // install.
    co_await done;
}

class FakePort final : public UpdaterPort {
public:
    QCoro::Task<Answer> check() override {
        Completion<Answer> answer;
        // Answers are appended and not taken out again, so an index stays the number of its check
        // and the size is the count of calls. This lets a test answer overlapping checks in any
        // order.
        m_waiting.push_back(answer);
        Answer result = co_await answer;
        co_return result;
    }
    int calls() const { return int(m_waiting.size()); }
    // Throws out_of_range for a check that was not made, for instance because the controller
    // dropped it.
    Completion<Answer>& call(int index) { return m_waiting.at(std::size_t(index)); }

private:
    // A deque keeps references from call() valid when another check is appended.
    std::deque<Completion<Answer>> m_waiting;
};

class FakeSync final : public SyncPauser {
public:
    // Logs twice, at the request and when the wait is over, so a test can see what happened
    // between the two.
    QCoro::Task<> pauseSync() override {
        ++pauses;
        log << QStringLiteral("pause");
        // Read once at the start of the pause: setting it afterwards doesn't hold a pause that is
        // already through.
        if (holdPause) {
            Completion<> ended = roundEnded;
            co_await ended;
        }
        log << QStringLiteral("paused");
    }
    void resumeSync() override {
        ++resumes;
        log << QStringLiteral("resume");
    }

    bool holdPause = false;
    Completion<> roundEnded;
    int pauses = 0;
    int resumes = 0;
    QStringList log;
};

// One controller with its fakes for a single case. The order of the members matters: the
// controller is built after the port and the sync it uses, and the running operations, declared
// last, are destroyed first.
struct Harness {
    // Done in the constructor, as the script has no log of its own and would otherwise record
    // nothing.
    Harness() { script->log = &sync.log; }
    // What a case left waiting ends with it, so that the sanitizer build's leak check finds only
    // what the controller itself keeps.
    ~Harness() {
        sync.roundEnded.complete();
        script->done.complete();
        // Reads the number of calls anew each time, so a check made while others are being
        // completed is completed as well.
        for (int call = 0; call < port.calls(); ++call)
            port.call(call).complete(std::nullopt);
    }

    // The install function captures the harness, so the update can't be used after it is gone.
    PendingUpdate offer(const QString& version, std::optional<QString> body = std::nullopt) {
        PendingUpdate update;
        update.version = version;
        update.body = std::move(body);
        // Each attempt runs the script current at its start.
        update.install = [this](PendingUpdate::Progress progress, qint64 timeoutMs) {
            return scriptedInstall(script, std::move(progress), timeoutMs);
        };
        return update;
    }
    // Keeps each operation until the harness ends, finished or not, so that a test can look at its
    // outcome later.
    void start(QCoro::Task<> task) {
        running.push_back(std::make_unique<Started<void>>(std::move(task)));
    }
    QString json() const { return toJson(updateStateToValue(*controller.getState())); }
    // A fresh script for the next install attempt.
    void newAttempt() {
        // Replaces the harness's pointer only; an install already under way holds the former
        // script itself.
        script = std::make_shared<InstallScript>();
        script->log = &sync.log;
    }

    FakePort port;
    FakeSync sync;
    std::shared_ptr<InstallScript> script = std::make_shared<InstallScript>();
    UpdateController controller{port, sync};
    std::vector<std::unique_ptr<Started<void>>> running;
};

using Step = std::function<void(Harness&)>;

Step checkManual() {
    return [](Harness& h) { h.start(h.controller.check(true)); };
}
Step checkSilent() {
    return [](Harness& h) { h.start(h.controller.check(false)); };
}
// The step keeps the bare pointers and reads them when it runs, so the texts have to be literals
// or live as long. Without a body the offer carries none, which gives empty notes.
Step answerUpdate(int call, const char* version, const char* body = nullptr) {
    return [=](Harness& h) {
        std::optional<QString> text;
        if (body)
            text = QString::fromUtf8(body);
        h.port.call(call).complete(h.offer(QString::fromUtf8(version), text));
    };
}
Step answerNone(int call) {
    return [=](Harness& h) { h.port.call(call).complete(std::nullopt); };
}
// The port's own message must not reach the user: a failed manual check is expected to show a
// fixed text without "rete assente".
Step failCheck(int call) {
    return [=](Harness& h) {
        h.port.call(call).fail(std::make_exception_ptr(Error(QStringLiteral("rete assente"))));
    };
}
// A manual check that finds 0.3.0: the usual way to an offer.
Step offered() {
    return [](Harness& h) {
        // The count before the check is the index the check is about to get, so this step also
        // works after earlier checks. It relies on the check being accepted; while another manual
        // check or an install runs it would be dropped.
        const int call = h.port.calls();
        checkManual()(h);
        answerUpdate(call, "0.3.0")(h);
    };
}
Step hide() {
    return [](Harness& h) { h.controller.hide(); };
}
Step install() {
    return [](Harness& h) { h.start(h.controller.install()); };
}
// Belongs before install in a list of steps, as the pause reads the flag when it begins.
Step holdRound() {
    return [](Harness& h) { h.sync.holdPause = true; };
}
Step endRound() {
    return [](Harness& h) { h.sync.roundEnded.complete(); };
}
// Needs an install that has really started, since the callback comes from there; while the pause
// is still held there is none.
Step progress(qint64 downloaded, std::optional<qint64> total) {
    return [=](Harness& h) { h.script->progress(downloaded, total); };
}
Step installFails(const char* text) {
    return [=](Harness& h) {
        // Keeps the running script aside and puts a fresh one in place before failing it, so an
        // install that follows finds a script which is not yet completed.
        auto script = h.script;
        h.newAttempt();
        script->done.fail(std::make_exception_ptr(Error(QString::fromUtf8(text))));
    };
}
Step installReturns() {
    return [](Harness& h) { h.script->done.complete(); };
}

// One sequence of steps with the state expected at its end. A count of -1 is not checked.
struct Row {
    const char* name;
    std::vector<Step> steps;
    const char* expected;
    int portCalls = -1;
    int pauses = -1;
    int resumes = -1;
};

} // namespace

TEST(UpdateController, Transitions) {
    // States that many rows share, compared as text, so the order of the members counts.
    const char* offer = R"({"kind":"available","version":"0.3.0","notes":[],"hidden":false})";
    const char* offerHidden = R"({"kind":"available","version":"0.3.0","notes":[],"hidden":true})";
    const char* checkFailed =
        R"({"kind":"failed","message":"Controllo degli aggiornamenti non riuscito: riprova più tardi"})";
    const char* installing = R"({"kind":"installing","version":"0.3.0"})";
    const char* installFailed =
        R"({"kind":"failed","message":"Aggiornamento non riuscito: rete assente","version":"0.3.0"})";

    // Answers count in the order they arrive: a silent "none" that comes after a manual answer
    // still withdraws the offer. During an install a silent answer changes nothing, not even what
    // a retry would install. A silent check that fails changes nothing, and one that finds nothing
    // leaves "latest" or a failure on show but empties the retry. Percentages round half up and
    // stop at 100: 1005 of 2000 is 50.25 and shows 50, 1990 is 99.5 and shows 100, 2500 would be
    // 125. A missing or zero total gives none.
    const std::vector<Row> rows = {
        {"start", {}, R"({"kind":"idle"})", 0},
        {"manual check waits", {checkManual()}, R"({"kind":"checking"})", 1},
        {"silent check waits unseen", {checkSilent()}, R"({"kind":"idle"})", 1},
        {"manual check finds an update with notes",
         {checkManual(), answerUpdate(0, "0.3.0", "App: Finestra nuova\nCorrezioni")},
         R"({"kind":"available","version":"0.3.0","notes":[{"scope":"App","text":"Finestra nuova"},{"text":"Correzioni"}],"hidden":false})"},
        {"manual check finds none", {checkManual(), answerNone(0)}, R"({"kind":"latest"})"},
        {"manual check fails", {checkManual(), failCheck(0)}, checkFailed},
        {"silent check fails: unchanged", {offered(), checkSilent(), failCheck(1)}, offer},
        {"silent check finds an update", {checkSilent(), answerUpdate(0, "0.3.0")}, offer},
        {"silent none withdraws the offer",
         {offered(), checkSilent(), answerNone(1)},
         R"({"kind":"idle"})"},
        {"silent none leaves latest",
         {checkManual(), answerNone(0), checkSilent(), answerNone(1)},
         R"({"kind":"latest"})"},
        {"silent none leaves a failed check",
         {checkManual(), failCheck(0), checkSilent(), answerNone(1)},
         checkFailed},
        {"silent update shows a hidden offer again",
         {offered(), hide(), checkSilent(), answerUpdate(1, "0.3.0")},
         offer},
        {"manual check over a hidden offer",
         {offered(), hide(), checkManual()},
         R"({"kind":"checking"})"},
        {"manual check over an offer finds it withdrawn",
         {offered(), checkManual(), answerNone(1)},
         R"({"kind":"latest"})"},
        {"hide an offer", {offered(), hide()}, offerHidden},
        {"hide a failure", {checkManual(), failCheck(0), hide()}, R"({"kind":"idle"})"},
        {"hide in latest", {checkManual(), answerNone(0), hide()}, R"({"kind":"latest"})"},
        {"hide while checking", {checkManual(), hide()}, R"({"kind":"checking"})"},
        {"hide while idle", {hide()}, R"({"kind":"idle"})"},
        {"hide while installing", {offered(), install(), hide()}, installing},
        {"check while checking is dropped",
         {checkManual(), checkManual(), checkSilent()},
         R"({"kind":"checking"})",
         1},
        {"check while installing is dropped",
         {offered(), install(), checkManual(), checkSilent()},
         installing,
         1},
        {"manual during a silent check; silent none last withdraws",
         {checkSilent(), checkManual(), answerUpdate(1, "0.3.0"), answerNone(0)},
         R"({"kind":"idle"})",
         2},
        {"manual during a silent check; silent none last keeps latest",
         {checkSilent(), checkManual(), answerNone(1), answerNone(0)},
         R"({"kind":"latest"})",
         2},
        {"manual during a silent check; silent failure last changes nothing",
         {checkSilent(), checkManual(), answerNone(1), failCheck(0)},
         R"({"kind":"latest"})",
         2},
        {"install without a pending update", {install()}, R"({"kind":"idle"})", 0, 0, 0},
        {"install after a withdrawn offer does nothing",
         {offered(), checkSilent(), answerNone(1), install()},
         R"({"kind":"idle"})",
         2,
         0,
         0},
        {"install starts without a percent", {offered(), install()}, installing, 1, 1, 0},
        {"percent 1005 of 2000",
         {offered(), install(), progress(1005, 2000)},
         R"({"kind":"installing","version":"0.3.0","percent":50})"},
        {"percent 1990 of 2000 rounds half up",
         {offered(), install(), progress(1990, 2000)},
         R"({"kind":"installing","version":"0.3.0","percent":100})"},
        {"percent capped at 100",
         {offered(), install(), progress(2500, 2000)},
         R"({"kind":"installing","version":"0.3.0","percent":100})"},
        {"percent 0 of 2000",
         {offered(), install(), progress(0, 2000)},
         R"({"kind":"installing","version":"0.3.0","percent":0})"},
        {"no total gives no percent",
         {offered(), install(), progress(1005, std::nullopt)},
         installing},
        {"total 0 gives no percent", {offered(), install(), progress(1005, 0)}, installing},
        {"install fails",
         {offered(), install(), installFails("rete assente")},
         installFailed,
         1,
         1,
         1},
        {"install fails with a system error code",
         {offered(), install(), installFails("scrittura non riuscita (os error 112)")},
         R"({"kind":"failed","message":"Aggiornamento non riuscito: disco pieno","version":"0.3.0"})"},
        {"retry after a failure",
         {offered(), install(), installFails("rete assente"), install()},
         installing,
         1,
         2,
         1},
        {"silent none after a failure empties the retry",
         {offered(), install(), installFails("rete assente"), checkSilent(), answerNone(1),
          install()},
         installFailed,
         2,
         1,
         1},
        {"hide a failed install",
         {offered(), install(), installFails("rete assente"), hide()},
         R"({"kind":"idle"})"},
        {"an install that returns has handed over: it stays installing and nothing resumes",
         {offered(), install(), progress(5, 10), installReturns()},
         R"({"kind":"installing","version":"0.3.0","percent":50})",
         1,
         1,
         0},
        {"second install while the first runs",
         {offered(), install(), install()},
         installing,
         1,
         1,
         0},
        {"second install while waiting for the round",
         {offered(), holdRound(), install(), install(), endRound()},
         installing,
         1,
         1,
         0},
        {"silent answer during an install cannot bring the offer back",
         {offered(), checkSilent(), install(), answerUpdate(1, "0.4.0")},
         installing,
         2},
        {"silent none during an install keeps the retry",
         {offered(), checkSilent(), install(), answerNone(1), installFails("rete assente"),
          install()},
         installing,
         2,
         2,
         1},
        {"progress after the install failed changes nothing",
         {offered(), install(), progress(1, 2),
          [](Harness& h) {
              // Holds on to the failed attempt's script, as installFails swaps in a new one; the
              // late report has to come through the old callback.
              auto script = h.script;
              installFails("rete assente")(h);
              script->progress(2, 2);
          }},
         installFailed},
    };

    for (const Row& row : rows) {
        // A new harness for each row, so pending updates, counts and logs don't carry over.
        Harness h;
        for (const Step& step : row.steps)
            step(h);
        EXPECT_EQ(h.json().toStdString(), row.expected) << row.name;
        if (row.portCalls >= 0) {
            EXPECT_EQ(h.port.calls(), row.portCalls) << row.name;
        }
        if (row.pauses >= 0) {
            EXPECT_EQ(h.sync.pauses, row.pauses) << row.name;
        }
        if (row.resumes >= 0) {
            EXPECT_EQ(h.sync.resumes, row.resumes) << row.name;
        }
        for (const auto& op : h.running) {
            // An operation may still be waiting, but one that has finished must not carry an
            // exception: failures belong in the state, not with the caller.
            EXPECT_FALSE(op->finished() && op->error())
                << row.name << ": an operation failed towards its caller";
        }
    }
}

TEST(UpdateController, EveryThirtySixthTickChecksSilently) {
    Harness h;
    // 35 ticks stay quiet and the next one makes the check, without a visible "checking" as it is
    // silent.
    for (int i = 0; i < 35; ++i)
        h.controller.onTick();
    EXPECT_EQ(h.port.calls(), 0);
    h.controller.onTick();
    EXPECT_EQ(h.port.calls(), 1);
    EXPECT_EQ(h.json(), QStringLiteral(R"({"kind":"idle"})"));
    answerNone(0)(h);

    // A manual check does not reset the count.
    checkManual()(h);
    answerNone(1)(h);
    // Brings the ticks from 36 to 71. The two calls so far are the first periodic check and the
    // manual one, so a count restarted by the manual check would show up at tick 72.
    for (int i = 36; i < 71; ++i)
        h.controller.onTick();
    EXPECT_EQ(h.port.calls(), 2);
    h.controller.onTick();
    EXPECT_EQ(h.controller.ticks(), 72);
    EXPECT_EQ(h.port.calls(), 3);
    answerNone(2)(h);

    // A periodic check that falls into a manual one is dropped, not made up later.
    checkManual()(h);
    // Ends on tick 108, the next multiple of 36, while the manual check is still open; the count
    // of four is that manual check after the three before it.
    for (int i = 72; i < 108; ++i)
        h.controller.onTick();
    EXPECT_EQ(h.port.calls(), 4);
    answerNone(3)(h);
    // Tick 109, with nothing running any more: a check that had merely been put off would show up
    // here.
    h.controller.onTick();
    EXPECT_EQ(h.port.calls(), 4);
}

// Follows the fixed order of an install: ask for the pause, wait until the running round has
// ended, install, and resume sync if the install fails.
TEST(UpdateController, InstallWaitsForThePauseAndResumesAfterwards) {
    Harness h;
    offered()(h);
    holdRound()(h);
    install()(h);
    // The running round has not ended: nothing is downloaded yet.
    EXPECT_EQ(h.script->calls, 0);
    EXPECT_EQ(h.sync.log, (QStringList{"pause"}));
    endRound()(h);
    EXPECT_EQ(h.script->calls, 1);
    // 900000 ms are 15 minutes, the limit the controller hands to each install.
    EXPECT_EQ(h.script->timeoutMs, 900000);
    EXPECT_EQ(h.sync.log, (QStringList{"pause", "paused", "install"}));
    installFails("rete assente")(h);
    EXPECT_EQ(h.sync.log, (QStringList{"pause", "paused", "install", "resume"}));
    // The last operation started is the install. It ends without an error, as the controller has
    // turned the failure into its state.
    ASSERT_TRUE(h.running.back()->finished());
    EXPECT_FALSE(h.running.back()->error());
}

TEST(UpdateController, SnapshotsAndListeners) {
    Harness h;
    const auto first = h.controller.getState();
    // Without a change in between, the same snapshot comes back, so a reader can tell by comparing
    // whether anything happened.
    EXPECT_EQ(h.controller.getState(), first);

    QStringList calls;
    auto removeA = h.controller.subscribe([&] { calls << QStringLiteral("a"); });
    // The function returned for removing this listener is dropped, which doesn't unsubscribe it:
    // it is called to the end of the test.
    h.controller.subscribe([&] { calls << QStringLiteral("b"); });
    h.controller.hide(); // nothing to hide: no change, no call
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(h.controller.getState(), first);

    checkManual()(h);
    // Listeners are called in the order they subscribed.
    EXPECT_EQ(calls, (QStringList{"a", "b"}));
    EXPECT_NE(h.controller.getState(), first);
    answerUpdate(0, "0.3.0")(h);
    install()(h);
    // Clears the calls made by the check, the offer and the start of the install, so that just the
    // progress reports are counted.
    calls.clear();
    const auto before = h.controller.getState();
    progress(1, 4)(h);
    progress(1, 4)(h);
    // Every report is a new snapshot and a call, even with the same percent.
    EXPECT_EQ(calls, (QStringList{"a", "b", "a", "b"}));
    EXPECT_NE(h.controller.getState(), before);

    removeA();
    calls.clear();
    // Only the removed listener falls silent; the other one still hears this report.
    progress(2, 4)(h);
    EXPECT_EQ(calls, (QStringList{"b"}));
}

// Converts states directly, without a controller, including some that are awkward to reach by
// steps. A failure without a version leaves that member out instead of writing null.
TEST(UpdateController, StateToValueForEveryKind) {
    const std::vector<std::pair<UpdateState, const char*>> cases = {
        {UpdateState::Idle{}, R"({"kind":"idle"})"},
        {UpdateState::Checking{}, R"({"kind":"checking"})"},
        {UpdateState::Latest{}, R"({"kind":"latest"})"},
        {UpdateState::Available{"1.0.0", {{QStringLiteral("Addon"), "x"}}, true},
         R"({"kind":"available","version":"1.0.0","notes":[{"scope":"Addon","text":"x"}],"hidden":true})"},
        {UpdateState::Installing{"1.0.0", 7},
         R"({"kind":"installing","version":"1.0.0","percent":7})"},
        {UpdateState::Failed{"no", std::nullopt}, R"({"kind":"failed","message":"no"})"},
    };
    for (const auto& [state, json] : cases)
        EXPECT_EQ(toJson(updateStateToValue(state)).toStdString(), json);
}
