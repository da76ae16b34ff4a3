/*
 * Keeps a child process that shows the window, and passes messages between it and the rest of the
 * program. Requests to show go through reveal, which starts a process if there is none; what the
 * child writes goes through the reader to receive, which feeds the bridge, the dialogs, the grace
 * timer and the signals. A child that ends passes through release, which clears all that belonged
 * to it, and onEnded then decides by m_visible and the count of quick deaths whether to start
 * another.
 */
#include "shell/window_host.h"

#include "foundation/completion.h"
#include "foundation/json.h"
#include "shell/texts.h"

#include <QTimer>
#include <cmath>
#include <csignal>
#include <utility>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#ifdef Q_OS_WIN
#include "platform/windows/foreground.h"
#endif

namespace mondrivak {

namespace {

// How long an ending window process may take before it is killed.
constexpr int endWaitMs = 3000;

// A dialog's id as the window process sends it back; what is no whole number from 1 to 2^53 is no
// dialog's, and 0 is none.
qint64 idOf(const Record& message) {
    const double id = message.get(u"id").toNumber();
    // Written as a negation so that NaN is turned away too, and checked before the cast, which is
    // undefined for a double outside the range of qint64. 7.0 gives 7; 2.5 differs from its floor
    // and gives 0.
    if (!(id >= 1 && id <= 0x1p53) || id != std::floor(id))
        return 0;
    return qint64(id);
}

// A coordinate of the window on the desktop, kept to a range that any screen lies within.
int coordinate(const Value& value) {
    // Bounded before the cast, since a double beyond the range of int has no defined conversion:
    // 5e9 becomes 1000000.
    return int(qBound(-1e6, value.toNumber(), 1e6));
}

// A failed start is asked about first: a process that never ran has no exit status or code of its
// own.
QString endReason(const QProcess& process) {
    if (process.error() == QProcess::FailedToStart)
        return shellTexts::windowNotStarted(process.errorString());
    if (process.exitStatus() == QProcess::CrashExit)
        return shellTexts::windowCrashed;
    return shellTexts::windowEnded(process.exitCode());
}

} // namespace

// The judge's callbacks read the caller from the members when they are called, so receive must set
// both members before it hands a call to the bridge.
WindowHost::WindowHost(WindowHostSettings settings, Clock& clock, const CommandTable& commands,
                       const AccessControlTable& access, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_clock(clock)
    , m_bridge(commands,
               makePageJudge(
                   access, [this] { return m_callerWindow; }, [this] { return m_callerUrl; })) {
    connect(&m_bridge, &Bridge::reply, this,
            [this](double number, bool ok, const QString& payload) {
                // The bridge answers by the host's own number; the page's id and load are looked
                // up here and put back into the reply.
                const auto call = m_calls.find(qint64(number));
                if (call == m_calls.end())
                    return;
                Record message;
                message.set(QStringLiteral("id"), call->id);
                message.set(QStringLiteral("load"), call->load);
                message.set(QStringLiteral("ok"), ok);
                message.set(QStringLiteral("payload"), payload);
                // Erased only after its fields have been copied, since the iterator points into
                // m_calls; from here on a second answer to the same number finds nothing.
                m_calls.erase(call);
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
    stopGrace();
    if (!m_process)
        return;
    // Otherwise the wait below could deliver the process's end to onEnded, which might start a new
    // process while the host is being destroyed.
    m_process->disconnect(this);
    // End of file on its channel ends the window process.
    m_process->closeWriteChannel();
    // Blocks for up to 3 seconds while the process ends by itself, then, once it is killed, for up
    // to 3 more to collect its exit.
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

void WindowHost::showAtStart(bool minimized) {
    // Set before reveal, because a failed start can be reported from within it. The flag falls
    // once the window reports itself visible or the failure has been emitted.
    m_starting = true;
    reveal(minimized ? windowChannel::showMinimized : windowChannel::show, minimized);
}

void WindowHost::reveal(const QString& kind, bool minimized) {
    // If stop has already closed the channel, the old process is still held here and may not get
    // the message below. As m_visible is now true, onEnded then starts a new process and sends the
    // request again.
    stopGrace();
    m_visible = true;
    m_minimized = minimized;
    if (!m_process) {
        // A request begins a count of its own: quick deaths before it, however long ago, do not
        // shorten its restarts.
        m_quickDeaths = 0;
        start();
    }
#ifdef Q_OS_WIN
    // The right to bring a window to the front came to the program (with the tray's click, its
    // menu or a later start), but the window is the window process's: the program hands it on.
    if (!minimized) {
        if (const std::optional<qint64> window = processId())
            platform::handForegroundTo(static_cast<unsigned long>(*window));
    }
#endif
    send(kind, {});
}

void WindowHost::start() {
    // Taken before the start, so that onEnded can measure the life even of a process that fails at
    // once.
    m_startedAt = m_clock.now();
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // The window process ends with the program even when the program is killed.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    QProcess* process = m_process;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        for (const Record& message : m_reader.read(process->readAllStandardOutput()))
            receive(message);
    });
    connect(process, &QProcess::finished, this, [this, process] { onEnded(endReason(*process)); });
    // QProcess does not emit finished for a process that never started, so that error is handled
    // here. A crash emits finished as well and is left to it, or its end would be handled twice.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onEnded(endReason(*process));
    });
    process->start(m_settings.program, {});
    // Empty until a window process has reported its coordinates; until then a new one is sent no
    // place.
    if (m_position) {
        Record place;
        place.set(QStringLiteral("x"), m_position->x());
        place.set(QStringLiteral("y"), m_position->y());
        send(windowChannel::place, std::move(place));
    }
}

void WindowHost::end() {
    // Cleared before release, which ends the open dialogs and may so run code that asks whether
    // the window shows. Release also disconnects the host, so the kill does not reach onEnded and
    // nothing is restarted.
    m_visible = false;
    m_minimized = false;
    // Killed, and its exit collected at once.
    delete release();
}

void WindowHost::stop() {
    if (!m_process || m_visible)
        return;
    // Closing the channel asks the process to end; m_process stays set until finished brings it to
    // onEnded. The timer belongs to the process, so it goes with it if the process is deleted
    // within the 3 seconds.
    m_process->closeWriteChannel();
    QProcess* ending = m_process;
    QTimer::singleShot(endWaitMs, ending, [ending] { ending->kill(); });
}

void WindowHost::stopGrace() {
    if (m_grace)
        std::exchange(m_grace, {})();
}

QProcess* WindowHost::release() {
    // Emptied first, so that code run by the ending dialogs finds no process to write to. The
    // process returned is the caller's to delete.
    QProcess* process = std::exchange(m_process, nullptr);
    stopGrace();
    if (!process)
        return nullptr;
    // Half a line from the old process must not be joined to the first bytes of the next.
    m_reader = {};
    m_calls.clear();
    process->disconnect(this);
    // Dialogs of the window process end with it.
    const auto dialogs = std::exchange(m_dialogs, {});
    // Walks a map already taken out of m_dialogs, so a handler may lead to changes there. No value
    // makes openDialog give its fallback.
    for (const auto& end : dialogs)
        end(std::nullopt);
    return process;
}

void WindowHost::onEnded(const QString& reason) {
    QProcess* ended = release();
    if (!ended)
        return;
    // Not deleted at once, since this runs inside a signal of that same process.
    ended->deleteLater();
    // A hidden window stays away until the next request.
    if (!m_visible)
        return;
    // A window that shows comes back as it was, unless its process keeps dying at once.
    m_quickDeaths = m_clock.now() - m_startedAt < quickDeathMs ? m_quickDeaths + 1 : 0;
    // With a limit of 3, the first three quick deaths in a row each bring a restart and the fourth
    // gives up. A process that lived 10 seconds or more sets the count back to 0.
    if (m_quickDeaths > maxQuickRestarts) {
        // The state is settled before the signal, so that a slot may ask for the window again.
        m_quickDeaths = 0;
        m_visible = false;
        m_minimized = false;
        emit failed(reason, std::exchange(m_starting, false));
        return;
    }
    start();
    send(m_minimized ? windowChannel::showMinimized : windowChannel::show, {});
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
    // Counts from 1, so the 0 that idOf gives for a bad id never matches a dialog.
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
        const qint64 number = ++m_nextCall;
        // Stored before the bridge is invoked: the reply handler drops an answer whose number it
        // cannot find, even one given during the call.
        m_calls.insert(number, {message.get(u"id").toNumber(), message.get(u"load")});
        m_bridge.invoke(double(number), message.get(u"name").toText(),
                        message.get(u"args").toText());
    } else if (kind == windowChannel::window) {
        m_visible = message.get(u"visible").toBool();
        m_minimized = message.get(u"minimized").toBool();
        const Value& x = message.get(u"x");
        const Value& y = message.get(u"y");
        if (x.isNumber() && y.isNumber())
            m_position = QPoint(coordinate(x), coordinate(y));
        if (m_visible) {
            m_starting = false;
            stopGrace();
        } else if (!m_grace) {
            // Only the first report of a hidden window starts the timer; later ones do not prolong
            // it.
            m_grace = m_clock.setTimer(
                [this] {
                    // The timer has fired, so its canceller is dropped uncalled; left in place, it
                    // would keep the next hiding from starting a timer.
                    m_grace = {};
                    stop();
                },
                m_settings.gracePeriodMs);
        }
    } else if (kind == windowChannel::dialogEnd) {
        const auto it = m_dialogs.find(idOf(message));
        if (it == m_dialogs.end())
            return;
        // Copied and erased before it is called, since ending a dialog may run code that changes
        // m_dialogs.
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
