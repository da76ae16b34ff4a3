/*
 * Answers tray, window and second-start events by steering the Shell: show the window, ask for a
 * sync or end the program. The menu's open item, a click on the icon and a second start share
 * show_main_window. Without a notification area, a closed window ends the program and a hidden
 * start shows minimized after a wait.
 */
#include "shell/handlers.h"

#include "shell/exit_status.h"
#include "shell/fatal.h"
#include "shell/shell.h"
#include "shell/texts.h"
#include "shell/window_host.h"
#include "sync/bootstrap.h"

#include <QDebug>
#include <QMessageBox>

namespace mondrivak {

void endWithoutNotificationArea(Shell& shell) {
    if (!shell.notificationArea().isAvailable())
        shell.exitAfterRound(exitNormal);
}

void minimizeWithoutNotificationArea(Shell& shell) {
    shell.notificationArea().waitFor(shell.config().notificationWaitMs, [&shell](bool found) {
        // A window brought forward meanwhile stays as it is.
        if (!found && !shell.window().isVisible())
            shell.window().showAtStart(true);
    });
}

void handle_window_failure(Shell& shell, const QString& reason, bool atStart) {
    // endFatal does not return, so the message box below belongs to later failures alone.
    if (atStart)
        endFatal(shellTexts::runFailed + QStringLiteral(": ") + reason);
    // The player reads Italian; the reason, in English, goes to the log.
    qWarning().noquote() << reason;
    // The box has no parent and open() does not block, so it deletes itself when closed.
    auto* box = new QMessageBox(QMessageBox::Warning, shell.config().productName,
                                shellTexts::windowNotOpened);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void show_main_window(Shell& shell) {
    shell.window().show();
}

void handle_second_instance(Shell& shell, const QStringList&, const QString&) {
    show_main_window(shell);
}

void handle_tray_menu_event(Shell& shell, const QString& id) {
    if (id == menuOpenId) {
        show_main_window(shell);
    } else if (id == menuSyncId) {
        try {
            shell.events().emitEvent(syncManualEvent);
        } catch (...) {
            // The user may ask again.
        }
    } else if (id == menuQuitId) {
        shell.exitApp(exitNormal);
    }
}

void handle_tray_icon_event(Shell& shell, QSystemTrayIcon::ActivationReason reason) {
    // Double clicks, middle clicks and context requests come with other reasons and are ignored.
    if (reason == QSystemTrayIcon::Trigger)
        show_main_window(shell);
}

} // namespace mondrivak
