// The real program with a window process that fails it: one that cannot start or dies at once,
// one that writes a line without end, and replies that come after the page that asked has gone.
#include "program_fixture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

// A window program of the test's own: a shell script that counts its starts in the sandbox.
QProcessEnvironment withWindowScript(const Sandbox& sandbox, const QByteArray& body) {
    sandbox.dir.write("window.sh", "#!/bin/sh\necho x >> '" + sandbox.dir("starts").toUtf8() +
                                       "'\n" + body + "\n");
    QFile(sandbox.dir("window.sh"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = sandbox.environment();
    env.insert("MONDRIVAK_PROBE_WINDOW_PROGRAM", sandbox.dir("window.sh"));
    return env;
}

int starts(const Sandbox& sandbox) {
    return sandbox.dir.exists("starts") ? sandbox.dir.read("starts").count('\n') : 0;
}

const QString failurePrefix = QStringLiteral("error while running Mondrivak Companion: ");

// A figure of the process's memory status ("VmRSS", "VmHWM"), in bytes.
qint64 memoryFigure(qint64 pid, const QByteArray& name) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The peak of the process's resident memory counts again from what it holds now.
bool resetPeakMemory(qint64 pid) {
    QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

// A window that cannot be made at the start ends the start, as any of its steps would.
TEST(ProgramWindow, AWindowThatCannotBeMadeAtTheStartEndsItWith101) {
    struct Case {
        const char* what;
        QByteArray script;
        QString report;
    };
    for (const Case& c : {
             Case{"not a program", {}, "the window process could not start: "},
             Case{"dies at once", "exit 3", "the window process ended with status 3"},
         }) {
        SCOPED_TRACE(c.what);
        Sandbox sandbox;
        QProcessEnvironment env = withWindowScript(sandbox, c.script);
        if (c.script.isEmpty())
            env.insert("MONDRIVAK_PROBE_WINDOW_PROGRAM", sandbox.dir("no-such-window"));
        Program program(sandbox, {}, env);
        EXPECT_EQ(program.finish(), 101);
        const QString errors = program.errors();
        EXPECT_TRUE(errors.contains(failurePrefix + c.report)) << errors.toStdString();
    }
}

// Later, "Apri" with a window process that dies at once tries a few times, says so in a message
// of its own, and the program goes on; the next "Apri" tries afresh.
TEST(ProgramWindow, AWindowProcessThatDiesAtOnceIsTriedAFewTimesThenReported) {
    Sandbox sandbox;
    sandbox.dir.write("data/" MONDRIVAK_APP_IDENTIFIER "/last-run-version", "0.2.1");
    TrayHost tray;
    Program program(sandbox, {"--minimized"}, withWindowScript(sandbox, "exit 3"));
    ASSERT_EQ(program.waitFor("ready"), "ready");
    ASSERT_TRUE(program.waitForArea(true));
    EXPECT_EQ(starts(sandbox), 0);

    // Italian for the player, the reason in the log.
    const QString message = "Mondrivak Companion|Impossibile aprire la finestra.|";
    const QString reason = "the window process ended with status 3";
    for (int request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        program.ask("menu open");
        QString boxes;
        waitUntil([&] {
            boxes = program.ask("boxes", "boxes ");
            return boxes.count(message) == request;
        });
        EXPECT_EQ(boxes.count(message), request) << boxes.toStdString();
        EXPECT_FALSE(boxes.contains(reason)) << boxes.toStdString();
        waitUntil([&] { return program.errors().count(reason) == request; });
        EXPECT_EQ(program.errors().count(reason), request) << program.errors().toStdString();
        EXPECT_EQ(starts(sandbox), request * 4);
        EXPECT_TRUE(program.state().startsWith("state visible=0 minimized=0 tray=1"));
    }
    program.ask("menu quit");
    EXPECT_EQ(program.finish(), 0);
}

// A window process that writes a line without end: the program skips it without holding it,
// reads the line after it, and answers meanwhile.
TEST(ProgramWindow, ALineWithoutEndIsSkippedWithoutBeingHeld) {
    Sandbox sandbox;
    const qint64 lineBytes = 256 * 1024 * 1024;
    // The window writes the line once the test has taken what the program holds before it.
    const QByteArray go = sandbox.dir("go").toUtf8();
    ASSERT_EQ(mkfifo(go.constData(), 0600), 0);
    QProcessEnvironment env = withWindowScript(
        sandbox, "read go < '" + go + "'\nhead -c " + QByteArray::number(lineBytes) +
                     " /dev/zero | tr '\\0' x\n"
                     "printf '\\n{\"kind\":\"probe\",\"text\":\"after the line\"}\\n'\n"
                     "exec cat > /dev/null");
    // The sanitizer build's allocator keeps up to 256 MB of freed memory on purpose, which the
    // peak below would count as held.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":quarantine_size_mb=0");
    Program program(sandbox, {}, env);
    ASSERT_EQ(program.waitFor("ready"), "ready");
    // What the program holds with the window up differs by build (the sanitizers' own memory):
    // only what it takes on while the line comes is the line's.
    const qint64 before = memoryFigure(program.pid(), "VmRSS");
    ASSERT_GT(before, 0);
    ASSERT_TRUE(resetPeakMemory(program.pid()));
    QFile fifo(QString::fromUtf8(go));
    ASSERT_TRUE(fifo.open(QIODevice::WriteOnly));
    fifo.write("go\n");
    fifo.close();
    EXPECT_EQ(program.waitFor("after the line", 120000), "after the line");
    EXPECT_TRUE(program.state().startsWith("state visible=1"));
    // Far less than the line: the program never held it.
    const qint64 peak = memoryFigure(program.pid(), "VmHWM");
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak - before, lineBytes / 2);
}

// A reply to a call of a page that has gone (its window process or its renderer died and the
// page loaded anew) does not reach the new page, whose own calls count from 1 again: a `link`
// that ends after the page was replaced does not settle the new page's call with the same id.
TEST(ProgramWindow, AReplyToAnEarlierPageDoesNotReachTheNewOne) {
    for (const bool killRenderer : {false, true}) {
        SCOPED_TRACE(killRenderer ? "the renderer dies" : "the window process dies");
        // A portal that takes the device-code request and never answers it.
        QTcpServer portal;
        ASSERT_TRUE(portal.listen(QHostAddress::LocalHost));
        Sandbox sandbox;
        QProcessEnvironment env = testPageEnvironment(sandbox);
        env.insert("MONDRIVAK_PROBE_PORTAL",
                   QStringLiteral("http://127.0.0.1:%1").arg(portal.serverPort()));
        Program program(sandbox, {}, env);
        ASSERT_TRUE(pageChannelOpen(program));
        const qint64 window = windowProcess(program);

        program.ask("js bridge.invoke(1, 'link', '{}'); 'sent'", "js ");
        ASSERT_TRUE(portal.waitForNewConnection(eventTimeoutMs));
        QTcpSocket* request = portal.nextPendingConnection();
        ASSERT_NE(request, nullptr);

        qint64 killed = window;
        if (killRenderer) {
            for (const auto& [pid, command] : descendants(window)) {
                if (command.contains("--type=renderer"))
                    killed = pid;
            }
            ASSERT_NE(killed, window);
        }
        program.ask("js window.before = 1; 'set'", "js ");
        ::kill(pid_t(killed), SIGKILL);
        waitUntil([&] {
            const qint64 now = windowProcess(program);
            return now > 0 && (killRenderer || now != window);
        });
        ASSERT_EQ(pageUntil(program,
                            "String(window.before === undefined && window.channelReady === true)",
                            "true"),
                  "true");

        // The new page's first call, still open when the old `link` fails.
        program.ask(R"(js bridge.invoke(1, 'ask_confirmation', '{"title": "T", "message": "M", )"
                    R"("okLabel": "Sì", "cancelLabel": "No"}'); 'sent')",
                    "js ");
        request->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                       "Connection: close\r\n\r\n");
        ASSERT_TRUE(request->waitForBytesWritten(eventTimeoutMs));
        ASSERT_EQ(pageUntil(program,
                            "String(events.some(([name, payload]) => name === 'appState' && "
                            "JSON.parse(payload).state.linkMessage !== undefined))",
                            "true"),
                  "true");
        // Whatever the program sent before this answer has reached the page by then.
        program.ask("js bridge.invoke(2, 'app_version', '{}'); 'sent'", "js ");
        pageUntil(program, "String(replies.some(([id]) => id === 2))", "true");
        EXPECT_EQ(program.ask("js JSON.stringify(replies)", "js "), R"(js [[2,true,"\"0.2.1\""]])");
    }
}
