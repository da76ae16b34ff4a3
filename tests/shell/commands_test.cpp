/*
 * Exercises the shell's native commands through dispatch_command, with a token store and a tooltip
 * callback that record what reaches them, and the argument decoding behind the rejection texts.
 * The fixture's call() reads the answer as soon as dispatch returns, while invokeCommand is a
 * coroutine that waits for it, as needed where the work goes to a worker thread. Both rely on
 * dispatch_command returning false for a name the table lacks.
 */
#include "foundation/completion.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "shell/commands.h"
#include "shell/native_commands.h"
#include "shell/texts.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

using namespace mondrivak;
using mondrivak::test::run;

namespace {

// Calls a command as the page would: the result, or Error with the rejection text.
QCoro::Task<Value> invokeCommand(const CommandTable& table, QString name, Record args = {}) {
    // The callback holds a copy of this Completion, and completing the copy resumes the await
    // below, so copies share one state.
    Completion<std::pair<bool, Value>> answered;
    CommandCall call{name, std::move(args), [answered](bool ok, const Value& payload) mutable {
                         answered.complete({ok, payload});
                     }};
    // An unknown name is never answered, so awaiting it would wait forever; the false return has
    // to become an Error first.
    if (!dispatch_command(table, std::move(call)))
        throw Error(shellTexts::commandNotFound(name));
    const auto [ok, payload] = co_await answered;
    if (!ok)
        throw Error(payload.toText());
    co_return payload;
}

// Keeps the token in memory and finishes at once, so commands using it can answer before dispatch
// returns. calls counts each entry, which lets a test show that a rejected command never reached
// the store.
class FakeTokenStore final : public KeychainPort {
public:
    QCoro::Task<std::optional<QString>> get() override {
        ++calls;
        // g++ 12 moves from a data member named in co_return: copy it first.
        std::optional<QString> stored = token;
        co_return stored;
    }
    QCoro::Task<> set(QString value) override {
        ++calls;
        token = value;
        co_return;
    }
    QCoro::Task<> remove() override {
        ++calls;
        token.reset();
        co_return;
    }

    std::optional<QString> token;
    int calls = 0;
};

// handled tells whether dispatch knew the name; ok and payload mean something only once answered
// is true.
struct Answer {
    bool handled = false;
    bool answered = false;
    bool ok = false;
    QString payload; // JSON
};

class NativeCommandsTest : public ::testing::Test {
protected:
    NativeCommandsTest() {
        addNativeCommands(table, {scope, store, [this](const QString& text) {
                                      tooltip = text;
                                      ++tooltipCalls;
                                  }});
    }

    // Sends a call as the page would, with the argument object as JSON text, or raw bytes.
    Answer call(const QString& name, std::optional<QString> argsJson) {
        Answer answer;
        std::optional<Record> args;
        // Without text, args stays empty, which is how raw bytes reach a command; a text given
        // here has to be a JSON object.
        if (argsJson)
            args = parseJson(argsJson->toUtf8()).toRecord();
        // The callback writes to the local answer by reference, so call() suits only commands that
        // answer before it returns. One that waits for a worker, such as allow_wow_root with a
        // text path, goes through invokeCommand.
        answer.handled =
            dispatch_command(table, {name, args, [&answer](bool ok, const Value& payload) {
                                         answer.answered = true;
                                         answer.ok = ok;
                                         answer.payload = toJson(payload);
                                     }});
        return answer;
    }

    CommandTable table;
    std::shared_ptr<FileScope> scope = std::make_shared<FileScope>();
    std::shared_ptr<FakeTokenStore> store = std::make_shared<FakeTokenStore>();
    std::optional<QString> tooltip;
    int tooltipCalls = 0;
};

} // namespace

TEST_F(NativeCommandsTest, RejectsBadArgumentsWithTheirTextsAndTouchesNothing) {
    struct Case {
        const char* name;
        std::optional<QString> args;
        QString rejection;
    };
    // The rows cover a missing key, raw bytes and values of the wrong type, whose texts name the
    // type found: 5 is an integer, 1.5 a floating point. Keys are compared by exact case, so Path
    // does not serve as path.
    const Case cases[] = {
        {"keychain_set", "{}",
         "invalid args `token` for command `keychain_set`: command keychain_set missing required "
         "key token"},
        {"keychain_set", R"({"token": null})",
         "invalid args `token` for command `keychain_set`: invalid type: unit value, expected a "
         "string"},
        {"keychain_set", std::nullopt,
         "invalid args `token` for command `keychain_set`: command keychain_set expected a value "
         "for key token but the IPC call used a bytes payload"},
        {"set_tray_tooltip", "{}",
         "invalid args `text` for command `set_tray_tooltip`: command set_tray_tooltip missing "
         "required key text"},
        {"set_tray_tooltip", R"({"text": true})",
         "invalid args `text` for command `set_tray_tooltip`: invalid type: boolean `true`, "
         "expected a string"},
        {"set_tray_tooltip", R"({"text": ["a"]})",
         "invalid args `text` for command `set_tray_tooltip`: invalid type: sequence, expected a "
         "string"},
        {"allow_wow_root", R"({"path": 5})",
         "invalid args `path` for command `allow_wow_root`: invalid type: integer `5`, expected a "
         "string"},
        {"allow_wow_root", R"({"path": 1.5})",
         "invalid args `path` for command `allow_wow_root`: invalid type: floating point `1.5`, "
         "expected a string"},
        {"allow_wow_root", R"({"path": {"a": 1}})",
         "invalid args `path` for command `allow_wow_root`: invalid type: map, expected a string"},
        {"allow_wow_root", R"({"Path": "/"})",
         "invalid args `path` for command `allow_wow_root`: command allow_wow_root missing "
         "required key path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = call(c.name, c.args);
        EXPECT_TRUE(answer.handled);
        EXPECT_TRUE(answer.answered);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.payload, toJson(c.rejection));
    }
    // Arguments are decoded before a command acts, so nothing was stored or shown, and the "/" of
    // the last row was not admitted.
    EXPECT_EQ(store->calls, 0);
    EXPECT_EQ(tooltipCalls, 0);
    EXPECT_FALSE(scope->admits(QStringLiteral("/")));
}

TEST_F(NativeCommandsTest, LeavesUnknownNamesUnanswered) {
    // Near misses of wow_install_roots: a letter short, in capitals, a letter too many, and no
    // name at all.
    for (const char* name : {"wow_install_root", "WOW_INSTALL_ROOTS", "wow_install_rootss", ""}) {
        SCOPED_TRACE(name);
        const Answer answer = call(name, "{}");
        EXPECT_FALSE(answer.handled);
        EXPECT_FALSE(answer.answered);
    }
}

TEST_F(NativeCommandsTest, IgnoresExtraKeysAndAcceptsEmptyText) {
    store->token = QStringLiteral("secret");
    // A command without arguments ignores them, raw bytes included.
    EXPECT_EQ(call("keychain_get", R"({"token": "other"})").payload, R"("secret")");
    EXPECT_EQ(call("keychain_get", std::nullopt).payload, R"("secret")");

    const Answer tooltipAnswer = call("set_tray_tooltip", R"({"text": "", "extra": 1})");
    EXPECT_TRUE(tooltipAnswer.ok);
    EXPECT_EQ(tooltipAnswer.payload, "null");
    // A null and an empty QString compare equal, but an optional without a value would differ, so
    // this also shows that the callback ran.
    EXPECT_EQ(tooltip, QString());

    const Answer setAnswer = call("keychain_set", R"({"token": " spaced "})");
    EXPECT_TRUE(setAnswer.ok);
    EXPECT_EQ(store->token, QStringLiteral(" spaced "));
    // Deletion has no result and answers null; the get after it answers null because the store's
    // optional is empty.
    EXPECT_EQ(call("keychain_delete", "{}").payload, "null");
    EXPECT_EQ(call("keychain_get", "{}").payload, "null");
}

TEST_F(NativeCommandsTest, StoreFailuresBecomeRejections) {
    class FailingStore final : public KeychainPort {
    public:
        QCoro::Task<std::optional<QString>> get() override {
            throw Error("Platform failure: boom");
            // Never reached, but the co_return makes this a coroutine, so the throw is kept in the
            // task and surfaces when it is awaited. Without it the error would leave the call
            // itself.
            co_return std::nullopt;
        }
        QCoro::Task<> set(QString) override {
            throw Error("Couldn't access platform storage: locked");
            co_return;
        }
        QCoro::Task<> remove() override { co_return; }
    };
    CommandTable failing;
    addNativeCommands(failing, {scope, std::make_shared<FailingStore>(), {}});
    // The inner catch checks the text and throws again so that EXPECT_THROW still sees the Error;
    // with the catch alone, a command that did not fail would pass unnoticed.
    EXPECT_THROW(
        {
            try {
                run(invokeCommand(failing, "keychain_get"));
            } catch (const Error& e) {
                EXPECT_EQ(e.text(), "Platform failure: boom");
                throw;
            }
        },
        Error);
    Record args;
    args.set("token", "t");
    EXPECT_THROW(
        {
            try {
                run(invokeCommand(failing, "keychain_set", args));
            } catch (const Error& e) {
                EXPECT_EQ(e.text(), "Couldn't access platform storage: locked");
                throw;
            }
        },
        Error);
    EXPECT_THROW(run(invokeCommand(failing, "no_such_command")), Error);
}

TEST_F(NativeCommandsTest, GrantsOnlyVerifiedGameRoots) {
    const test::TempDir dir;
    // Both folders have a _retail_ inside, but only Game has .flavor.info there, and that decides.
    dir.write("Game/_retail_/.flavor.info", "wow\n");
    dir.write("Other/_retail_/readme.txt", "");
    Record game;
    game.set("path", dir("Game"));
    Record other;
    other.set("path", dir("Other"));
    // An unfit folder is answered with false, not rejected, and even its existing file stays
    // outside the scope.
    EXPECT_EQ(run(invokeCommand(table, "allow_wow_root", other)), Value(false));
    EXPECT_FALSE(scope->admits(dir("Other/_retail_/readme.txt")));
    EXPECT_EQ(run(invokeCommand(table, "allow_wow_root", game)), Value(true));
    // This file was not created: the grant covers paths below the root whether or not they exist
    // yet.
    EXPECT_TRUE(scope->admits(dir("Game/_retail_/WTF/Account/X/SavedVariables/Mondrivak.lua")));
}

// A folder on a share that stopped answering would hold the tray and the window: the folder is
// tested on a worker. While every worker is busy the event loop turns and the command waits; once
// one is free, it sees the folder as it is then.
TEST_F(NativeCommandsTest, TestsTheChosenFolderOnAWorker) {
    const test::TempDir dir;
    // Without .flavor.info the answer would be false, so a true at the end shows that the folder
    // was tested after the file was written.
    dir.mkdir("Game/_retail_");
    Record game;
    game.set("path", dir("Game"));
    QThreadPool& workers = *QThreadPool::globalInstance();
    const int threads = workers.maxThreadCount();
    QSemaphore busy;
    // Runs on a failed ASSERT as well. The release comes first, since waitForDone would otherwise
    // wait forever for the worker blocked on busy; a second release after the one below does no
    // harm.
    const auto restore = qScopeGuard([&] {
        busy.release();
        workers.waitForDone();
        workers.setMaxThreadCount(threads);
    });
    workers.setMaxThreadCount(1);
    // With one thread allowed, this job takes it, and work queued later waits for the release.
    workers.start([&busy] { busy.acquire(); });

    test::Started<Value> allowing(invokeCommand(table, "allow_wow_root", game));
    bool turned = false;
    // The timer fires only from the event loop, so turned shows that the command did not block
    // this thread.
    QTimer::singleShot(0, [&turned] { turned = true; });
    ASSERT_TRUE(test::waitUntil([&turned] { return turned; }));
    EXPECT_FALSE(allowing.finished());

    dir.write("Game/_retail_/.flavor.info", "");
    busy.release();
    ASSERT_TRUE(test::waitUntil([&allowing] { return allowing.finished(); }));
    EXPECT_EQ(*allowing.result(), Value(true));
    EXPECT_TRUE(scope->admits(dir("Game/_retail_/WTF/Account/X/SavedVariables/Mondrivak.lua")));
}

TEST_F(NativeCommandsTest, InstallRootsEndWithTheDefaultFolder) {
    const Value roots = run(invokeCommand(table, "wow_install_roots"));
    ASSERT_TRUE(roots.isList());
    // Stops the test on an empty list, on which back() would be undefined. Only the ending of the
    // last entry is fixed.
    ASSERT_FALSE(roots.toList().empty());
    EXPECT_TRUE(roots.toList().back().toText().endsWith("/drive_c/Program Files (x86)/World of "
                                                        "Warcraft"));
}

TEST(CommandArgs, NamesWhatWasFound) {
    // A null is called unit value; a string is shown in quotes, with a quote inside it escaped.
    EXPECT_EQ(describeFound(Value()), "unit value");
    EXPECT_EQ(describeFound(Value(false)), "boolean `false`");
    EXPECT_EQ(describeFound(Value(-3)), "integer `-3`");
    EXPECT_EQ(describeFound(Value(0.25)), "floating point `0.25`");
    EXPECT_EQ(describeFound(Value("a\"b")), "string \"a\\\"b\"");
    EXPECT_EQ(describeFound(Value(Value::List{})), "sequence");
    EXPECT_EQ(describeFound(Value(Record())), "map");
}

TEST(CommandArgs, DecodesBooleansAndChoices) {
    Record args;
    args.set("enabled", true);
    args.set("name", "other");
    args.set("flag", "trayHintShown");
    const CommandArgs decoded("setFlag", args);
    EXPECT_TRUE(decoded.boolean("enabled"));
    EXPECT_EQ(decoded.oneOf("flag", {"trayHintShown", "autostartApplied"}), "trayHintShown");
    try {
        // If oneOf returned, FAIL would record the failure and leave the test. The expected text
        // lists the choices in the order given.
        decoded.oneOf("name", {"trayHintShown", "autostartApplied"});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), "invalid args `name` for command `setFlag`: unknown variant `other`, "
                            "expected `trayHintShown` or `autostartApplied`");
    }
    try {
        // A text is not converted to a boolean, and the rejection quotes the value found.
        decoded.boolean("name");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), "invalid args `name` for command `setFlag`: invalid type: string "
                            "\"other\", expected a boolean");
    }
}
