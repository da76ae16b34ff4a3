/*
 * Takes the program from its raw arguments to its exit status. It builds the configuration, makes
 * the shell and the page logic, and adds their commands before the event loop runs; the first turn
 * of the loop creates the window, sets up the shell and starts the logic. A failure on this path
 * ends in endFatal with a report, while a start that finds the program already running returns
 * early with the normal status.
 */
#include "shell/run.h"

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "shell/context_thread.h"
#include "shell/exit_status.h"
#include "shell/fatal.h"
#include "shell/handlers.h"
#include "shell/native_commands.h"
#include "shell/page_commands.h"
#include "shell/page_logic.h"
#include "shell/page_scheme.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/texts.h"

#include <QApplication>
#include <QDir>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>

namespace mondrivak {

namespace {

// An exception that escapes an event handler on the main thread ends the program with a report,
// not with the runtime's abort.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    // Catches here because Qt's event loop does not support exceptions passing through it. The
    // catch branch returns no value and relies on endFatal not coming back.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            endFatal(fatalReport(shellTexts::runFailed, std::current_exception()));
        }
    }
};

// Must run before the application object is made, which removes the options it knows from argv.
QStringList rawArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Builds the context on a thread of its own with a stack of chosen size and waits for it. A thread
// that cannot start and a build that fails end the program with different texts.
AppContext buildContextOnItsThread() {
    try {
        auto [context, error] =
            runOnThreadFor<AppContext>(QStringLiteral("app-context"), CONTEXT_STACK_SIZE,
                                       [] { return build_app_context(compiledPageTable()); });
        if (error || !context) {
            // The thread's own report first, then the program's line.
            const QByteArray report =
                fatalReport(QStringLiteral("application context"), error).toUtf8() + '\n';
            std::fwrite(report.constData(), 1, std::size_t(report.size()), stderr);
            endFatal(shellTexts::contextFailed);
        }
        return std::move(*context);
    } catch (const ThreadStartError& e) {
        endFatal(shellTexts::threadFailed + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

int run(int argc, char** argv, const RunHooks& hooks) {
    installFatalHandlers();
    const QStringList arguments = rawArguments(argc, argv);

    registerPageScheme();
    Application application(argc, argv);
    // The program lives on in the notification area, so closing the last window must not end the
    // loop.
    QApplication::setQuitOnLastWindowClosed(false);

    ShellConfig config =
        shellConfigFrom(std::make_shared<const AppContext>(buildContextOnItsThread()));
    // The hook runs before the configuration is used, so its changes reach the application's name
    // and version as well as the shell.
    if (hooks.adjustConfig)
        hooks.adjustConfig(config);
    QApplication::setApplicationName(config.productName);
    QApplication::setApplicationVersion(config.version);

    std::unique_ptr<Shell> shell;
    // Declared after the shell so that it goes first.
    std::unique_ptr<PageLogic> logic;
    try {
        shell = std::make_unique<Shell>(std::move(config), arguments, QDir::currentPath());
        // False means that another instance holds the claim. Nothing is set up and the loop never
        // starts.
        if (!shell->startServices())
            return EXIT_NORMAL;
        Shell* s = shell.get();
        addNativeCommands(shell->commands(),
                          {shell->fileScope(), shell->credential(), [s](const QString& text) {
                               if (QSystemTrayIcon* icon = s->findTrayIcon(trayIconId))
                                   icon->setToolTip(text);
                           }});
        addShellPageCommands(*shell);
        logic = std::make_unique<PageLogic>(*shell);
        logic->addCommands();
    } catch (...) {
        endFatal(fatalReport(shellTexts::runFailed, std::current_exception()));
    }

    // The loop's first ready point: the window, then the setup step.
    QTimer::singleShot(0, shell.get(), [&] {
        try {
            // The window has to exist before the set-up step, which may show it.
            shell->createWindows();
            if (hooks.beforeSetup)
                hooks.beforeSetup(*shell);
            // Registers the updater, without which the logic's start-up could not make its update
            // controller.
            setup_app(*shell);
            // The window's logic starts as the page would: once the shell is set up.
            logic->start();
            if (hooks.afterSetup)
                hooks.afterSetup(*shell);
        } catch (...) {
            endFatal(fatalReport(shellTexts::runFailed, std::current_exception()));
        }
    });

    const int status = QApplication::exec();
    // The logic refers to the shell and its services, so it has to go first.
    logic.reset();
    shell.reset();
    return status;
}

int app_main(int argc, char** argv) {
    return run(argc, argv);
}

} // namespace mondrivak
