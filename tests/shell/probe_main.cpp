// The program with a control line on its standard input, for process-level tests: it reports
// what a user would see and plays what a user would do (close the window, click the tray icon,
// choose a menu item), through the same handlers as the real events. Lines for the window go to
// the window's process, whose answers come back here.
#include "foundation/json.h"
#include "probe_config.h"
#include "shell/app_main.h"
#include "shell/commands.h"
#include "shell/handlers.h"
#include "shell/shell.h"
#include "shell/window_host.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThreadPool>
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

// Addresses that the program hands to the system's opener are reported instead of opened.
class Opener : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { say(QStringLiteral("opened ") + url.toString()); }
};

QString state(Shell& shell) {
    QSystemTrayIcon* tray = shell.findTrayIcon(trayIconId);
    return QStringLiteral("state visible=%1 minimized=%2 tray=%3 tooltip=%4 area=%5")
        .arg(shell.window().isVisible() ? 1 : 0)
        .arg(shell.window().isMinimized() ? 1 : 0)
        .arg(tray ? 1 : 0)
        .arg(tray ? toJson(tray->toolTip()) : QStringLiteral("null"))
        .arg(shell.notificationArea().isAvailable() ? 1 : 0);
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
    if (command == u"state") {
        say(state(shell));
    } else if (command == u"commands") {
        say(QStringLiteral("commands ") + shell.commands().names().join(u' '));
    } else if (command == u"child") {
        const auto pid = shell.window().processId();
        say(QStringLiteral("child %1").arg(pid ? QString::number(*pid) : QStringLiteral("none")));
    } else if (command == u"boxes") {
        // The messages that the program shows in boxes of its own.
        QStringList shown;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible())
                shown.append(box->windowTitle() + u'|' + box->text() + u'|' +
                             box->informativeText());
        }
        say(QStringLiteral("boxes ") + shown.join(u';'));
    } else if (command == u"close" || command == u"minimize" || command == u"shown" ||
               command == u"js" || command == u"page" || command == u"zoom" ||
               command == u"console" || command == u"move" || command == u"pos") {
        if (!shell.window().sendProbe(line))
            say(QStringLiteral("no window"));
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
        QThreadPool::globalInstance()->start([] {
            for (;;)
                ::pause();
        });
        say(QStringLiteral("done"));
    } else if (command == u"throw") {
        throw std::runtime_error("thrown on purpose");
    } else {
        say(QStringLiteral("unknown ") + line);
    }
}

void listenOnStandardInput(Shell& shell) {
    QObject::connect(&shell.window(), &WindowHost::probeAnswer, &shell, say);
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

} // namespace

int main(int argc, char** argv) {
    RunHooks hooks;
    hooks.adjustConfig = [](ShellConfig& config) {
        test::adjustProbeConfig(config);
        config.windowProgram = QStringLiteral(MONDRIVAK_PROBE_WINDOW);
        // Another window program, for the tests of one that fails.
        const QString windowProgram = qEnvironmentVariable("MONDRIVAK_PROBE_WINDOW_PROGRAM");
        if (!windowProgram.isEmpty())
            config.windowProgram = windowProgram;
        // A short grace period for the tests that wait for the window's process to end.
        const int graceMs = qEnvironmentVariableIntValue("MONDRIVAK_PROBE_GRACE_MS");
        if (graceMs > 0)
            config.windowGraceMs = graceMs;
        // A short wait for a notification area, so that a test need not sit through the real one.
        const int waitMs = qEnvironmentVariableIntValue("MONDRIVAK_PROBE_NOTIFICATION_WAIT_MS");
        if (waitMs > 0)
            config.notificationWaitMs = waitMs;
    };
    hooks.afterSetup = [](Shell& shell) {
        // Kept for the life of the process, as the system's handler is.
        auto* opener = new Opener;
        for (const char* scheme : {"http", "https", "mailto", "tel"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), opener, "open");
        listenOnStandardInput(shell);
        say(QStringLiteral("window visible=%1").arg(shell.window().isVisible() ? 1 : 0));
        say(QStringLiteral("ready"));
    };
    return app_main(argc, argv, hooks);
}

#include "probe_main.moc"
