#pragma once

#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

namespace mondrivak {

class Shell;

inline const QString trayIconId = QStringLiteral("main-tray");
inline const QString menuOpenId = QStringLiteral("open");
inline const QString menuSyncId = QStringLiteral("sync");
inline const QString menuQuitId = QStringLiteral("quit");

// After the user closed the window, which hid itself: without a notification area nothing would
// lead back to it, so the program ends as an ordinary window's would, once the round in progress
// has saved.
void endWithoutNotificationArea(Shell& shell);
// A start that leaves the window hidden: it stays so when a notification area is there or comes
// up within the wait; otherwise the window shows minimized, where the user finds it.
void minimizeWithoutNotificationArea(Shell& shell);
// The window could not be made. The start's window ends the start, as any step of it would;
// one that the user asked for later is reported in a message, its reason in the log, and the
// program goes on.
void handle_window_failure(Shell& shell, const QString& reason, bool atStart);
// Brings the window `main` forward: restored, shown and focused, its process started when none
// runs.
void show_main_window(Shell& shell);
// A later start of the program: its arguments and working directory are not used.
void handle_second_instance(Shell& shell, const QStringList& arguments,
                            const QString& workingDirectory);
// The tray menu's items by id, compared exactly.
void handle_tray_menu_event(Shell& shell, const QString& id);
// Only a left click (released) on the icon does something: it shows the window.
void handle_tray_icon_event(Shell& shell, QSystemTrayIcon::ActivationReason reason);

} // namespace mondrivak
