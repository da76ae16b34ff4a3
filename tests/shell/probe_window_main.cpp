// The window process of the probe program: it plays what a user does to the window (close it,
// minimize it) and runs scripts in its page, on control lines that the probe program forwards.
#include "probe_config.h"
#include "shell/window/main_window.h"
#include "shell/window/window_process.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineView>
#include <QWheelEvent>
#include <memory>
#include <utility>

using namespace mondrivak;

int main(int argc, char** argv) {
    static QStringList console;
    WindowHooks hooks;
    hooks.consoleMessage = [](const QString& message) { console.append(message); };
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
            // A script sent while the page loads may never answer: an empty answer then.
            auto answered = std::make_shared<bool>(false);
            window.page()->runJavaScript(rest, [answer, answered](const QVariant& result) {
                if (!std::exchange(*answered, true))
                    answer(QStringLiteral("js ") + result.toString());
            });
            QTimer::singleShot(2000, &window, [answer, answered] {
                if (!std::exchange(*answered, true))
                    answer(QStringLiteral("js "));
            });
        } else if (command == u"zoom") {
            // What a user does to zoom: Ctrl with the wheel, Ctrl with plus, minus and zero, sent
            // to the widget that takes the page's input; the answer is the zoom that results.
            QWidget* input = window.view()->focusProxy();
            if (!input) {
                answer(QStringLiteral("zoom no input"));
                return;
            }
            const QPointF at(input->width() / 2.0, input->height() / 2.0);
            for (int i = 0; i < 3; ++i) {
                QWheelEvent wheel(at, input->mapToGlobal(at), QPoint(), QPoint(0, 120),
                                  Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(input, &wheel);
            }
            for (const int key : {Qt::Key_Plus, Qt::Key_Equal, Qt::Key_Minus, Qt::Key_0}) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
                QCoreApplication::sendEvent(input, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
                QCoreApplication::sendEvent(input, &release);
            }
            QTimer::singleShot(1000, &window, [&window, answer] {
                answer(QStringLiteral("zoom %1").arg(window.page()->zoomFactor()));
            });
        } else if (command == u"console") {
            answer(QStringLiteral("console ") + console.join(u'|'));
        } else if (command == u"page") {
            answer(QStringLiteral("page ") + window.page()->url().toString());
        } else {
            answer(QStringLiteral("unknown ") + line);
        }
    };
    return runWindowProcess(argc, argv, hooks);
}
