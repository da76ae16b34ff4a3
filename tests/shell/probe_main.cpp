// The program with a control line on its standard input, for process-level tests: it reports
// what a user would see and plays what a user would do (close the window, click the tray icon,
// choose a menu item), through the same handlers as the real events.
#include "config/app_context.h"
#include "config/build_settings.h"
#include "config/embedded_assets.h"
#include "foundation/json.h"
#include "shell/bridge.h"
#include "shell/commands.h"
#include "shell/handlers.h"
#include "shell/main_window.h"
#include "shell/run.h"
#include "shell/shell.h"
#include "shell/shell_config.h"

#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QWebEngineView>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using namespace mondrivak;

namespace {

void say(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString state(Shell& shell) {
    MainWindow* window = shell.findWindow(QStringLiteral("main"));
    QSystemTrayIcon* tray = shell.findTrayIcon(trayIconId);
    return QStringLiteral("state visible=%1 minimized=%2 tray=%3 tooltip=%4")
        .arg(window && window->isVisible() ? 1 : 0)
        .arg(window && window->isMinimized() ? 1 : 0)
        .arg(tray ? 1 : 0)
        .arg(tray ? toJson(tray->toolTip()) : QStringLiteral("null"));
}

QSystemTrayIcon::ActivationReason clickReason(const QString& kind) {
    if (kind == u"left")
        return QSystemTrayIcon::Trigger;
    if (kind == u"right")
        return QSystemTrayIcon::Context;
    if (kind == u"middle")
        return QSystemTrayIcon::MiddleClick;
    if (kind == u"double")
        return QSystemTrayIcon::DoubleClick;
    return QSystemTrayIcon::Unknown;
}

void handle(Shell& shell, const QString& line) {
    const QString command = line.section(u' ', 0, 0);
    const QString rest = line.section(u' ', 1);
    MainWindow* window = shell.findWindow(QStringLiteral("main"));
    if (command == u"state") {
        say(state(shell));
    } else if (command == u"close" && window) {
        window->close();
        say(QStringLiteral("done"));
    } else if (command == u"minimize" && window) {
        window->showMinimized();
        say(QStringLiteral("done"));
    } else if (command == u"menu") {
        say(QStringLiteral("done"));
        handle_tray_menu_event(shell, rest);
    } else if (command == u"click") {
        handle_tray_icon_event(shell, clickReason(rest));
        say(QStringLiteral("done"));
    } else if (command == u"listen") {
        shell.events().listen(rest, [rest](const Value&) { say(QStringLiteral("event ") + rest); });
        say(QStringLiteral("done"));
    } else if (command == u"invoke") {
        const QString name = rest.section(u' ', 0, 0);
        const Value args = parseJson(rest.section(u' ', 1).toUtf8());
        CommandCall call{name, args.toRecord(), [name](bool ok, const Value& payload) {
                             say(QStringLiteral("answer %1 %2 %3")
                                     .arg(name, ok ? u"ok" : u"error", toJson(payload)));
                         }};
        if (!dispatch_command(shell.commands(), std::move(call)))
            say(QStringLiteral("answer %1 unhandled").arg(name));
    } else if (command == u"stall") {
        // A worker thread stuck in the system, as a read from a hung network share would be.
        auto stuck = QtConcurrent::run([] {
            for (;;)
                ::pause();
        });
        say(QStringLiteral("done"));
    } else if (command == u"throw") {
        throw std::runtime_error("thrown on purpose");
    } else if (command == u"js" && window) {
        window->page()->runJavaScript(
            rest, [](const QVariant& result) { say(QStringLiteral("js ") + result.toString()); });
    } else if (command == u"page" && window) {
        say(QStringLiteral("page ") + window->page()->url().toString());
    } else {
        say(QStringLiteral("unknown ") + line);
    }
}

void listenOnStandardInput(Shell& shell) {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &shell);
    auto* buffer = new QByteArray;
    QObject::connect(notifier, &QSocketNotifier::activated, &shell, [&shell, notifier, buffer] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            notifier->setEnabled(false);
            return;
        }
        buffer->append(chunk, got);
        qsizetype end;
        while ((end = buffer->indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer->left(end));
            buffer->remove(0, end + 1);
            handle(shell, line);
        }
    });
}

// A page that opens the web channel and keeps every reply, for the tests to read back.
const char* const testPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head><body>
<a id="away" href="https://example.invalid/">away</a>
<script>
window.replies = [];
window.events = [];
new QWebChannel(qt.webChannelTransport, function (channel) {
  window.bridge = channel.objects.bridge;
  bridge.reply.connect(function (id, ok, payload) { replies.push([id, ok, payload]); });
  bridge.event.connect(function (name, payload) { events.push([name, payload]); });
  window.channelReady = true;
});
</script></body></html>)";

} // namespace

int main(int argc, char** argv) {
    RunHooks hooks;
    hooks.adjustConfig = [](ShellConfig& config) {
        // A development portal on a port of the test's own.
        const QString portal = qEnvironmentVariable("MONDRIVAK_PROBE_PORTAL");
        if (!portal.isEmpty()) {
            BuildSettings settings = compiledBuildSettings();
            settings.portalBaseUrl = portal;
            config = shellConfigFrom(std::make_shared<const AppContext>(
                build_app_context(compiledPageTable(), settings)));
            config.portalBaseUrl = portal;
        }
        if (qEnvironmentVariableIsSet("MONDRIVAK_PROBE_NO_ICON"))
            config.icon = QImage();
        if (qEnvironmentVariableIsSet("MONDRIVAK_PROBE_TEST_PAGE")) {
            config.pageFile = [](const QString& path) -> std::optional<PageFile> {
                if (path != u"/index.html")
                    return std::nullopt;
                return PageFile{"text/html", testPage};
            };
        }
    };
    hooks.beforeSetup = [](Shell& shell) {
        MainWindow* window = shell.findWindow(QStringLiteral("main"));
        say(QStringLiteral("window visible=%1").arg(window && window->isVisible() ? 1 : 0));
    };
    hooks.afterSetup = [](Shell& shell) {
        listenOnStandardInput(shell);
        say(QStringLiteral("ready"));
    };
    return run(argc, argv, hooks);
}
