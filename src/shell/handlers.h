#pragma once

#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

class QCloseEvent;

namespace mondrivak {

class MainWindow;
class Shell;

inline const QString trayIconId = QStringLiteral("main-tray");
inline const QString menuOpenId = QStringLiteral("open");
inline const QString menuSyncId = QStringLiteral("sync");
inline const QString menuQuitId = QStringLiteral("quit");
inline const QString syncTickEvent = QStringLiteral("sync:tick");
inline const QString syncManualEvent = QStringLiteral("sync:manual");

// A close request hides the window and is cancelled: the page goes on running.
void handle_window_event(MainWindow& window, QCloseEvent& event);
// Brings the window `main` forward: restored, shown and focused. Nothing without the window.
void show_main_window(Shell& shell);
// A later start of the program: its arguments and working directory are not used.
void handle_second_instance(Shell& shell, const QStringList& arguments,
                            const QString& workingDirectory);
// The tray menu's items by id, compared exactly.
void handle_tray_menu_event(Shell& shell, const QString& id);
// Only a left click (released) on the icon does something: it shows the window.
void handle_tray_icon_event(Shell& shell, QSystemTrayIcon::ActivationReason reason);

} // namespace mondrivak
