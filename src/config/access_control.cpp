#include "config/access_control.h"

#include "config/page_origin.h"
#include "config/texts.h"
#include "foundation/error.h"

#include <algorithm>

namespace mondrivak {

namespace {

// The commands of the bridge (docs/bridge.md).
const char* const bridgeCommands[] = {
    "snapshots",
    "link",
    "cancelLink",
    "syncNow",
    "unlink",
    "setAddonEnabled",
    "addRoot",
    "removeRoot",
    "setFlag",
    "checkUpdate",
    "installUpdate",
    "hideUpdate",
    "pick_folder",
    "ask_confirmation",
    "start_with_system_enabled",
    "enable_start_with_system",
    "disable_start_with_system",
    "app_version",
};

} // namespace

QString mainWindowLabel() {
    return QStringLiteral("main");
}

AccessControlTable::AccessControlTable(QHash<QString, QList<OperationGrant>> granted)
    : m_granted(std::move(granted)) {}

AccessControlTable AccessControlTable::forMainWindow() {
    QHash<QString, QList<OperationGrant>> granted;
    for (const char* command : bridgeCommands)
        granted.insert(QString::fromLatin1(command), {OperationGrant{mainWindowLabel()}});
    return AccessControlTable(std::move(granted));
}

QList<OperationGrant> AccessControlTable::grantsFor(const QString& operation) const {
    return m_granted.value(operation);
}

QStringList AccessControlTable::operations() const {
    QStringList names = m_granted.keys();
    names.sort();
    return names;
}

bool isProgramsOwnPage(const QString& windowLabel, const QUrl& pageUrl) {
    return windowLabel == mainWindowLabel() && isOwnPageUrl(pageUrl);
}

void judge_call(const AccessControlTable& table, const QString& operation,
                const QString& windowLabel, const QUrl& pageUrl) {
    const QList<OperationGrant> grants = table.grantsFor(operation);
    const bool granted = isProgramsOwnPage(windowLabel, pageUrl) &&
                         std::any_of(grants.begin(), grants.end(),
                                     [&](const auto& g) { return g.window == windowLabel; });
    if (!granted)
        throw Error(configTexts::commandNotAllowed(operation));
}

} // namespace mondrivak
