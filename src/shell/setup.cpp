#include "shell/setup.h"

#include "foundation/error.h"
#include "shell/handlers.h"
#include "shell/shell.h"
#include "shell/texts.h"
#include "shell/version_marker.h"
#include "shell/window_host.h"
#include "sync/bootstrap.h"
#include "updates/failed_install.h"

#include <QDebug>
#include <QMenu>
#include <QSystemTrayIcon>

namespace mondrivak {

namespace {

// Whether the window shows at this start.
bool applyVersionMarker(Shell& shell) {
    const QString version = shell.appVersion();
    const auto folder = shell.appDataFolder();
    const QString markerPath = folder ? *folder + u'/' + versionMarkerName : QString();
    const auto marker = folder ? readVersionMarker(markerPath) : std::nullopt;
    const auto decision =
        decideOnMarker(folder.has_value(), marker, version, isMinimizedStart(shell.arguments()));
    if (decision.rewriteMarker)
        writeVersionMarker(markerPath, version);
    return !decision.hideWindow;
}

void createTrayIcon(Shell& shell) {
    auto* menu = new QMenu;
    const std::pair<QString, QString> items[] = {
        {menuOpenId, shellTexts::menuOpen},
        {menuSyncId, shellTexts::menuSync},
        {menuQuitId, shellTexts::menuQuit},
    };
    for (const auto& [id, label] : items) {
        QAction* action = menu->addAction(label);
        QObject::connect(action, &QAction::triggered, &shell,
                         [&shell, id] { handle_tray_menu_event(shell, id); });
    }

    const QImage& image = shell.config().icon;
    if (image.isNull())
        throw Error(shellTexts::noTrayIcon);
    auto* tray = new QSystemTrayIcon(QIcon(QPixmap::fromImage(image)), &shell);
    QObject::connect(tray, &QObject::destroyed, menu, &QObject::deleteLater);
    tray->setToolTip(shell.config().productName);
    tray->setContextMenu(menu);
    QObject::connect(tray, &QSystemTrayIcon::activated, &shell,
                     [&shell](QSystemTrayIcon::ActivationReason reason) {
                         handle_tray_icon_event(shell, reason);
                     });
    tray->show();
    shell.addTrayIcon(trayIconId, tray);
}

} // namespace

void setup_app(Shell& shell) {
    // Started again by the update's waiter: the log says why the install did not succeed. The
    // start is otherwise as any other, the window shown (the player asked for the update in it
    // moments ago) and the update offered again once the check at start finds it.
    if (const auto warning = failedInstallWarning(shell.arguments()))
        qWarning().noquote() << *warning;
    shell.registerStartWithSystem({minimizedArgument});
    shell.registerUpdater();
    const bool showWindow = applyVersionMarker(shell);
    createTrayIcon(shell);
    shell.startTicker([&shell] { shell.events().emitEvent(syncTickEvent); });
    if (showWindow)
        shell.window().showAtStart(false);
    else
        minimizeWithoutNotificationArea(shell);
}

} // namespace mondrivak
