// The real program, started as a user would start it, on a private X display with its own home
// and data folders.
#include "program_fixture.h"

#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

TEST(Program, ShowsItsWindowAndASecondStartHandsOverWithZero) {
    Sandbox sandbox;
    Program first(sandbox, {});
    ASSERT_EQ(first.waitFor("window"), "window visible=1");
    ASSERT_EQ(first.waitFor("ready"), "ready");
    EXPECT_TRUE(first.state().startsWith("state visible=1 minimized=0 tray=1"));
    waitUntil([&] { return mapState(sandbox) == "IsViewable"; });
    EXPECT_EQ(mapState(sandbox), "IsViewable");
    // The instance socket is the user's alone.
    const QFileInfo socket(sandbox.dir("run/" MONDRIVAK_APP_IDENTIFIER ".instance"));
    EXPECT_TRUE(socket.exists());
    EXPECT_EQ(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    // The first start registers the start with the system, minimized.
    const QString autostart = sandbox.dir("config/autostart/Mondrivak Companion.desktop");
    waitUntil([&] { return QFileInfo::exists(autostart); });
    EXPECT_TRUE(sandbox.dir.read("config/autostart/Mondrivak Companion.desktop")
                    .contains("\" --minimized\n"));

    first.ask("close");
    EXPECT_TRUE(first.state().startsWith("state visible=0 minimized=0 tray=1"));
    waitUntil([&] { return mapState(sandbox) == "IsUnMapped"; });
    EXPECT_EQ(mapState(sandbox), "IsUnMapped");

    Program second(sandbox, {"--minimized", "anything"});
    EXPECT_EQ(second.finish(), 0);
    EXPECT_FALSE(second.seen().join('\n').contains("window"))
        << second.seen().join('\n').toStdString();
    // The running instance brings its window forward.
    QString shown;
    waitUntil([&] {
        shown = first.state();
        return shown.startsWith("state visible=1");
    });
    EXPECT_TRUE(shown.startsWith("state visible=1")) << shown.toStdString();
}

TEST(Program, LivesInTheTrayUntilEsci) {
    Sandbox sandbox;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");

    program.ask("close");
    EXPECT_TRUE(program.state().startsWith("state visible=0"));
    for (const char* ignored : {"click right", "click middle", "click double"}) {
        program.ask(ignored);
        EXPECT_TRUE(program.state().startsWith("state visible=0")) << ignored;
    }
    program.ask("click left");
    EXPECT_TRUE(program.state().startsWith("state visible=1"));

    program.ask("minimize");
    program.ask("menu open");
    EXPECT_TRUE(program.state().startsWith("state visible=1 minimized=0"));

    // The tooltip follows the state once the first round has ended.
    QString state;
    waitUntil([&] {
        state = program.state();
        return state.contains("tooltip=\"Mondrivak · ");
    });
    EXPECT_TRUE(state.contains("tooltip=\"Mondrivak · ")) << state.toStdString();

    program.ask("listen sync:manual");
    program.ask("menu sync");
    EXPECT_EQ(program.waitFor("event", 10000), "event sync:manual");

    for (const char* ignored : {"menu Quit", "menu quit ", "menu qui"}) {
        program.ask(ignored);
        EXPECT_TRUE(program.state().startsWith("state visible=1")) << ignored;
    }
    program.ask("menu quit");
    EXPECT_EQ(program.finish(), 0);
}

TEST(Program, EsciEndsTheProgramWhileAWorkerIsStuck) {
    Sandbox sandbox;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    program.ask("stall");
    program.ask("menu quit");
    EXPECT_EQ(program.finish(), 0);
}

TEST(Program, MinimizedStartStaysHiddenOnlyForAnUnchangedVersion) {
    Sandbox sandbox;
    {
        Program first(sandbox, {"--minimized"});
        ASSERT_EQ(first.waitFor("ready"), "ready");
        EXPECT_TRUE(first.state().startsWith("state visible=1"));
        first.ask("menu quit");
        ASSERT_EQ(first.finish(), 0);
    }
    QFile marker(sandbox.marker());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), "0.2.1");
    marker.close();
    const QDateTime written = QFileInfo(sandbox.marker()).lastModified();

    {
        Program again(sandbox, {"--minimized"});
        ASSERT_EQ(again.waitFor("ready"), "ready");
        EXPECT_TRUE(again.state().startsWith("state visible=0 minimized=0 tray=1"));
        again.ask("menu quit");
        ASSERT_EQ(again.finish(), 0);
    }
    EXPECT_EQ(QFileInfo(sandbox.marker()).lastModified(), written);

    sandbox.dir.write("data/" MONDRIVAK_APP_IDENTIFIER "/last-run-version", "0.2.0\n");
    {
        Program upgraded(sandbox, {"--minimized"});
        ASSERT_EQ(upgraded.waitFor("ready"), "ready");
        EXPECT_TRUE(upgraded.state().startsWith("state visible=1"));
        upgraded.ask("menu quit");
        ASSERT_EQ(upgraded.finish(), 0);
    }
    EXPECT_EQ(sandbox.dir.read("data/" MONDRIVAK_APP_IDENTIFIER "/last-run-version"), "0.2.1");
}

TEST(Program, AStaleSocketFromACrashDoesNotBlockTheNextStart) {
    Sandbox sandbox;
    {
        Program crashed(sandbox, {});
        ASSERT_EQ(crashed.waitFor("ready"), "ready");
        crashed.kill();
    }
    Program next(sandbox, {});
    EXPECT_EQ(next.waitFor("window"), "window visible=1");
    EXPECT_EQ(next.waitFor("ready"), "ready");
}

TEST(Program, ASetupFailureEndsWith101AfterTheWindowExisted) {
    Sandbox sandbox;
    QProcessEnvironment env = sandbox.environment();
    env.insert("MONDRIVAK_PROBE_NO_ICON", "1");
    Program program(sandbox, {}, env);
    EXPECT_EQ(program.waitFor("window"), "window visible=1");
    EXPECT_EQ(program.finish(), 101);
    EXPECT_TRUE(program.errors().contains("error while running Mondrivak Companion: "));
}

TEST(Program, AnUncaughtExceptionEndsWith101) {
    Sandbox sandbox;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    program.ask("throw", "never");
    EXPECT_EQ(program.finish(), 101);
    EXPECT_TRUE(program.errors().contains("thrown on purpose"));
}

TEST(Program, ThePageReachesOnlyItsOwnCommandsOverTheBridge) {
    Sandbox sandbox;
    QProcessEnvironment env = sandbox.environment();
    env.insert("MONDRIVAK_PROBE_TEST_PAGE", "1");
    Program program(sandbox, {}, env);
    ASSERT_EQ(program.waitFor("ready"), "ready");
    ASSERT_EQ(pageUntil(program, "String(window.channelReady === true)", "true"), "true");

    program.ask("js bridge.invoke(1, 'app_version', '{}'); 'sent'", "js ");
    program.ask("js bridge.invoke(2, 'keychain_get', '{}'); 'sent'", "js ");
    program.ask("js bridge.invoke(3, 'wow_install_roots', '{}'); 'sent'", "js ");
    program.ask("js bridge.invoke(4, 'nothing_like_it', '{}'); 'sent'", "js ");
    program.ask("js bridge.invoke(5, 'pick_folder', '{\"title\": 5}'); 'sent'", "js ");
    const QString expected =
        R"([[1,true,"\"0.2.1\""],)"
        R"([2,false,"\"operazione non consentita: keychain_get\""],)"
        R"([3,false,"\"operazione non consentita: wow_install_roots\""],)"
        R"([4,false,"\"operazione non consentita: nothing_like_it\""],)"
        R"([5,false,"\"invalid args `title` for command `pick_folder`: invalid type: integer `5`, expected a string\""]])";
    EXPECT_EQ(pageUntil(program, "JSON.stringify(replies)", expected), expected);

    // The page cannot leave its own origin.
    program.ask("js location.href = 'https://example.invalid/'; 'sent'", "js ");
    program.ask("js document.getElementById('away').click(); 'sent'", "js ");
    QThread::msleep(500);
    EXPECT_EQ(program.ask("page", "page "), "page mondrivak://app/index.html");
    EXPECT_EQ(pageUntil(program, "String(window.channelReady === true)", "true"), "true");
}
