#pragma once

#include "foundation/clock.h"
#include "foundation/value.h"
#include "shell/bridge.h"
#include "shell/shell_config.h"
#include "shell/window_channel.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QProcess>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// What the window process is started from and how the program answers it.
struct WindowHostSettings {
    // The window process's executable.
    QString program;
    int gracePeriodMs;
    // Hands an address that the user opened in the page to the system, after judging it.
    std::function<void(const QUrl&)> openExternal;
};

// The window `main` as the program sees it: a child process that shows the page, started when
// the window must show and ended once it has stayed hidden for the grace period. Its channel is
// the child's standard input and output; every call of the page that comes over it is judged
// and answered here, by the bridge, and the answer goes back only to the page that made the
// call. The child dies with the program; a child that dies while the window shows is started
// again, where the window was.
class WindowHost : public QObject {
    Q_OBJECT
public:
    // A window process that ends sooner than this after its start died at once.
    static constexpr qint64 quickDeathMs = 10000;
    // How many times in a row a window process that died at once is started again before the
    // host gives up until the next request.
    static constexpr int maxQuickRestarts = 3;

    WindowHost(WindowHostSettings settings, Clock& clock, const CommandTable& commands,
               const AccessControlTable& access, QObject* parent = nullptr);
    ~WindowHost() override;

    // Brings the window forward: restored, shown and focused; starts its process when none runs.
    void show();
    // Shows the window minimized; starts its process when none runs.
    void showMinimized();
    // Shows the window as the start does: until a window has shown, one that cannot be made is
    // the start's failure.
    void showAtStart(bool minimized);
    // Ends the window process at once, without waiting for it to end by itself; the window stays
    // away until the next request.
    void end();
    // Whether the window shows (or is about to, while its process starts).
    bool isVisible() const { return m_visible; }
    bool isMinimized() const { return m_minimized; }
    // The window process, while one runs.
    std::optional<qint64> processId() const;

    // Sends an event to the page; nothing while no window process runs.
    void push(const QString& name, const Value& payload);

    // Opens a dialog of the window process over the window and gives its value; the fallback
    // when the window process ends before the dialog does.
    QCoro::Task<Value> openDialog(QString name, Record args, Value fallback);

    // Test builds: a control line for the window process; its answer comes as probeAnswer,
    // or nothing when no window process runs.
    bool sendProbe(const QString& text);

signals:
    // The user closed the window, which has hidden itself.
    void closeRequested();
    // The window that was to show cannot be made: its process does not start, or keeps dying at
    // once. Nothing is tried again until the next request. `atStart` when it was the start's.
    void failed(const QString& reason, bool atStart);
    void probeAnswer(const QString& text);

private:
    // A call of the page that has not been answered yet: its id and its page load.
    struct PendingCall {
        double id;
        Value load;
    };

    // Shows the window as the message of that kind says, starting its process when none runs.
    void reveal(const QString& kind, bool minimized);
    void start();
    void stop();
    void stopGrace();
    // Lets go of the window process, if one runs, and returns it: its channel, its pending calls
    // and its dialogs end with it.
    QProcess* release();
    void send(const QString& kind, Record message);
    void receive(const Record& message);
    void onEnded(const QString& reason);

    WindowHostSettings m_settings;
    Clock& m_clock;
    Bridge m_bridge;
    QProcess* m_process = nullptr;
    windowChannel::Reader m_reader;
    Clock::Cancel m_grace;
    bool m_visible = false;
    bool m_minimized = false;
    // Whether the window that shows is the start's and has not shown yet.
    bool m_starting = false;
    qint64 m_startedAt = 0;
    // Window processes in a row that died at once, counted from the request that started one.
    int m_quickDeaths = 0;
    // Where the window was last, so that a new window process shows it there.
    std::optional<QPoint> m_position;
    // The calls of the running window process, by the number the bridge knows them by. A number
    // is never used twice, so the reply to a call of a window process that has gone finds
    // nothing and is dropped; one to an earlier page of the running process goes back with that
    // page's load, and the window process drops it.
    QHash<qint64, PendingCall> m_calls;
    qint64 m_nextCall = 0;
    // The caller of the call being judged, as the window process reports it.
    QString m_callerWindow;
    QUrl m_callerUrl;
    qint64 m_nextDialog = 0;
    // The dialogs that are open, each ended with its value.
    QHash<qint64, std::function<void(const std::optional<Value>& value)>> m_dialogs;
};

} // namespace mondrivak
