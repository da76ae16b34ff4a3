/*
 * Decides which bridge commands a window may call. commandName gives each PageCommand the string
 * the page uses, and forMainWindow turns the whole enum into a table of grants keyed by that
 * string. judge_call then requires both the program's own page in the main window and a matching
 * grant, and throws when either is missing. Judging a call only reads the table.
 */
#include "config/access_control.h"

#include "config/page_origin.h"
#include "config/texts.h"
#include "foundation/error.h"

#include <algorithm>

namespace mondrivak {

QList<PageCommand> pageCommands() {
    QList<PageCommand> commands;
    // Counts from 0 up to AppVersion, so the enumerators must keep their consecutive implicit
    // values; one placed after AppVersion would be left out here and get no grant from
    // forMainWindow.
    for (int command = 0; command <= int(PageCommand::AppVersion); ++command)
        commands.append(PageCommand(command));
    return commands;
}

QString commandName(PageCommand command) {
    switch (command) {
    case PageCommand::Snapshots:
        return QStringLiteral("snapshots");
    case PageCommand::Link:
        return QStringLiteral("link");
    case PageCommand::CancelLink:
        return QStringLiteral("cancelLink");
    case PageCommand::SyncNow:
        return QStringLiteral("syncNow");
    case PageCommand::Unlink:
        return QStringLiteral("unlink");
    case PageCommand::SetAddonEnabled:
        return QStringLiteral("setAddonEnabled");
    case PageCommand::AddRoot:
        return QStringLiteral("addRoot");
    case PageCommand::RemoveRoot:
        return QStringLiteral("removeRoot");
    case PageCommand::SetFlag:
        return QStringLiteral("setFlag");
    case PageCommand::CheckUpdate:
        return QStringLiteral("checkUpdate");
    case PageCommand::InstallUpdate:
        return QStringLiteral("installUpdate");
    case PageCommand::HideUpdate:
        return QStringLiteral("hideUpdate");
    case PageCommand::PickFolder:
        return QStringLiteral("pick_folder");
    case PageCommand::AskConfirmation:
        return QStringLiteral("ask_confirmation");
    case PageCommand::StartWithSystemEnabled:
        return QStringLiteral("start_with_system_enabled");
    case PageCommand::EnableStartWithSystem:
        return QStringLiteral("enable_start_with_system");
    case PageCommand::DisableStartWithSystem:
        return QStringLiteral("disable_start_with_system");
    case PageCommand::AppVersion:
        return QStringLiteral("app_version");
    }
    // Reached only by a value that no case names. The switch has no default, so a compiler can
    // warn about an enumerator without a name.
    return {};
}

QString mainWindowLabel() {
    return QStringLiteral("main");
}

AccessControlTable::AccessControlTable(QHash<QString, QList<OperationGrant>> granted)
    : m_granted(std::move(granted)) {}

AccessControlTable AccessControlTable::forMainWindow() {
    QHash<QString, QList<OperationGrant>> granted;
    for (const PageCommand command : pageCommands())
        granted.insert(commandName(command), {OperationGrant{mainWindowLabel()}});
    return AccessControlTable(std::move(granted));
}

QList<OperationGrant> AccessControlTable::grantsFor(const QString& operation) const {
    // An unknown operation yields an empty list, in which judge_call finds no matching window.
    return m_granted.value(operation);
}

QStringList AccessControlTable::operations() const {
    QStringList names = m_granted.keys();
    // QHash keeps no defined order, so sorting is what makes the result stable.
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
