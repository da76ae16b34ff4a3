#pragma once

#include "foundation/value.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// One call of a command: its name exactly as the caller wrote it, its argument record (absent
// when the call carried raw bytes instead), and where its one answer goes: ok with the result,
// or not ok with the display text as a JSON string.
struct CommandCall {
    QString name;
    std::optional<Record> args;
    std::function<void(bool ok, const Value& payload)> answer;
};

// The arguments of one call, decoded on demand. A bad argument throws Error with the rejection
// text, before the command has touched anything.
class CommandArgs {
public:
    CommandArgs(QString command, std::optional<Record> args);

    // A JSON string, taken as it is: not trimmed, the empty text accepted.
    QString text(const QString& key) const;
    bool boolean(const QString& key) const;
    // A text that must be one of the given words.
    QString oneOf(const QString& key, const QStringList& words) const;

private:
    const Value& require(const QString& key) const;
    [[noreturn]] void fail(const QString& key, const QString& reason) const;

    QString m_command;
    std::optional<Record> m_args;
};

// What a found value is called in a type rejection ("unit value", "integer `5`", …).
QString describeFound(const Value& value);

// The commands by name. A handler decodes its own arguments first; a failure it throws becomes
// the rejection, with its display text.
class CommandTable {
public:
    using Handler = std::function<QCoro::Task<Value>(CommandArgs args)>;

    void add(const QString& name, Handler handler);
    const Handler* find(const QString& name) const;
    bool contains(const QString& name) const { return find(name) != nullptr; }
    // The names of all commands, sorted.
    QStringList names() const;

private:
    QHash<QString, Handler> m_handlers;
};

// False for a name the table does not hold: the call is then left unanswered for the caller to
// answer. Otherwise the call is answered exactly once, when its command has finished.
bool dispatch_command(const CommandTable& table, CommandCall call);

} // namespace mondrivak
