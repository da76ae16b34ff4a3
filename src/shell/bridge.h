#pragma once

#include "config/access_control.h"
#include "foundation/value.h"
#include "shell/commands.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mondrivak {

// The program's end of the page's bridge: the calls that the window's process forwards, each
// judged before it runs (a name that no command has is not found; the others answer only the
// window `main` showing the program's own page), and the replies and events that go back to the
// page. Arguments and results are never logged.
class Bridge : public QObject {
    Q_OBJECT
public:
    // Whether the caller may call the command now: the refusal text, or nothing.
    using Judge = std::function<std::optional<QString>(const QString& command)>;

    Bridge(const CommandTable& commands, Judge judge, QObject* parent = nullptr);

    // Sends an event to the page.
    void push(const QString& name, const Value& payload);

    // From the page: `argsJson` is the JSON text of the argument object.
    Q_INVOKABLE void invoke(double id, const QString& name, const QString& argsJson);

signals:
    void reply(double id, bool ok, const QString& payloadJson);
    void event(const QString& name, const QString& payloadJson);

private:
    const CommandTable& m_commands;
    Judge m_judge;
};

// The judge of the page's calls, with the caller as it is at the moment of the call: the six
// native commands answer the program's own page without the access-control table; every other
// call is judged by the table (judge_call), which grants its commands to the program's own page
// alone. A refused call gets "Command <name> not allowed by ACL".
Bridge::Judge makePageJudge(const AccessControlTable& table, std::function<QString()> windowLabel,
                            std::function<QUrl()> pageUrl);

} // namespace mondrivak
