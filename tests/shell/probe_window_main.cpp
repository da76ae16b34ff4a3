// The window process of the probe program: it plays what a user does to the window (close it,
// minimize it) and runs scripts in its page, on control lines that the probe program forwards.
#include "probe_config.h"
#include "shell/window/main_window.h"
#include "shell/window/window_process.h"

#include <QWebEngineView>

using namespace mondrivak;

int main(int argc, char** argv) {
    WindowHooks hooks;
    hooks.adjustConfig = test::adjustProbeConfig;
    hooks.probe = [](MainWindow& window, const QString& line,
                     std::function<void(const QString&)> answer) {
        const QString command = line.section(u' ', 0, 0);
        const QString rest = line.section(u' ', 1);
        if (command == u"close") {
            window.close();
            answer(QStringLiteral("done"));
        } else if (command == u"minimize") {
            window.showMinimized();
            answer(QStringLiteral("done"));
        } else if (command == u"js") {
            window.page()->runJavaScript(rest, [answer](const QVariant& result) {
                answer(QStringLiteral("js ") + result.toString());
            });
        } else if (command == u"page") {
            answer(QStringLiteral("page ") + window.page()->url().toString());
        } else {
            answer(QStringLiteral("unknown ") + line);
        }
    };
    return runWindowProcess(argc, argv, hooks);
}
