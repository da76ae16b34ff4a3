// The real program, started as a user would start it, on a private X display with its own home
// and data folders.
#include "config/access_control.h"
#include "foundation/json.h"
#include "program_fixture.h"
#include "shell/native_commands.h"
#include "shell/texts.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

TEST(Program, ShowsItsWindowAndASecondStartHandsOverWithZero) {
    Sandbox sandbox;
    TrayHost tray;
    Program first(sandbox, {});
    ASSERT_EQ(first.waitFor("window"), "window visible=1");
    ASSERT_EQ(first.waitFor("ready"), "ready");
    EXPECT_TRUE(first.state().startsWith("state visible=1 minimized=0 tray=1"));
    waitUntil([&] { return mapState(sandbox) == "IsViewable"; });
    const QString window = mainWindowInfo(sandbox);
    EXPECT_EQ(windowField(window, "Map State"), "IsViewable");
    // The size that the page is drawn for.
    EXPECT_EQ(windowField(window, "Width") + 'x' + windowField(window, "Height"), "420x560");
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

    ASSERT_TRUE(first.waitForArea(true));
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
    TrayHost tray;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    ASSERT_TRUE(program.waitForArea(true));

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
    EXPECT_EQ(program.waitFor("event"), "event sync:manual");

    for (const char* ignored : {"menu Quit", "menu quit ", "menu qui"}) {
        program.ask(ignored);
        EXPECT_TRUE(program.state().startsWith("state visible=1")) << ignored;
    }
    const qint64 window = windowProcess(program);
    ASSERT_GT(window, 0);
    program.ask("menu quit");
    EXPECT_EQ(program.finish(), 0);
    // "Esci" ends the window's process too.
    waitUntil([&] { return !running(window); });
    EXPECT_FALSE(running(window));
}

TEST(Program, EsciEndsTheProgramWhileAWorkerIsStuck) {
    Sandbox sandbox;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    program.ask("stall");
    program.ask("menu quit");
    EXPECT_EQ(program.finish(), 0);
}

// A Wine prefix whose registry is a named pipe holds up neither the program nor the game of
// another prefix.
TEST(Program, APipeAsAPrefixsRegistryHoldsUpNothing) {
    Sandbox sandbox;
    sandbox.dir.fifo("wine/system.reg");
    const QString game = QStringLiteral("home/.wine/drive_c/Program Files (x86)/World of Warcraft");
    sandbox.dir.write(game + "/_retail_/.flavor.info", "#Flavor\nwow\n");
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");

    // The first round installs the addon into the other prefix's game.
    const QString toc = sandbox.dir(game + "/_retail_/Interface/AddOns/Mondrivak/Mondrivak.toc");
    waitUntil([&] { return QFileInfo(toc).isFile(); });
    EXPECT_TRUE(QFileInfo(toc).isFile());
    EXPECT_TRUE(program.state().startsWith("state visible=1"));
    program.ask("menu quit");
    EXPECT_EQ(program.finish(), 0);
}

// The session's logout (SIGTERM), or Ctrl+C in the terminal it was started from, ends the program
// as "Esci" does, its window process with it.
TEST(Program, TheSystemsEndRequestEndsItAsEsciDoes) {
    for (const int signal : {SIGTERM, SIGINT}) {
        Sandbox sandbox;
        Program program(sandbox, {});
        ASSERT_EQ(program.waitFor("ready"), "ready");
        const qint64 window = startedWindowProcess(program);
        ASSERT_GT(window, 0);
        ::kill(pid_t(program.pid()), signal);
        EXPECT_EQ(program.finish(), 0) << signal;
        waitUntil([&] { return !running(window); });
        EXPECT_FALSE(running(window)) << signal;
    }
}

namespace {

// A session bus of the test's own on which nothing keeps secrets: nothing runs on it, and it can
// start nothing.
class BusWithoutServices {
public:
    explicit BusWithoutServices(const Sandbox& sandbox) {
        sandbox.dir.write("bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + sandbox.dir.path().toUtf8() +
                                          R"(</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        m_process.start("dbus-daemon", {"--nofork", "--print-address",
                                        "--config-file=" + sandbox.dir("bus.conf")});
        if (m_process.waitForReadyRead(eventTimeoutMs))
            address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~BusWithoutServices() { stopProcess(m_process); }

    QString address;

private:
    QProcess m_process;
};

} // namespace

// Where the token cannot be read the start fails, saying why on the page; the program still ends
// with "Esci". Where nothing on the session bus keeps secrets, the text says what is missing; on
// a KDE desktop, whose wallet refuses to open (its prompt dismissed), it is the store's own.
TEST(Program, AKeychainThatCannotBeReadIsToldAsTheStoreTellsIt) {
    const struct {
        const char* what;
        bool wallet;
        QString failure;
    } cases[] = {
        {"nothing keeps secrets", false, shellTexts::credentialNoSecretService},
        {"the wallet refuses", true, "Couldn't access platform storage: Access to keychain denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox sandbox;
        const BusWithoutServices bus(sandbox);
        ASSERT_FALSE(bus.address.isEmpty());
        QProcessEnvironment env = sandbox.environment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
        QProcess wallet;
        if (c.wallet) {
            wallet.setProcessEnvironment(env);
            wallet.start(QStringLiteral(MONDRIVAK_REFUSING_WALLET), {});
            ASSERT_TRUE(wallet.waitForReadyRead(eventTimeoutMs));
            ASSERT_EQ(wallet.readLine().trimmed(), "ready");
            env.insert("XDG_CURRENT_DESKTOP", "KDE");
            env.insert("KDE_SESSION_VERSION", "5");
        }
        Program program(sandbox, {}, env);
        ASSERT_EQ(program.waitFor("ready"), "ready");

        EXPECT_EQ(program.ask("invoke keychain_get {}", "answer keychain_get"),
                  "answer keychain_get error " + toJson(c.failure));
        const QString shown =
            "Avvio non riuscito: " + c.failure + ". Chiudi l'app dall'area di notifica e riaprila.";
        EXPECT_EQ(pageUntil(program, "document.body.innerText.trim()", shown), shown);
        program.ask("menu quit");
        EXPECT_EQ(program.finish(), 0);
        stopProcess(wallet);
    }
}

TEST(Program, MinimizedStartStaysHiddenOnlyForAnUnchangedVersion) {
    Sandbox sandbox;
    TrayHost tray;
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

TEST(Program, ASetupFailureEndsWith101) {
    Sandbox sandbox;
    QProcessEnvironment env = sandbox.environment();
    env.insert("MONDRIVAK_PROBE_NO_ICON", "1");
    Program program(sandbox, {}, env);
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

// The page reaches the program's commands over the bridge: the native ones as well as those of
// the access-control table. Argument failures and unknown names come back in the bridge's own
// English words.
TEST(Program, ThePageReachesTheProgramsCommandsOverTheBridge) {
    Sandbox sandbox;
    Program program(sandbox, {}, testPageEnvironment(sandbox));
    ASSERT_TRUE(pageChannelOpen(program));

    program.ask("js bridge.invoke(1, 'app_version', '{}'); 'sent'", "js ");
    program.ask("js bridge.invoke(2, 'keychain_get', '{}'); 'sent'", "js ");
    program.ask("js bridge.invoke(3, 'wow_install_roots', '{}'); 'sent'", "js ");
    program.ask("js bridge.invoke(4, 'nothing_like_it', '{}'); 'sent'", "js ");
    program.ask("js bridge.invoke(5, 'pick_folder', '{\"title\": 5}'); 'sent'", "js ");
    program.ask("js bridge.invoke(6, 'keychain_set', '{}'); 'sent'", "js ");
    program.ask("js bridge.invoke(7, 'set_tray_tooltip', '{\"text\": \"\"}'); 'sent'", "js ");
    // The game roots begin with the default folder of the sandbox's own prefix. The replies come
    // as their commands end, the keychain's after its store has answered.
    const QString script = "JSON.stringify(replies.map(([id, ok, payload]) => id === 3 ? [id, ok, "
                           "JSON.parse(payload)[0]] : [id, ok, payload]).sort((a, b) => a[0] - "
                           "b[0]))";
    const QString expected =
        R"([[1,true,"\"0.2.1\""],)"
        R"([2,true,"null"],)"
        R"([3,true,")" +
        sandbox.dir("wine") +
        R"(/drive_c/Program Files (x86)/World of Warcraft"],)"
        R"([4,false,"\"Command nothing_like_it not found\""],)"
        R"([5,false,"\"invalid args `title` for command `pick_folder`: invalid type: integer `5`, expected a string\""],)"
        R"([6,false,"\"invalid args `token` for command `keychain_set`: command keychain_set missing required key token\""],)"
        R"([7,true,"null"]])";
    EXPECT_EQ(pageUntil(program, script, expected), expected);

    // The page cannot leave its own origin. A clicked link goes to the system's opener instead,
    // once the address set before it has been refused.
    program.ask("js location.href = 'https://example.invalid/set'; 'sent'", "js ");
    program.ask("js document.getElementById('away').click(); 'sent'", "js ");
    EXPECT_TRUE(program.said("opened https://example.invalid/"));
    EXPECT_EQ(program.ask("page", "page "), "page mondrivak://app/index.html");
    EXPECT_EQ(pageUntil(program, "String(window.channelReady === true)", "true"), "true");
}

TEST(Program, TheWindowRunsInAProcessOfItsOwnOnlyWhileItShows) {
    Sandbox sandbox;
    sandbox.dir.write("data/" MONDRIVAK_APP_IDENTIFIER "/last-run-version", "0.2.1");
    QProcessEnvironment env = sandbox.environment();
    env.insert("MONDRIVAK_PROBE_GRACE_MS", "1500");
    TrayHost tray;
    Program program(sandbox, {"--minimized"}, env);
    ASSERT_EQ(program.waitFor("ready"), "ready");
    ASSERT_TRUE(program.waitForArea(true));
    EXPECT_EQ(windowProcess(program), 0);
    EXPECT_TRUE(program.state().startsWith("state visible=0"));

    program.ask("menu open");
    const qint64 window = startedWindowProcess(program);
    ASSERT_GT(window, 0);
    // The page shows the program's live state: the status line of the first snapshot.
    EXPECT_FALSE(shownStatusLine(program).isEmpty());
    waitUntil([&] { return mapState(sandbox) == "IsViewable"; });
    EXPECT_EQ(mapState(sandbox), "IsViewable");

    // The web engine lives in the window's process only.
    EXPECT_FALSE(maps(program.pid()).contains("libQt6WebEngine"));
    EXPECT_TRUE(maps(window).contains("libQt6WebEngine"));

    // Closed, the window's process goes once the grace period has passed.
    program.ask("close");
    EXPECT_TRUE(program.state().startsWith("state visible=0"));
    waitUntil([&] { return windowProcess(program) == 0 && !running(window); });
    EXPECT_EQ(windowProcess(program), 0);
    EXPECT_FALSE(running(window));

    // A second start while hidden shows the window again, in a new process.
    Program second(sandbox, {});
    EXPECT_EQ(second.finish(), 0);
    waitUntil([&] { return windowProcess(program) > 0; });
    EXPECT_GT(windowProcess(program), 0);
    EXPECT_TRUE(program.state().startsWith("state visible=1"));
    EXPECT_FALSE(maps(program.pid()).contains("libQt6WebEngine"));
}

// A window process that dies while the window shows comes back each time, where the window was;
// one that dies while the window is hidden stays away until "Apri", which shows it there too.
TEST(Program, AKilledWindowProcessComesBackEachTimeWhereTheWindowWas) {
    Sandbox sandbox;
    TrayHost tray;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    ASSERT_TRUE(program.waitForArea(true));
    qint64 window = startedWindowProcess(program);
    ASSERT_GT(window, 0);
    ASSERT_EQ(pageUntil(program, "String(document.querySelector('.status-line') !== null)", "true"),
              "true");
    ASSERT_EQ(program.ask("move 210 140"), "done");

    for (int death = 1; death <= 2; ++death) {
        SCOPED_TRACE(death);
        ::kill(pid_t(window), SIGKILL);
        qint64 again = 0;
        waitUntil([&] {
            again = windowProcess(program);
            return again > 0 && again != window;
        });
        ASSERT_GT(again, 0);
        EXPECT_NE(again, window);
        window = again;
        EXPECT_TRUE(program.state().startsWith("state visible=1"));
        EXPECT_EQ(
            pageUntil(program, "String(document.querySelector('.status-line') !== null)", "true"),
            "true");
        EXPECT_EQ(program.ask("pos", "pos "), "pos 210 140");
    }

    // Hidden, it stays away until "Apri".
    program.ask("close");
    ::kill(pid_t(window), SIGKILL);
    waitUntil([&] { return windowProcess(program) == 0; });
    EXPECT_EQ(windowProcess(program), 0);
    EXPECT_TRUE(program.state().startsWith("state visible=0"));
    program.ask("menu open");
    waitUntil([&] { return windowProcess(program) > 0; });
    EXPECT_GT(windowProcess(program), 0);
    EXPECT_TRUE(program.state().startsWith("state visible=1"));
    EXPECT_EQ(program.ask("pos", "pos "), "pos 210 140");
}

TEST(Program, AKilledRendererReloadsThePage) {
    Sandbox sandbox;
    Program program(sandbox, {}, testPageEnvironment(sandbox));
    ASSERT_TRUE(pageChannelOpen(program));
    program.ask("js window.before = 1; 'set'", "js ");
    const qint64 window = windowProcess(program);

    qint64 renderer = 0;
    for (const auto& [pid, command] : descendants(window)) {
        if (command.contains("--type=renderer"))
            renderer = pid;
    }
    ASSERT_GT(renderer, 0);
    ::kill(pid_t(renderer), SIGKILL);
    // A new page: the mark is gone and the channel is open again.
    EXPECT_EQ(pageUntil(program,
                        "String(window.before === undefined && window.channelReady === true)",
                        "true"),
              "true");
    EXPECT_EQ(windowProcess(program), window);
}

TEST(Program, AKilledProgramLeavesNoWindowProcess) {
    Sandbox sandbox;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    const qint64 window = startedWindowProcess(program);
    ASSERT_GT(window, 0);
    const auto below = descendants(window);

    // It ends with the program, not after a grace period: nothing else would ever end it.
    program.kill();
    waitUntil([&] { return !running(window); });
    EXPECT_FALSE(running(window));
    // Nor any process of the web engine.
    waitUntil([&] {
        return std::none_of(below.begin(), below.end(),
                            [](const auto& process) { return running(process.first); });
    });
    for (const auto& [pid, command] : below)
        EXPECT_FALSE(running(pid)) << command.toStdString();
}

TEST(Program, TheFixedWindowDoesNotZoom) {
    Sandbox sandbox;
    Program program(sandbox, {}, testPageEnvironment(sandbox));
    ASSERT_TRUE(pageChannelOpen(program));
    EXPECT_EQ(program.ask("zoom", "zoom "), "zoom 1");
    EXPECT_EQ(pageUntil(program, "String(window.visualViewport.scale)", "1"), "1");
}

TEST(Program, ThePageRunsUnderItsShippedPolicyAndShowsLiveState) {
    Sandbox sandbox;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    // The embedded page itself, with the program's own policy, shows the controller's state.
    EXPECT_FALSE(shownStatusLine(program).isEmpty());
    EXPECT_EQ(program.ask("page", "page "), "page mondrivak://app/index.html");
    // Whatever the policy refuses of the page's own files is refused while they load.
    EXPECT_EQ(pageUntil(program,
                        "String(document.readyState === 'complete' && "
                        "document.fonts.status === 'loaded')",
                        "true"),
              "true");
    const QString console = program.ask("console", "console ");
    EXPECT_FALSE(console.contains("Content Security Policy")) << console.toStdString();
    EXPECT_FALSE(console.contains("Refused to")) << console.toStdString();

    // A request that the policy forbids is reported there.
    program.ask("js fetch('http://127.0.0.1:9/').catch(() => {}); 'sent'", "js ");
    QString after;
    waitUntil([&] {
        after = program.ask("console", "console ");
        return after.contains("Content Security Policy");
    });
    EXPECT_TRUE(after.contains("Content Security Policy")) << after.toStdString();
}

// The page keeps nothing between runs: its web engine writes no folder of its own, in the data
// home or in the program's folder.
// Here the system's package manager updates the program: the real page's settings show the
// version alone, with no check that could only ever say it is the latest.
TEST(Program, TheSettingsShowTheVersionWithoutACheck) {
    Sandbox sandbox;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    EXPECT_FALSE(shownStatusLine(program).isEmpty());
    program.ask("js document.querySelector('button[aria-label=\"Impostazioni\"]').click(); 'sent'",
                "js ");
    const QString versionPanel = "String((s => s !== null && s.querySelector('button') === null && "
                                 "s.textContent.endsWith('Mondrivak Companion 0.2.1'))("
                                 "document.querySelector('section[aria-label=\"Versione\"]')))";
    EXPECT_EQ(pageUntil(program, versionPanel, "true"), "true");
}

TEST(Program, TheWebEngineKeepsNoFolderOfItsOwn) {
    Sandbox sandbox;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    EXPECT_FALSE(shownStatusLine(program).isEmpty());
    program.ask("menu quit");
    ASSERT_EQ(program.finish(), 0);

    EXPECT_EQ(QDir(sandbox.dir("data")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{MONDRIVAK_APP_IDENTIFIER});
    QStringList written;
    QDirIterator files(sandbox.dir("data"), QDir::AllEntries | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        written.append(QDir(sandbox.dir.path()).relativeFilePath(files.next()));
    written.sort();
    EXPECT_EQ(written, (QStringList{"data/" MONDRIVAK_APP_IDENTIFIER,
                                    "data/" MONDRIVAK_APP_IDENTIFIER "/last-run-version",
                                    "data/" MONDRIVAK_APP_IDENTIFIER "/state.json"}));
}

// The page's client, the access-control table and the program's commands name the same commands:
// a command that one of them lacks is a call that fails for the player.
TEST(Program, ThePagesClientItsGrantsAndTheProgramsCommandsAgree) {
    QStringList called;
    const QRegularExpression call(R"re(client\.call\(\s*"([A-Za-z_]+)")re");
    QDirIterator sources(QStringLiteral(MONDRIVAK_PAGE_BRIDGE), {"*.ts"}, QDir::Files);
    while (sources.hasNext()) {
        QFile source(sources.next());
        if (source.fileName().endsWith(".test.ts") || !source.open(QIODevice::ReadOnly))
            continue;
        auto matches = call.globalMatch(QString::fromUtf8(source.readAll()));
        while (matches.hasNext())
            called.append(matches.next().captured(1));
    }
    called.removeDuplicates();
    called.sort();
    ASSERT_FALSE(called.isEmpty());

    EXPECT_EQ(AccessControlTable::forMainWindow().operations(), called);

    Sandbox sandbox;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    QStringList registered =
        program.ask("commands", "commands ").section(u' ', 1).split(u' ', Qt::SkipEmptyParts);
    for (const QString& native : nativeCommandNames)
        EXPECT_TRUE(registered.removeOne(native)) << native.toStdString();
    EXPECT_EQ(registered, called);
}

// The dialogs open in the window's process, over the window; one whose window process dies is
// answered as cancelled.
TEST(Program, DialogsOpenInTheWindowsProcess) {
    Sandbox sandbox;
    Program program(sandbox, {});
    ASSERT_EQ(program.waitFor("ready"), "ready");
    const qint64 window = startedWindowProcess(program);
    ASSERT_GT(window, 0);

    program.send(R"(invoke ask_confirmation {"title": "Rimuovere?", "message": "Davvero", )"
                 R"("okLabel": "Rimuovi", "cancelLabel": "Annulla"})");
    auto dialogShown = [&] {
        QProcess xwininfo;
        xwininfo.setProcessEnvironment(sandbox.environment());
        xwininfo.start("xwininfo", {"-root", "-tree"});
        xwininfo.waitForFinished(10000);
        return QString::fromUtf8(xwininfo.readAllStandardOutput())
            .contains(R"("Rimuovere?": ("mondrivak-companion-probe-window")");
    };
    waitUntil(dialogShown);
    EXPECT_TRUE(dialogShown());

    ::kill(pid_t(window), SIGKILL);
    EXPECT_EQ(program.waitFor("answer ask_confirmation"), "answer ask_confirmation ok false");
}
