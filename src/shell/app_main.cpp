#include "shell/app_main.h"

#include "config/build_settings.h"
#include "shell/exit_status.h"
#include "shell/fatal.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/single_instance.h"
#include "shell/start_context.h"
#include "shell/texts.h"

#ifndef Q_OS_WIN
#include "platform/linux/end_signals.h"
#endif

#include <QApplication>
#include <QDir>
#include <QTimer>

namespace mondrivak {

namespace {

// An exception that escapes an event handler on the main thread ends the program with a report,
// not with the runtime's abort.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            endFatal(fatalReport(shellTexts::runFailed, std::current_exception()));
        }
    }
};

QStringList rawArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int app_main(int argc, char** argv, const RunHooks& hooks) {
    installFatalHandlers();
    const QStringList arguments = rawArguments(argc, argv);

    // A later start hands over before anything needs a display, so that it works without one.
    if (handOverToRunningInstance(compiledBuildSettings().applicationIdentifier, arguments,
                                  QDir::currentPath()))
        return exitNormal;

    // Without a display this ends the process through the fatal-message handler.
    Application application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    ShellConfig config = startConfig(hooks.adjustConfig);

    std::unique_ptr<Shell> shell;
    try {
        shell = std::make_unique<Shell>(std::move(config), arguments, QDir::currentPath());
        if (!shell->startServices())
            return exitNormal;
    } catch (...) {
        endFatal(fatalReport(shellTexts::runFailed, std::current_exception()));
    }
#ifndef Q_OS_WIN
    // The session's logout ends the program as "Esci" does.
    platform::watchEndSignals(shell.get(), [&shell] { shell->exitApp(exitNormal); });
#endif

    // The loop's first ready point: the setup step, then the controllers, as the page would
    // start them once the shell is set up.
    QTimer::singleShot(0, shell.get(), [&] {
        try {
            setup_app(*shell);
            shell->startControllers();
            if (hooks.afterSetup)
                hooks.afterSetup(*shell);
        } catch (...) {
            endFatal(fatalReport(shellTexts::runFailed, std::current_exception()));
        }
    });

    const int status = QApplication::exec();
    shell.reset();
    // The application's own teardown waits for every worker thread, and a file operation stuck
    // in the system (a hung network share) may never return: the process ends here instead.
    endNow(status);
}

} // namespace mondrivak
