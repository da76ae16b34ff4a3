#pragma once

#include "foundation/value.h"
#include "shell/bridge.h"
#include "shell/shell_config.h"
#include "shell/window_channel.h"

#include <QHash>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <functional>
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
// and answered here, by the bridge. The child dies with the program.
class WindowHost : public QObject {
    Q_OBJECT
public:
    WindowHost(WindowHostSettings settings, const CommandTable& commands,
               const AccessControlTable& access, QObject* parent = nullptr);
    ~WindowHost() override;

    // Brings the window forward: restored, shown and focused; starts its process when none runs.
    void show();
    // Shows the window minimized; starts its process when none runs.
    void showMinimized();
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
    void probeAnswer(const QString& text);

private:
    // Shows the window as the message of that kind says, starting its process when none runs.
    void reveal(const QString& kind, bool minimized);
    void start();
    void stop();
    void send(const QString& kind, Record message);
    void receive(const Record& message);
    void onFinished();

    WindowHostSettings m_settings;
    Bridge m_bridge;
    QProcess* m_process = nullptr;
    windowChannel::Reader m_reader;
    QTimer m_grace;
    bool m_visible = false;
    bool m_minimized = false;
    // Whether the running process has shown its window once: a process that dies before that
    // is not started again by itself.
    bool m_reported = false;
    // A window process that dies while its window shows is started once more, not in a loop.
    bool m_mayRestart = false;
    // The caller of the call being judged, as the window process reports it.
    QString m_callerWindow;
    QUrl m_callerUrl;
    qint64 m_nextDialog = 0;
    // The dialogs that are open, each ended with its value.
    QHash<qint64, std::function<void(const std::optional<Value>& value)>> m_dialogs;
};

} // namespace mondrivak
