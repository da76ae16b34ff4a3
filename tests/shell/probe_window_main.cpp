// The window process of the probe program: it plays what a user does to the window (close it,
// minimize it), reports how the window shows, and runs scripts in its page, on control lines that
// the probe program forwards.
#include "probe_config.h"
#include "shell/window/main_window.h"
#include "shell/window/window_process.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineView>
#include <QWheelEvent>
#include <map>
#include <utility>

using namespace mondrivak;

#ifdef __SANITIZE_ADDRESS__
// The web engine runs inside this process and fails two checks of the address sanitizer in its
// own code: when a renderer dies it deletes one of its objects through a pointer to a smaller
// type (a new-delete type mismatch), and at a normal end it leaves objects of its own and of the
// libraries it loads (udev, fontconfig) unfreed, on stacks that the leak checker cannot follow
// through them. Those two stay off here; the engine is not this program's code, and every other
// check holds.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0:detect_leaks=0";
}
#endif

namespace {

QStringList console;
// Answers a move once the window has moved.
std::function<void()> moved;

class MoveWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move && moved)
            std::exchange(moved, {})();
        return false;
    }
};

// Scripts asked for while the page loads wait for its end, and those that a dying renderer took
// with it run again on the new page: a script run on neither never answers.
struct Script {
    QString source;
    std::function<void(const QString&)> answer;
};
bool loading = true;
QList<Script> waiting;
std::map<int, Script> running;
int nextScript = 0;

void runScript(MainWindow& window, Script script) {
    if (loading) {
        waiting.append(std::move(script));
        return;
    }
    const int id = ++nextScript;
    running[id] = script;
    window.page()->runJavaScript(script.source, [id](const QVariant& result) {
        const auto it = running.find(id);
        if (it == running.end())
            return;
        const auto answer = it->second.answer;
        running.erase(it);
        answer(QStringLiteral("js ") + result.toString());
    });
}

} // namespace

int main(int argc, char** argv) {
    WindowHooks hooks;
    hooks.windowCreated = [](MainWindow& window) {
        window.installEventFilter(new MoveWatch(&window));
        window.page()->onConsoleMessage = [](const QString& message) { console.append(message); };
        QWebEnginePage* page = window.page();
        QObject::connect(page, &QWebEnginePage::loadStarted, [] { loading = true; });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, [] {
            loading = true;
            for (auto& [id, script] : std::exchange(running, {}))
                waiting.append(std::move(script));
        });
        QObject::connect(page, &QWebEnginePage::loadFinished, [&window] {
            loading = false;
            for (Script& script : std::exchange(waiting, {}))
                runScript(window, std::move(script));
        });
    };
    hooks.adjustConfig = test::adjustProbeConfig;
    hooks.probe = [](MainWindow& window, const QString& line,
                     std::function<void(const QString&)> answer) {
        const QString command = line.section(u' ', 0, 0);
        const QString rest = line.section(u' ', 1);
        if (command == u"close") {
            window.close();
            answer(QStringLiteral("done"));
        } else if (command == u"shown") {
            answer(QStringLiteral("shown visible=%1 minimized=%2")
                       .arg(window.isVisible() ? 1 : 0)
                       .arg(window.isMinimized() ? 1 : 0));
        } else if (command == u"minimize") {
            window.showMinimized();
            answer(QStringLiteral("done"));
        } else if (command == u"js") {
            runScript(window, {rest, answer});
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
        } else if (command == u"move") {
            // Answered once the window has taken the move in, after its own report of it.
            const QPoint to(rest.section(u' ', 0, 0).toInt(), rest.section(u' ', 1, 1).toInt());
            moved = [answer] {
                QTimer::singleShot(0, [answer] { answer(QStringLiteral("done")); });
            };
            window.move(to);
        } else if (command == u"pos") {
            answer(QStringLiteral("pos %1 %2").arg(window.pos().x()).arg(window.pos().y()));
        } else if (command == u"page") {
            answer(QStringLiteral("page ") + window.page()->url().toString());
        } else {
            answer(QStringLiteral("unknown ") + line);
        }
    };
    return runWindowProcess(argc, argv, hooks);
}
