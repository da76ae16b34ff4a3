// The program on desktops with and without a notification area: a panel with a tray (trayer) on
// the test's display, started and stopped while the program runs.
#include "program_fixture.h"

#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

const QString hintShown = QStringLiteral(
    R"(String(document.body.innerText.includes("Chiudendo la finestra l'app resta attiva )"
    R"(nell'area di notifica e continua a sincronizzare.")))");

} // namespace

TEST(ProgramDesktop, ClosingHidesWithANotificationAreaAndEndsWithZeroWithoutOne) {
    Sandbox sandbox;
    TrayHost tray;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    ASSERT_TRUE(program.waitForArea(true));
    program.ask("close");
    EXPECT_TRUE(program.state().startsWith("state visible=0 minimized=0 tray=1"));

    // The panel goes away while the program runs: the next close is an ordinary window's.
    tray.stop();
    ASSERT_TRUE(program.waitForArea(false));
    program.ask("menu open");
    EXPECT_TRUE(program.state().startsWith("state visible=1"));
    // Start-up is over once the snapshots come: the first round has begun, and the end waits
    // for it and its save.
    const QString snapshots = program.ask("invoke snapshots {}", "answer snapshots");
    EXPECT_TRUE(snapshots.startsWith("answer snapshots ok ")) << snapshots.toStdString();
    EXPECT_TRUE(snapshots.contains(R"("notificationArea":false)")) << snapshots.toStdString();
    program.ask("close");
    EXPECT_EQ(program.finish(), 0);
    EXPECT_TRUE(
        sandbox.dir.read("data/" MONDRIVAK_APP_IDENTIFIER "/state.json").contains("\"activity\""));
}

TEST(ProgramDesktop, AHiddenStartWithoutANotificationAreaShowsTheWindowMinimizedAfterTheWait) {
    Sandbox sandbox;
    sandbox.dir.write("data/" MONDRIVAK_APP_IDENTIFIER "/last-run-version", "0.2.1");
    QProcessEnvironment env = sandbox.environment();
    env.insert("MONDRIVAK_PROBE_NOTIFICATION_WAIT_MS", "1500");
    Program program(sandbox, {"--minimized"}, env);
    // Hidden as set up, when the wait has only begun: a later look could come after its end.
    EXPECT_EQ(program.waitFor("window "), "window visible=0");
    ASSERT_EQ(program.waitFor("ready"), "ready");
    QString state;
    waitUntil([&] {
        state = program.state();
        return state.startsWith("state visible=1");
    });
    EXPECT_TRUE(state.startsWith("state visible=1 minimized=1 tray=1")) << state.toStdString();
    // The window process's own window, minimized from its start.
    EXPECT_EQ(program.ask("shown", "shown "), "shown visible=1 minimized=1");
}

TEST(ProgramDesktop, TheTrayHintFollowsTheNotificationArea) {
    Sandbox sandbox;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    ASSERT_EQ(pageUntil(program, "String(document.querySelector('header') !== null)", "true"),
              "true");
    EXPECT_EQ(program.ask("js " + hintShown, "js "), "js false");

    TrayHost tray;
    EXPECT_EQ(pageUntil(program, hintShown, "true"), "true");
    tray.stop();
    EXPECT_EQ(pageUntil(program, hintShown, "false"), "false");
}
