#pragma once

#include "foundation/value.h"
#include "shell/commands.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mondrivak {

// The page's one way into the program, published on the web channel as `bridge`. Every call is
// judged first: only the window `main` showing the program's own page may call, and only the
// commands that the page is given. Arguments and results are never logged.
class Bridge : public QObject {
    Q_OBJECT
public:
    // Whether the caller may call now: the refusal text, or nothing. `known` tells whether the
    // program has a command of that name at all.
    using Judge = std::function<std::optional<QString>(const QString& command, bool known)>;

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

// The judge of the page's calls: the window's label must be `main`, the page must show the
// program's own origin at the moment of the call, and the command must be one the page is given.
Bridge::Judge makePageJudge(std::function<QString()> windowLabel, std::function<QUrl()> pageUrl,
                            std::function<bool(const QString&)> givenToPage);

} // namespace mondrivak
