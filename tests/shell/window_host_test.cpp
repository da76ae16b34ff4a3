// The program's side of the window process, with small scripts standing in for the window
// process: each start is counted, what it says goes out on its standard output, and what the
// program sends it is kept in a file per start. Restarts are timed on a fake clock.
#include "config/access_control.h"
#include "foundation/completion.h"
#include "shell/native_commands.h"
#include "shell/window_host.h"
#include "support/fake_clock.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

// What a window process says when its window shows, at a place of its own.
const QByteArray shownAt = R"({"kind":"window","visible":true,"minimized":false,"x":120,"y":80})";
// A call of the page that the window process forwards.
const QByteArray linkCall =
    R"({"kind":"call","id":1,"load":1,"name":"link","args":"{}","window":"main",)"
    R"("url":"mondrivak://app/index.html"})";

class WindowHostTest : public ::testing::Test {
protected:
    // The stand-in window process: it counts its start, then runs `body`, with `$n` its start's
    // number.
    std::unique_ptr<WindowHost> host(const QByteArray& body) {
        dir.write("window", "#!/bin/sh\ncd '" + dir.path().toUtf8() +
                                "'\necho x >> starts\nn=$(wc -l < starts)\n" + body + "\n");
        QFile(dir("window"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        return program(dir("window"));
    }

    std::unique_ptr<WindowHost> program(const QString& path) {
        auto made = std::make_unique<WindowHost>(WindowHostSettings{path, 60000, {}}, clock,
                                                 commands, access);
        QObject::connect(made.get(), &WindowHost::failed,
                         [this](const QString& reason, bool atStart) {
                             failures.push_back({reason, atStart});
                         });
        return made;
    }

    int starts() const { return dir.exists("starts") ? dir.read("starts").count('\n') : 0; }

    // What the program sent to the window process of that start.
    QByteArray received(int start) const {
        const QString file = QStringLiteral("in.%1").arg(start);
        return dir.exists(file) ? dir.read(file) : QByteArray();
    }

    // Kills the running window process once it has started, and waits for the next one.
    void killAndAwaitRestart(WindowHost& host) {
        const int start = starts();
        ASSERT_TRUE(waitUntil([&] { return dir.exists(QStringLiteral("in.%1").arg(start)); }));
        const qint64 before = host.processId().value_or(0);
        ASSERT_GT(before, 0);
        ::kill(pid_t(before), SIGKILL);
        ASSERT_TRUE(waitUntil([&] { return starts() == start + 1; }));
    }

    TempDir dir;
    FakeClock clock;
    CommandTable commands;
    AccessControlTable access = AccessControlTable::forMainWindow();
    std::vector<std::pair<QString, bool>> failures;
};

} // namespace

TEST_F(WindowHostTest, AShownWindowComesBackAfterEveryDeathWhereItWas) {
    auto window = host("printf '%s\\n' '" + shownAt + "'\nexec cat > in.$n");
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->processId() && dir.exists("in.1"); }));
    // Deaths far apart: each one is followed by a start, never a give-up.
    for (int death = 1; death <= 5; ++death) {
        clock.advance(WindowHost::quickDeathMs);
        ASSERT_NO_FATAL_FAILURE(killAndAwaitRestart(*window));
    }
    EXPECT_EQ(starts(), 6);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(failures.empty());
    // Each new process is told where the window was before it is told to show it.
    ASSERT_TRUE(waitUntil([&] { return received(6).contains("\n"); }));
    EXPECT_TRUE(received(6).startsWith(R"({"x":120,"y":80,"kind":"place"})"
                                       "\n"
                                       R"({"kind":"show"})"))
        << received(6).toStdString();
}

TEST_F(WindowHostTest, AProcessThatDiesAtOnceIsStartedAgainAFewTimesThenReported) {
    auto window = host("exit 3");
    window->show();
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(starts(), 1 + WindowHost::maxQuickRestarts);
    EXPECT_EQ(failures, (std::vector<std::pair<QString, bool>>{
                            {"the window process ended with status 3", false}}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->processId());

    // Nothing more until the next request, which tries afresh; the start's window is told apart.
    clock.advance(60000);
    EXPECT_EQ(starts(), 1 + WindowHost::maxQuickRestarts);
    window->showAtStart(false);
    ASSERT_TRUE(waitUntil([&] { return failures.size() == 2; }));
    EXPECT_EQ(starts(), 2 * (1 + WindowHost::maxQuickRestarts));
    EXPECT_TRUE(failures[1].second);
}

// Quick deaths that a request's window got over do not count against the next request: it gets
// its own restarts, however the window went away in between.
TEST_F(WindowHostTest, EachRequestGetsItsOwnRestarts) {
    // Two quick deaths, then a window that shows and is closed by the user; every later one dies
    // at once.
    const QByteArray hidden = R"({"kind":"window","visible":false,"minimized":false})";
    auto window = host("case $n in\n"
                       "1|2) exit 3 ;;\n"
                       "3) printf '%s\\n%s\\n' '" +
                       shownAt + "' '" + hidden +
                       "'\n   exec cat > in.$n ;;\n"
                       "*) exit 3 ;;\n"
                       "esac");
    window->show();
    ASSERT_TRUE(waitUntil([&] { return starts() == 3 && !window->isVisible(); }));
    // Hours later the grace period ends the hidden window's process.
    clock.advance(4 * 3600 * 1000);
    ASSERT_TRUE(waitUntil([&] { return !window->processId(); }));
    EXPECT_TRUE(failures.empty());

    window->show();
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(starts(), 3 + 1 + WindowHost::maxQuickRestarts);
}

TEST_F(WindowHostTest, AWindowProgramThatCannotStartIsReported) {
    auto window = program(dir("no-such-window"));
    window->showAtStart(false);
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].first.startsWith("the window process could not start: "))
        << failures[0].first.toStdString();
    EXPECT_TRUE(failures[0].second);
}

TEST_F(WindowHostTest, AReplyGoesOnlyToTheWindowProcessThatMadeTheCall) {
    std::vector<Completion<Value>> pending;
    commands.add("link", [&pending](CommandArgs) -> QCoro::Task<Value> {
        pending.emplace_back();
        const Completion<Value> done = pending.back();
        const Value value = co_await done;
        co_return value;
    });
    // Every start makes the same call, with the same id, as a new page does.
    auto window = host("printf '%s\\n' '" + linkCall + "'\nexec cat > in.$n");
    window->show();
    ASSERT_TRUE(waitUntil([&] { return pending.size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(killAndAwaitRestart(*window));
    ASSERT_TRUE(waitUntil([&] { return pending.size() == 2; }));

    pending[0].complete(QStringLiteral("late"));
    pending[1].complete(QStringLiteral("current"));
    ASSERT_TRUE(waitUntil([&] { return received(2).contains("reply"); }));
    QByteArray replies;
    for (const QByteArray& line : received(2).split('\n')) {
        if (line.contains(R"("kind":"reply")"))
            replies += line + '\n';
    }
    EXPECT_EQ(replies, R"({"id":1,"load":1,"ok":true,"payload":"\"current\"","kind":"reply"})"
                       "\n");
}

// The page's calls as the window process forwards them, each with its caller: the native
// commands answer the program's own page only, and their failures come back in their own words.
TEST_F(WindowHostTest, NativeCommandsAnswerOnlyTheProgramsOwnPage) {
    QStringList tooltips;
    addNativeCommands(commands, {std::make_shared<FileScope>(), nullptr,
                                 [&tooltips](const QString& text) { tooltips.append(text); }});
    auto call = [](int id, const char* name, const char* args, const char* url) {
        return QByteArray(R"({"kind":"call","id":)") + QByteArray::number(id) +
               R"(,"load":1,"name":")" + name + R"(","args":")" + args +
               R"(","window":"main","url":")" + url + R"("})";
    };
    const char* own = "mondrivak://app/index.html";
    const QByteArray calls[] = {
        call(1, "set_tray_tooltip", R"({\"text\": \"Mondrivak\"})", own),
        call(2, "set_tray_tooltip", R"({\"text\": \"altro\"})", "https://example.invalid/"),
        call(3, "set_tray_tooltip", "{}", own),
        call(4, "nothing_like_it", "{}", own),
    };
    QByteArray script;
    for (const QByteArray& line : calls)
        script += "printf '%s\\n' '" + line + "'\n";
    auto window = host(script + "exec cat > in.$n");
    window->show();
    ASSERT_TRUE(waitUntil([&] { return received(1).count(R"("kind":"reply")") == 4; }));
    QList<QByteArray> replies;
    for (const QByteArray& line : received(1).split('\n')) {
        if (line.contains(R"("kind":"reply")"))
            replies.append(line);
    }
    EXPECT_EQ(replies, (QList<QByteArray>{
                           R"({"id":1,"load":1,"ok":true,"payload":"null","kind":"reply"})",
                           R"({"id":2,"load":1,"ok":false,"payload":"\"Command set_tray_tooltip )"
                           R"(not allowed by ACL\"","kind":"reply"})",
                           R"({"id":3,"load":1,"ok":false,"payload":"\"invalid args `text` for )"
                           R"(command `set_tray_tooltip`: command set_tray_tooltip missing )"
                           R"(required key text\"","kind":"reply"})",
                           R"({"id":4,"load":1,"ok":false,"payload":"\"Command nothing_like_it )"
                           R"(not found\"","kind":"reply"})",
                       }));
    EXPECT_EQ(tooltips, QStringList{"Mondrivak"});
}

// A dialog's end names the dialog by the id it was opened with: an id that is no whole number, or
// lies past what a number holds, ends no dialog.
TEST_F(WindowHostTest, ADialogEndsOnlyWithItsOwnId) {
    auto window = host(R"(while read -r line; do
  case "$line" in *'"kind":"dialog"'*)
    printf '%s\n' '{"kind":"dialogEnd","id":1e300,"value":"far"}' \
      '{"kind":"dialogEnd","id":1.5,"value":"near"}' '{"kind":"dialogEnd","id":1,"value":"own"}';;
  esac
done)");
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->processId().has_value(); }));
    const Value value = run(window->openDialog("pick_folder", {}, Value()));
    EXPECT_EQ(value.toText(), "own");
}

TEST_F(WindowHostTest, EndingForTheInstallerKillsAWindowProcessThatWouldNotEndByItself) {
    // A window process that holds on past the end of its input, as a hung one would.
    auto window =
        host("trap '' TERM\nprintf '%s\\n' '" + shownAt + "'\ncat > in.$n\nexec sleep 600");
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->processId() && dir.exists("in.1"); }));
    const pid_t pid = pid_t(*window->processId());

    window->end();
    EXPECT_FALSE(window->processId());
    EXPECT_FALSE(window->isVisible());
    // Gone and collected by the time the call returns, with no restart.
    EXPECT_NE(::kill(pid, 0), 0);
    clock.advance(60000);
    QCoreApplication::processEvents();
    EXPECT_EQ(starts(), 1);
    EXPECT_TRUE(failures.empty());
}
