#include "shell/window_host.h"

#include "foundation/completion.h"
#include "foundation/json.h"

#include <csignal>
#include <utility>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace mondrivak {

namespace {

// How long an ending window process may take before it is killed.
constexpr int endWaitMs = 3000;

qint64 idOf(const Record& message) {
    return qint64(message.get(u"id").toNumber());
}

} // namespace

WindowHost::WindowHost(WindowHostSettings settings, const CommandTable& commands,
                       const AccessControlTable& access, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_bridge(commands,
               makePageJudge(
                   access, [this] { return m_callerWindow; }, [this] { return m_callerUrl; })) {
    m_grace.setSingleShot(true);
    m_grace.setInterval(m_settings.gracePeriodMs);
    connect(&m_grace, &QTimer::timeout, this, &WindowHost::stop);
    connect(&m_bridge, &Bridge::reply, this, [this](double id, bool ok, const QString& payload) {
        Record message;
        message.set(QStringLiteral("id"), id);
        message.set(QStringLiteral("ok"), ok);
        message.set(QStringLiteral("payload"), payload);
        send(windowChannel::reply, std::move(message));
    });
    connect(&m_bridge, &Bridge::event, this, [this](const QString& name, const QString& payload) {
        Record message;
        message.set(QStringLiteral("name"), name);
        message.set(QStringLiteral("payload"), payload);
        send(windowChannel::event, std::move(message));
    });
}

WindowHost::~WindowHost() {
    if (!m_process)
        return;
    m_process->disconnect(this);
    // End of file on its channel ends the window process.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(endWaitMs))
        m_process->kill();
    m_process->waitForFinished(endWaitMs);
}

std::optional<qint64> WindowHost::processId() const {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return std::nullopt;
    return m_process->processId();
}

void WindowHost::show() {
    reveal(windowChannel::show, false);
}

void WindowHost::showMinimized() {
    reveal(windowChannel::showMinimized, true);
}

void WindowHost::reveal(const QString& kind, bool minimized) {
    m_grace.stop();
    m_visible = true;
    m_minimized = minimized;
    m_mayRestart = true;
    if (!m_process)
        start();
    send(kind, {});
}

void WindowHost::start() {
    m_reported = false;
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // The window process ends with the program even when the program is killed.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        for (const Record& message : m_reader.read(m_process->readAllStandardOutput()))
            receive(message);
    });
    connect(m_process, &QProcess::finished, this, &WindowHost::onFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onFinished();
    });
    m_process->start(m_settings.program, {});
}

void WindowHost::stop() {
    if (!m_process || m_visible)
        return;
    m_process->closeWriteChannel();
    QProcess* ending = m_process;
    QTimer::singleShot(endWaitMs, ending, [ending] { ending->kill(); });
}

void WindowHost::onFinished() {
    QProcess* ended = m_process;
    if (!ended)
        return;
    m_process = nullptr;
    m_reader = {};
    ended->disconnect(this);
    ended->deleteLater();
    // Dialogs of the window process end with it.
    const auto dialogs = std::exchange(m_dialogs, {});
    for (const auto& end : dialogs)
        end(std::nullopt);
    // A window that showed comes back once when its process has died; one that died on its way
    // up stays away until the next request.
    if (m_visible && m_reported && std::exchange(m_mayRestart, false)) {
        start();
        send(windowChannel::show, {});
    } else {
        m_visible = false;
    }
}

void WindowHost::send(const QString& kind, Record message) {
    if (m_process)
        m_process->write(windowChannel::encode(kind, std::move(message)));
}

void WindowHost::push(const QString& name, const Value& payload) {
    if (m_process)
        m_bridge.push(name, payload);
}

QCoro::Task<Value> WindowHost::openDialog(QString name, Record args, Value fallback) {
    if (!m_process)
        co_return fallback;
    const qint64 id = ++m_nextDialog;
    Completion<Value> done;
    m_dialogs.insert(id, [done, fallback](const std::optional<Value>& value) mutable {
        done.complete(value.value_or(fallback));
    });
    Record message;
    message.set(QStringLiteral("id"), id);
    message.set(QStringLiteral("name"), name);
    message.set(QStringLiteral("args"), std::move(args));
    send(windowChannel::dialog, std::move(message));
    const Value value = co_await done;
    co_return value;
}

bool WindowHost::sendProbe(const QString& text) {
    if (!m_process)
        return false;
    Record message;
    message.set(QStringLiteral("text"), text);
    send(windowChannel::probe, std::move(message));
    return true;
}

void WindowHost::receive(const Record& message) {
    const QString& kind = message.get(u"kind").toText();
    if (kind == windowChannel::call) {
        m_callerWindow = message.get(u"window").toText();
        m_callerUrl = QUrl(message.get(u"url").toText());
        m_bridge.invoke(message.get(u"id").toNumber(), message.get(u"name").toText(),
                        message.get(u"args").toText());
    } else if (kind == windowChannel::window) {
        m_reported = true;
        m_visible = message.get(u"visible").toBool();
        m_minimized = message.get(u"minimized").toBool();
        if (m_visible)
            m_grace.stop();
        else if (!m_grace.isActive())
            m_grace.start();
    } else if (kind == windowChannel::dialogEnd) {
        const auto it = m_dialogs.find(idOf(message));
        if (it == m_dialogs.end())
            return;
        const auto end = it.value();
        m_dialogs.erase(it);
        end(message.get(u"value"));
    } else if (kind == windowChannel::open) {
        if (m_settings.openExternal)
            m_settings.openExternal(QUrl(message.get(u"url").toText()));
    } else if (kind == windowChannel::close) {
        emit closeRequested();
    } else if (kind == windowChannel::probe) {
        emit probeAnswer(message.get(u"text").toText());
    }
}

} // namespace mondrivak
