// Starts of the program where no display can be opened: a first start must say why and end with
// the program's fatal status, and a later start must still hand over to the running instance.
#include "program_fixture.h"

#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

QProcessEnvironment withoutDisplay(const Sandbox& sandbox) {
    QProcessEnvironment env = sandbox.environment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

} // namespace

TEST(WithoutADisplay, AFirstStartEndsWith101AndTheShellsReport) {
    Sandbox sandbox;
    Program program(sandbox, {}, withoutDisplay(sandbox));
    EXPECT_EQ(program.finish(), 101);
    EXPECT_TRUE(program.errors().contains("error while running Mondrivak Companion: "))
        << program.errors().toStdString();
}

TEST(WithoutADisplay, ALaterStartHandsOverWithZero) {
    Sandbox sandbox;
    TrayHost tray;
    Program first(sandbox, {});
    ASSERT_EQ(first.waitFor("ready"), "ready");
    ASSERT_TRUE(first.waitForArea(true));
    first.ask("close");
    ASSERT_TRUE(first.state().startsWith("state visible=0"));

    Program second(sandbox, {"--minimized"}, withoutDisplay(sandbox));
    EXPECT_EQ(second.finish(), 0) << second.errors().toStdString();
    QString shown;
    waitUntil([&] {
        shown = first.state();
        return shown.startsWith("state visible=1");
    });
    EXPECT_TRUE(shown.startsWith("state visible=1")) << shown.toStdString();
}
