/*
 * Runs commands by name and turns each outcome into an answer. dispatch_command looks up the
 * handler and starts runCommand, which hands it the arguments as CommandArgs, awaits it, and
 * answers with its value or with the text of what it threw. The CommandArgs accessors check
 * presence through require, then the type, and leave through fail, whose Error thus becomes the
 * rejection.
 */
#include "shell/commands.h"

#include "foundation/error.h"
#include "shell/texts.h"

#include <cmath>

namespace mondrivak {

namespace {

// Escapes quotes and backslashes only, so a"b becomes "a\"b" while a line break stays as it is.
QString quotedText(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

// Both parameters are taken by value: the coroutine's frame then owns them while the handler is
// suspended, and the handler's captures live as long as its task.
QCoro::Task<> runCommand(CommandTable::Handler handler, CommandCall call) {
    bool ok = true;
    Value payload;
    try {
        payload = co_await handler(CommandArgs(call.name, call.args));
    } catch (...) {
        ok = false;
        payload = describeError(std::current_exception());
    }
    // Stands outside the try block, so that an exception from the callback itself cannot lead to a
    // second answer.
    call.answer(ok, payload);
}

} // namespace

QString describeFound(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Absent:
        return QStringLiteral("unit value");
    case Value::Kind::Boolean:
        return QStringLiteral("boolean `%1`").arg(value.toBool() ? u"true" : u"false");
    case Value::Kind::Number: {
        const double n = value.toNumber();
        // Numbers arrive as doubles, so a whole value counts as an integer: 5.0 is an "integer",
        // 2.5 a "floating point", and so is a whole value from 1e19 up.
        if (std::isfinite(n) && n == std::trunc(n) && std::abs(n) < 1e19)
            return QStringLiteral("integer `%1`").arg(numberText(n));
        return QStringLiteral("floating point `%1`").arg(numberText(n));
    }
    case Value::Kind::Text:
        return QStringLiteral("string %1").arg(quotedText(value.toText()));
    case Value::Kind::List:
        return QStringLiteral("sequence");
    case Value::Kind::Record:
        return QStringLiteral("map");
    }
    return {};
}

CommandArgs::CommandArgs(QString command, std::optional<Record> args)
    : m_command(std::move(command))
    , m_args(std::move(args)) {}

void CommandArgs::fail(const QString& key, const QString& reason) const {
    throw Error(shellTexts::invalidArgs(key, m_command, reason));
}

// Tells a call without an argument record from a record without the key. A member that is there
// but holds an absent value passes, and the accessor's type check then rejects it as "unit value".
const Value& CommandArgs::require(const QString& key) const {
    if (!m_args)
        fail(key, shellTexts::bytesPayload(m_command, key));
    const Value* value = m_args->find(key);
    if (!value)
        fail(key, shellTexts::missingKey(m_command, key));
    return *value;
}

QString CommandArgs::text(const QString& key) const {
    const Value& value = require(key);
    if (!value.isText())
        fail(key, shellTexts::invalidType(describeFound(value), QStringLiteral("a string")));
    return value.toText();
}

bool CommandArgs::boolean(const QString& key) const {
    const Value& value = require(key);
    if (!value.isBool())
        fail(key, shellTexts::invalidType(describeFound(value), QStringLiteral("a boolean")));
    return value.toBool();
}

QString CommandArgs::oneOf(const QString& key, const QStringList& words) const {
    const QString word = text(key);
    if (words.contains(word))
        return word;
    QStringList quoted;
    for (const QString& w : words)
        quoted.append(u'`' + w + u'`');
    // Two words read "`a` or `b`"; any other count reads "one of `a`, `b`, `c`".
    const QString expected = quoted.size() == 2 ? quoted.join(QStringLiteral(" or "))
                                                : QStringLiteral("one of ") + quoted.join(u", ");
    fail(key, QStringLiteral("unknown variant `%1`, expected %2").arg(word, expected));
}

void CommandTable::add(const QString& name, Handler handler) {
    // Adding a name again replaces its earlier handler.
    m_handlers.insert(name, std::move(handler));
}

// The pointer is good only until the table changes; runCommand works on a copy of the handler for
// that reason too.
const CommandTable::Handler* CommandTable::find(const QString& name) const {
    const auto it = m_handlers.constFind(name);
    return it == m_handlers.constEnd() ? nullptr : &it.value();
}

QStringList CommandTable::names() const {
    QStringList names = m_handlers.keys();
    // A QHash gives its keys in no fixed order.
    names.sort();
    return names;
}

bool dispatch_command(const CommandTable& table, CommandCall call) {
    const CommandTable::Handler* handler = table.find(call.name);
    if (!handler)
        return false;
    // The task keeps itself alive until it has answered.
    runCommand(*handler, std::move(call));
    // True means that the command was started; its answer may have been given already or may still
    // come.
    return true;
}

} // namespace mondrivak
