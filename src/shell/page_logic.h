#pragma once

#include "foundation/completion.h"
#include "foundation/native_file_system.h"
#include "shell/native_ports.h"

#include <memory>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace mondrivak {

class AutostartPort;
class Bootstrap;
class Controller;
class Shell;
class UpdateController;

// The logic behind the window, running in the program itself: the start-up of the controller
// and the update controller over the shell's ports, the bridge commands that reach them, and
// their snapshots pushed to the page with rising revisions.
class PageLogic {
public:
    explicit PageLogic(Shell& shell);
    PageLogic(const PageLogic&) = delete;
    PageLogic& operator=(const PageLogic&) = delete;
    ~PageLogic();

    // Adds the page's commands (snapshots, link, …) to the shell's command table.
    void addCommands();
    // Starts the controller, the update controller over the shell's updater, the event handlers,
    // the watchers and the tooltip; a failure is kept and given to the page when it asks for its
    // snapshots.
    void start();

private:
    QCoro::Task<> runBootstrap();
    void pushAppState();
    void pushUpdateState();
    // The controllers once start-up has made them; fails with start-up's failure.
    QCoro::Task<> ready();

    Shell& m_shell;
    NativeFileSystem m_fs;
    NativeKeychain m_keychain;
    std::unique_ptr<AutostartPort> m_autostart;
    std::unique_ptr<Bootstrap> m_bootstrap;
    std::shared_ptr<UpdateController> m_updates;
    Completion<> m_started;
    qint64 m_appRevision = 0;
    qint64 m_updateRevision = 0;
};

} // namespace mondrivak
