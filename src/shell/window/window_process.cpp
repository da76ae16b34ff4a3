#include "shell/window/window_process.h"

#include "config/page_origin.h"
#include "foundation/json.h"
#include "shell/fatal.h"
#include "shell/start_context.h"
#include "shell/texts.h"
#include "shell/window/dialogs.h"
#include "shell/window/main_window.h"
#include "shell/window/page_bridge.h"
#include "shell/window/page_scheme.h"
#include "shell/window_channel.h"
#include "shell/window_channel_end.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <tuple>

namespace mondrivak {

namespace {

QWebEngineScript webChannelScript() {
    QFile source(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    source.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(QString::fromUtf8(source.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// A window shows where the last one was, unless no screen is there now.
void place(MainWindow& window, const Record& message) {
    const QPoint at(int(message.get(u"x").toNumber()), int(message.get(u"y").toNumber()));
    if (QGuiApplication::screenAt(at))
        window.move(at);
}

void bringForward(MainWindow& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

int runWindowProcess(int argc, char** argv, const WindowHooks& hooks) {
    installFatalHandlers();
    windowChannel::ProcessEnd out;

    // A pinch on a touch screen or pad would scale the fixed window's page.
    QByteArray engineFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags.append(" --disable-pinch").trimmed());
    registerPageScheme();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    ShellConfig config = startConfig(hooks.adjustConfig);

    // The page keeps nothing between runs, so its web engine keeps everything in memory and
    // writes no folder of its own.
    auto* profile = new QWebEngineProfile;
    profile->installUrlSchemeHandler(pageScheme().toLatin1(),
                                     new PageSchemeHandler(config.pageFile, profile));

    auto window = std::make_unique<MainWindow>(config, profile, [&out](const QUrl& url) {
        Record message;
        message.set(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
        out.send(windowChannel::open, std::move(message));
    });
    MainWindow* w = window.get();

    // Each load of the page is a new page: the replies to an earlier one's calls are dropped.
    int load = 0;
    QObject::connect(w->page(), &QWebEnginePage::loadStarted, w, [&load] { ++load; });
    auto* bridge = new PageBridge(
        [&out, w, &load](double id, const QString& name, const QString& argsJson) {
            Record message;
            message.set(QStringLiteral("id"), id);
            message.set(QStringLiteral("load"), load);
            message.set(QStringLiteral("name"), name);
            message.set(QStringLiteral("args"), argsJson);
            message.set(QStringLiteral("window"), w->label());
            message.set(QStringLiteral("url"), w->page()->url().toString(QUrl::FullyEncoded));
            out.send(windowChannel::call, std::move(message));
        },
        w);
    auto* channel = new QWebChannel(w);
    channel->registerObject(QStringLiteral("bridge"), bridge);
    w->page()->setWebChannel(channel);
    w->page()->scripts().insert(webChannelScript());
    // A renderer that died takes the page with it: load it again.
    QObject::connect(w->page(), &QWebEnginePage::renderProcessTerminated, w, [w] {
        QTimer::singleShot(0, w->page(), [w] { w->page()->triggerAction(QWebEnginePage::Reload); });
    });

    std::tuple<bool, bool, QPoint> reported{false, false, w->pos()};
    w->onStateChange = [&out, w, &reported] {
        const std::tuple<bool, bool, QPoint> now{w->isVisible(), w->isMinimized(), w->pos()};
        if (now == reported)
            return;
        reported = now;
        Record message;
        message.set(QStringLiteral("visible"), std::get<0>(now));
        message.set(QStringLiteral("minimized"), std::get<1>(now));
        message.set(QStringLiteral("x"), std::get<2>(now).x());
        message.set(QStringLiteral("y"), std::get<2>(now).y());
        out.send(windowChannel::window, std::move(message));
    };

    auto answerProbe = [&out](const QString& text) {
        Record message;
        message.set(QStringLiteral("text"), text);
        out.send(windowChannel::probe, std::move(message));
    };
    const auto onMessage = [&, w, bridge](const Record& message) {
        const QString& kind = message.get(u"kind").toText();
        if (kind == windowChannel::reply) {
            if (message.get(u"load").toNumber() == load)
                emit bridge->reply(message.get(u"id").toNumber(), message.get(u"ok").toBool(),
                                   message.get(u"payload").toText());
        } else if (kind == windowChannel::place) {
            place(*w, message);
        } else if (kind == windowChannel::event) {
            emit bridge->event(message.get(u"name").toText(), message.get(u"payload").toText());
        } else if (kind == windowChannel::show) {
            bringForward(*w);
        } else if (kind == windowChannel::showMinimized) {
            w->showMinimized();
        } else if (kind == windowChannel::dialog) {
            runDialog(out, w, message);
        } else if (kind == windowChannel::probe && hooks.probe) {
            hooks.probe(*w, message.get(u"text").toText(), answerProbe);
        }
    };
    // End of file: the program has ended this process, or has died.
    out.start(onMessage, [] { QCoreApplication::exit(0); });

    // Whether a hidden window is to end the program is the program's to decide.
    w->onClosed = [&out] { out.send(windowChannel::close, {}); };

    if (hooks.windowCreated)
        hooks.windowCreated(*w);
    w->page()->load(pageUrl(config.pagePath));

    const int status = QApplication::exec();
    // The page goes before the profile it was made with.
    window.reset();
    delete profile;
    return status;
}

} // namespace mondrivak
