/*
 * Drives a Bridge as the page does and checks its answers, then checks the line framing of
 * windowChannel. An invoke carries an id, a command name and argument text; a judge built on the
 * access-control table, the window label and the page address decides whether the caller may run
 * it, and the outcome comes back through the reply signal with the same id. The fixture's commands
 * finish without waiting, so replies is filled by the time invoke returns.
 */
#include "foundation/json.h"
#include "shell/bridge.h"
#include "shell/commands.h"
#include "shell/window_channel.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

// One emitted reply, compared as a whole. The payload is JSON text, so a returned string keeps its
// quotes.
struct Reply {
    double id;
    bool ok;
    QString payload;
    friend bool operator==(const Reply&, const Reply&) = default;
};

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() {
        // These are added after bridge was built, yet it finds them: it works on this same
        // commands table, not on a copy taken earlier.
        commands.add("app_version", [](CommandArgs) -> QCoro::Task<Value> { co_return "0.2.1"; });
        commands.add("setFlag", [](CommandArgs args) -> QCoro::Task<Value> {
            // Called for its check alone: a missing or unlisted name throws, and the throw becomes
            // a rejected reply.
            args.oneOf("name", {"trayHintShown", "autostartApplied"});
            co_return Value();
        });
        commands.add("keychain_get",
                     [](CommandArgs) -> QCoro::Task<Value> { co_return "the-token"; });
        QObject::connect(&bridge, &Bridge::reply, [this](double id, bool ok, const QString& p) {
            replies.push_back({id, ok, p});
        });
    }

    QString label = QStringLiteral("main");
    QUrl url = QUrl(QStringLiteral("mondrivak://app/index.html"));
    CommandTable commands;
    AccessControlTable table = AccessControlTable::forMainWindow();
    // The lambdas are asked at the time of a call, so a test changes the caller by assigning to
    // label and url.
    Bridge bridge{commands, makePageJudge(
                                table, [this] { return label; }, [this] { return url; })};
    std::vector<Reply> replies;
};

} // namespace

TEST_F(BridgeTest, AnswersThePagesCommandsInOrder) {
    bridge.invoke(1, "app_version", "{}");
    bridge.invoke(2, "setFlag", R"({"name": "trayHintShown", "extra": [1]})");
    // Text that is no JSON is not refused as such: it counts as a bytes payload, and the command
    // fails when it asks for name.
    bridge.invoke(3, "setFlag", "not json");
    EXPECT_EQ(
        replies,
        (std::vector<Reply>{
            {1, true, R"("0.2.1")"},
            {2, true, "null"},
            {3, false,
             toJson(QStringLiteral("invalid args `name` for command `setFlag`: command setFlag "
                                   "expected a value for key name but the IPC call used a bytes "
                                   "payload"))},
        }));
}

// The program's own page reaches the native commands without the access-control table, and
// every command of the table; any other caller reaches neither, and a name that no command has
// is not found, whoever asks.
TEST_F(BridgeTest, AnswersOnlyTheProgramsOwnPage) {
    struct Caller {
        const char* window;
        const char* page;
    };
    // The other three depart from own in either the address or the window label, so neither alone
    // is enough to be let in.
    const Caller own{"main", "mondrivak://app/index.html"};
    const Caller otherOrigin{"main", "https://example.invalid/index.html"};
    const Caller otherHost{"main", "mondrivak://other/index.html"};
    const Caller otherWindow{"popup", "mondrivak://app/index.html"};
    struct Case {
        Caller caller;
        const char* command;
        bool ok;
        QString payload;
    };
    const QString keychainRefused = toJson(u"Command keychain_get not allowed by ACL"_qs);
    const QString versionRefused = toJson(u"Command app_version not allowed by ACL"_qs);
    const Case cases[] = {
        {own, "keychain_get", true, R"("the-token")"},
        {otherOrigin, "keychain_get", false, keychainRefused},
        {otherHost, "keychain_get", false, keychainRefused},
        {otherWindow, "keychain_get", false, keychainRefused},
        {own, "app_version", true, R"("0.2.1")"},
        {otherOrigin, "app_version", false, versionRefused},
        {otherWindow, "app_version", false, versionRefused},
        {own, "no_such_command", false, toJson(u"Command no_such_command not found"_qs)},
        {otherOrigin, "no_such_command", false, toJson(u"Command no_such_command not found"_qs)},
        {own, "KEYCHAIN_GET", false, toJson(u"Command KEYCHAIN_GET not found"_qs)},
        // Granted by the table, but the program has no such command.
        {own, "syncNow", false, toJson(u"Command syncNow not found"_qs)},
    };
    double id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caller.window) + " " + c.caller.page + " " + c.command);
        // Cleared so that the comparison below covers this call alone; a second reply to it would
        // fail as well.
        replies.clear();
        label = QString::fromLatin1(c.caller.window);
        url = QUrl(QString::fromLatin1(c.caller.page));
        bridge.invoke(++id, c.command, "{}");
        EXPECT_EQ(replies, (std::vector<Reply>{{id, c.ok, c.payload}}));
    }
}

TEST_F(BridgeTest, PushesEventsAsJson) {
    std::vector<std::pair<QString, QString>> events;
    QObject::connect(&bridge, &Bridge::event, [&](const QString& name, const QString& payload) {
        events.emplace_back(name, payload);
    });
    Record snapshot;
    snapshot.set("revision", 3);
    bridge.push("appState", snapshot);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "appState");
    EXPECT_EQ(events[0].second, R"({"revision":3})");
}

TEST(WindowChannel, ReadsWholeLinesAcrossChunksAndDropsWhatIsNoObject) {
    windowChannel::Reader reader;
    Record call;
    call.set("id", 1);
    call.set("args", R"({"path": "a\nb"})");
    // The raw string above holds a backslash and an n, and encoding escapes the backslash, so the
    // one line break is the end of the line itself.
    const QByteArray line = windowChannel::encode(windowChannel::call, call);
    EXPECT_EQ(line.count('\n'), 1);

    EXPECT_TRUE(reader.read(line.left(5)).empty());
    // This chunk completes the first line, carries two whole lines that are dropped, and ends with
    // 3 bytes of another call. The reader keeps those until the last read brings the rest.
    const auto messages = reader.read(line.mid(5) + "[1, 2]\nnot json\n" + line.left(3));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].get(u"kind").toText(), windowChannel::call);
    EXPECT_EQ(messages[0].get(u"args").toText(), R"({"path": "a\nb"})");
    EXPECT_EQ(reader.read(line.mid(3)).size(), 1u);
}

// A line longer than the bound is dropped, whole and whatever it holds, however it arrives; the
// reader holds no more than the bound meanwhile, and the next line reads as ever.
TEST(WindowChannel, DropsALineOverTheBoundAndReadsOn) {
    // A probe message whose line, without its end, is exactly `length` bytes long.
    auto probeLine = [](qsizetype length) {
        // The head is 24 bytes and the closing quote and brace are 2, so a length of 100 leaves 74
        // for the filler. That is the 26 subtracted at the end of this test.
        const QByteArray head = R"({"kind":"probe","text":")";
        return head + QByteArray(length - head.size() - 2, 'x') + "\"}\n";
    };
    const QByteArray next = windowChannel::encode(windowChannel::close, {});
    struct Case {
        const char* what;
        qsizetype length;
        qsizetype chunk;
        std::size_t messages;
    };
    // A line exactly at the bound is accepted, one byte more is not. A chunk of 0 feeds all bytes
    // in one read; with smaller chunks the reader must remember between reads that it is inside a
    // line to drop.
    for (const Case& c : {
             Case{"at the bound, at once", windowChannel::maxLineBytes, 0, 2},
             Case{"at the bound, in pieces", windowChannel::maxLineBytes, 65536, 2},
             Case{"past the bound, at once", windowChannel::maxLineBytes + 1, 0, 1},
             Case{"past the bound, in pieces", windowChannel::maxLineBytes + 1, 65536, 1},
             Case{"far past the bound, in pieces", 3 * windowChannel::maxLineBytes, 1 << 20, 1},
         }) {
        SCOPED_TRACE(c.what);
        windowChannel::Reader reader;
        const QByteArray bytes = probeLine(c.length) + next;
        std::vector<Record> messages;
        const qsizetype chunk = c.chunk > 0 ? c.chunk : bytes.size();
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            for (Record& message : reader.read(bytes.mid(at, chunk)))
                messages.push_back(std::move(message));
        }
        // Two messages mean that the probe and the close after it were read, one that only the
        // close was.
        ASSERT_EQ(messages.size(), c.messages);
        EXPECT_EQ(messages.back().get(u"kind").toText(), windowChannel::close);
        if (c.messages == 2) {
            EXPECT_EQ(messages.front().get(u"text").toText().size(), c.length - 26);
        }
    }
}
