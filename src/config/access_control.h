#pragma once

#include "config/url_scope.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace mondrivak {

// The commands that the page calls (docs/bridge.md), besides the program's own native commands:
// the table grants each of them to the window `main`, and the shell answers each of them. Their
// names are spelled only in commandName.
enum class PageCommand {
    Snapshots,
    Link,
    CancelLink,
    SyncNow,
    Unlink,
    SetAddonEnabled,
    AddRoot,
    RemoveRoot,
    SetFlag,
    CheckUpdate,
    InstallUpdate,
    HideUpdate,
    PickFolder,
    AskConfirmation,
    StartWithSystemEnabled,
    EnableStartWithSystem,
    DisableStartWithSystem,
    // Stays the last: pageCommands counts up to it.
    AppVersion,
};

// Every page command, in the order above.
QList<PageCommand> pageCommands();
// The name by which the page calls the command.
QString commandName(PageCommand command);

// Who may call one bridge command: a window by its label, showing the program's own page.
struct OperationGrant {
    QString window;

    friend bool operator==(const OperationGrant&, const OperationGrant&) = default;
};

// The bridge commands that the page may call, besides the program's own native commands. Fixed
// when the program is built; nothing is granted or withdrawn at run time.
class AccessControlTable {
public:
    AccessControlTable() = default;
    explicit AccessControlTable(QHash<QString, QList<OperationGrant>> granted);

    // Every page command, granted to the window "main" only.
    static AccessControlTable forMainWindow();

    // The grants of an operation; empty when it has none.
    QList<OperationGrant> grantsFor(const QString& operation) const;
    QStringList operations() const;

private:
    QHash<QString, QList<OperationGrant>> m_granted;
};

// The label of the program's one window.
QString mainWindowLabel();

// Whether the caller is the window `main` showing the program's own page. No other caller
// reaches a command: the program's own native commands, which the table does not list, answer
// this caller alone, and judge_call grants nothing to any other.
bool isProgramsOwnPage(const QString& windowLabel, const QUrl& pageUrl);

// Lets the call through when the caller is the program's own page and the table grants the
// operation to its window; otherwise throws an Error with configTexts::commandNotAllowed, before
// any command code runs.
void judge_call(const AccessControlTable& table, const QString& operation,
                const QString& windowLabel, const QUrl& pageUrl);

// What the shell judges the page's calls with, and the reach of the native services that act
// on the program's behalf. The file side is made per user when the file port starts
// (makeFileScope).
struct AccessAuthority {
    AccessControlTable table;
    HttpScope http;
    OpenerScope opener;
};

} // namespace mondrivak
