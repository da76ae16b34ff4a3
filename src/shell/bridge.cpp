#include "shell/bridge.h"

#include "foundation/error.h"
#include "foundation/json.h"
#include "shell/native_commands.h"
#include "shell/texts.h"

#include <QPointer>
#include <QUrl>

namespace mondrivak {

Bridge::Bridge(const CommandTable& commands, Judge judge, QObject* parent)
    : QObject(parent)
    , m_commands(commands)
    , m_judge(std::move(judge)) {}

void Bridge::push(const QString& name, const Value& payload) {
    emit event(name, toJson(payload));
}

void Bridge::invoke(double id, const QString& name, const QString& argsJson) {
    if (!m_commands.contains(name)) {
        emit reply(id, false, toJson(shellTexts::commandNotFound(name)));
        return;
    }
    if (const auto refusal = m_judge(name)) {
        emit reply(id, false, toJson(*refusal));
        return;
    }
    // Anything but a JSON object counts as a raw body: the commands that take arguments
    // refuse it, the others ignore it.
    std::optional<Record> args;
    try {
        const Value parsed = parseJson(argsJson.toUtf8());
        if (parsed.isRecord())
            args = parsed.toRecord();
    } catch (const Error&) {
    }
    QPointer<Bridge> self(this);
    CommandCall call{name, std::move(args), [self, id](bool ok, const Value& payload) {
                         if (self)
                             emit self->reply(id, ok, toJson(payload));
                     }};
    dispatch_command(m_commands, std::move(call));
}

Bridge::Judge makePageJudge(const AccessControlTable& table, std::function<QString()> windowLabel,
                            std::function<QUrl()> pageUrl) {
    return [&table, windowLabel = std::move(windowLabel),
            pageUrl = std::move(pageUrl)](const QString& command) -> std::optional<QString> {
        const QString window = windowLabel();
        const QUrl page = pageUrl();
        // The table lists none of the native commands: they answer the program's own page alone,
        // and any other caller is refused by the table.
        if (nativeCommandNames.contains(command) && isProgramsOwnPage(window, page))
            return std::nullopt;
        try {
            judge_call(table, command, window, page);
            return std::nullopt;
        } catch (const Error& refusal) {
            return refusal.text();
        }
    };
}

} // namespace mondrivak
