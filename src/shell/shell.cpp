/*
 * Holds the program's long-lived services and ties them to the window: command table, file scope,
 * tray icons, updater, ticker and the two controllers. A page command goes from the table through
 * a small handler to a service or, after waiting for start-up, to a controller; state travels back
 * as snapshots with rising revisions. The calls have an order: startServices first, then the
 * registration of the start entry and of the updater, and only then startControllers, which needs
 * both. Handing over to the installer and ending after a round both finish in exitApp.
 */
#include "shell/shell.h"

#include "config/access_control.h"
#include "config/build_settings.h"
#include "config/url_scope.h"
#include "foundation/completion.h"
#include "foundation/error.h"
#include "foundation/native_file_system.h"
#include "portal/network_transport.h"
#include "portal/portal_client.h"
#include "shell/exit_status.h"
#include "shell/handlers.h"
#include "shell/native_commands.h"
#include "shell/native_services.h"
#include "shell/shell_updater.h"
#include "shell/single_instance.h"
#include "shell/sync_ticker.h"
#include "shell/texts.h"
#include "shell/window_host.h"
#include "sync/app_state.h"
#include "sync/bootstrap.h"
#include "sync/controller.h"
#include "updates/update_controller.h"
#include "updates/update_state.h"
#include "updates/updater_port.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QSystemTrayIcon>
#include <QUrl>

namespace mondrivak {

namespace {

const QString appStateEvent = QStringLiteral("appState");
const QString updateStateEvent = QStringLiteral("updateState");

// Requests of the portal client reach only the origins of the HTTP scope.
class ScopedTransport final : public HttpTransport {
public:
    // Takes over the inner transport and a scope of its own, so it does not depend on the
    // configuration afterwards.
    ScopedTransport(HttpTransportPtr inner, HttpScope scope)
        : m_inner(std::move(inner))
        , m_scope(std::move(scope)) {}

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override {
        // The address is read before the request is moved on, since the request must not be used
        // after that.
        const QUrl url(request.url);
        // Refusing by exception means that the inner transport never sees the request and the
        // caller gets the reason.
        if (!m_scope.admits(url))
            throw Error(HttpScope::refusal(url));
        auto response = co_await m_inner->send(std::move(request));
        co_return response;
    }

private:
    HttpTransportPtr m_inner;
    HttpScope m_scope;
};

class UpdateHooksOver final : public UpdateHooks {
public:
    // Shares ownership, so the update controller lives at least as long as the hooks that call it.
    explicit UpdateHooksOver(std::shared_ptr<UpdateController> updates)
        : m_updates(std::move(updates)) {}
    void onTick() override { m_updates->onTick(); }
    // Not awaited: the caller goes on at once while the check takes its own course.
    void check(bool manual) override { m_updates->check(manual); }

private:
    std::shared_ptr<UpdateController> m_updates;
};

// The one shape for both pushed states and the answer to the snapshots command, so the page can
// compare them: a record with revision 7 is newer than one of the same kind with 6.
Value snapshot(qint64 revision, Value state) {
    Record record;
    record.set(QStringLiteral("revision"), revision);
    record.set(QStringLiteral("state"), std::move(state));
    return record;
}

// Turns a missing registration into an error that the page can receive. Callers pass the bare
// pointer at the moment of use, since the commands are added before the entry is registered.
StartWithSystemService& registered(StartWithSystemService* entry) {
    if (!entry)
        throw Error(shellTexts::startWithSystemMissing);
    return *entry;
}

} // namespace

// What start-up makes, kept together so that the destructor can drop it in one step. The order of
// the members matters: they are destroyed from last to first, so the bootstrap goes before the
// resolver, which one of its ports uses by reference.
struct Shell::Controllers {
    // The file system and the resolver share one scope object, the same one that the native
    // commands get.
    Controllers(Clock& clock, std::shared_ptr<FileScope> scope)
        : fs(scope)
        , roots(clock, scope, wow_install_roots, is_wow_root) {}

    NativeFileSystem fs;
    RootResolver roots;
    // Null until startControllers runs. Code that may come earlier has to test it, as
    // endAfterRound does.
    std::unique_ptr<Bootstrap> bootstrap;
    std::shared_ptr<UpdateController> updates;
    // Settled once by runBootstrap, with success or with the exception; the controllers' commands
    // wait on it.
    Completion<> started;
    // Zero means that nothing has been pushed yet; the first push carries 1.
    qint64 appRevision = 0;
    qint64 updateRevision = 0;
};

// Initialisers further down read m_config, m_folders, m_clock and m_scope, so the class has to
// declare each of these before the members made from it. The parameter is moved away in the first
// one; after that only m_config may be read.
Shell::Shell(ShellConfig config, QStringList arguments, QString workingDirectory)
    : m_config(std::move(config))
    , m_folders(standardBaseFolders(m_config.applicationId))
    , m_arguments(std::move(arguments))
    , m_workingDirectory(std::move(workingDirectory))
    , m_clock(std::make_unique<SystemClock>())
    , m_notificationArea(*m_clock)
    , m_scope(makeFileScope(m_folders))
    , m_credential(std::make_shared<TokenCredential>(m_config.applicationId))
    , m_controllers(std::make_unique<Controllers>(*m_clock, m_scope)) {
    m_window = new WindowHost({m_config.windowProgram, m_config.windowGraceMs,
                               [this](const QUrl& url) { openExternal(url); }},
                              *m_clock, m_commands, m_config.context->access.table, this);
    connect(m_window, &WindowHost::closeRequested, this,
            [this] { endWithoutNotificationArea(*this); });
    connect(m_window, &WindowHost::failed, this, [this](const QString& reason, bool atStart) {
        handle_window_failure(*this, reason, atStart);
    });
}

// The watch stops first, because its callback keeps a plain pointer to the sync controller. The
// stop function is empty if start-up never got as far as the watch.
Shell::~Shell() {
    // The controllers go before the services that they use.
    if (m_stopAreaWatch)
        m_stopAreaWatch();
    m_controllers.reset();
    m_ticker.reset();
    m_updater.reset();
    // The shell is also the parent of the icon that the set-up step makes. Deleting an icon takes
    // it out of its parent's children, so it is not deleted a second time.
    for (QSystemTrayIcon* icon : std::as_const(m_trayIcons))
        delete icon;
}

// Claims the single instance before anything else. On false no command has been added, and the
// caller is expected to end the program.
bool Shell::startServices() {
    m_guard = new SingleInstanceGuard(
        m_config.applicationId,
        [this](QStringList arguments, QString workingDirectory) {
            handle_second_instance(*this, arguments, workingDirectory);
        },
        this);
    // Passes on this start's arguments and working directory, the same two values that the
    // callback above receives from a later start.
    if (!m_guard->claim(m_arguments, m_workingDirectory))
        return false;
    addCommands();
    return true;
}

// An empty base folder is reported as none. Passed on as a path, it would turn a joined name such
// as folder + "/marker" into "/marker", at the root of the drive.
std::optional<QString> Shell::appDataFolder() const {
    if (m_folders.data.isEmpty())
        return std::nullopt;
    // Callers append with "/", so on Windows C:\Data\app is given out as C:/Data/app.
    return QDir::fromNativeSeparators(m_folders.data);
}

QString Shell::resourceFolder() const {
    return QDir::fromNativeSeparators(m_folders.resource);
}

// Null for an id that was never added, so callers have to test the result.
QSystemTrayIcon* Shell::findTrayIcon(const QString& id) const {
    return m_trayIcons.value(id);
}

// From here on the shell's destructor deletes the icon.
void Shell::addTrayIcon(const QString& id, QSystemTrayIcon* icon) {
    m_trayIcons.insert(id, icon);
}

// Does nothing before the set-up step has added the icon. The text passes through cutTooltip here,
// so callers may hand over one of any length.
void Shell::setTrayTooltip(const QString& text) {
    if (QSystemTrayIcon* icon = findTrayIcon(trayIconId))
        icon->setToolTip(cutTooltip(text));
}

// The entry is to launch the running executable with the given arguments. Until this is called,
// the start commands fail through registered().
void Shell::registerStartWithSystem(const QStringList& launchArguments) {
    m_startWithSystem = std::make_unique<StartWithSystemService>(platform::StartWithSystem(
        m_config.productName, QCoreApplication::applicationFilePath(), launchArguments));
}

void Shell::registerUpdater() {
    const UpdateSettings& settings = m_config.context->updates;
    // Only the first manifest endpoint is used; with none configured the updater gets an empty
    // string. The callback is how an install leads to the end of this program.
    m_updater = std::make_unique<ShellUpdater>(
        settings.manifestEndpoints.isEmpty() ? QString() : settings.manifestEndpoints.constFirst(),
        settings.publicKey, m_config.version, *m_clock, compiledBuildSettings().developmentBuild,
        [this] { handOverToInstaller(); });
}

// Valid only after registerUpdater, as the pointer is followed without a test.
UpdaterPort& Shell::updater() const {
    return m_updater->port();
}

// The pulse is called for as long as the ticker lives, so whatever it captures must last until the
// shell drops the ticker.
void Shell::startTicker(std::function<void()> pulse) {
    m_ticker = std::make_unique<SyncTicker>(*m_clock, std::move(pulse));
    m_ticker->start();
}

// False has two meanings: the opener scope does not admit the address, or the desktop could not
// open it. An address that is not admitted never reaches the desktop.
bool Shell::openExternal(const QUrl& url) const {
    if (!m_config.context->access.opener.admits(url))
        return false;
    return QDesktopServices::openUrl(url);
}

// Only asks the event loop to end. The caller goes on running, and the shell is destroyed after
// exec has returned.
void Shell::exitApp(int status) {
    QCoreApplication::exit(status);
}

void Shell::handOverToInstaller() {
    // The installer replaces the program's files: the window process goes at once, and the
    // program's own end follows; synchronisation stays paused for the install.
    m_window->end();
    exitApp(exitNormal);
}

// Returns before the program ends: the task runs on by itself and calls exitApp when the
// controller has paused.
void Shell::exitAfterRound(int status) {
    endAfterRound(status);
}

// Awaits the pause so that a running round is not cut off by the exit. With no controller yet, it
// reaches exitApp without suspending.
QCoro::Task<> Shell::endAfterRound(int status) {
    // Before start-up has made the controller no round has begun.
    if (Controller* controller =
            m_controllers->bootstrap ? m_controllers->bootstrap->controller() : nullptr)
        co_await controller->pauseSync();
    exitApp(status);
}

// Needs the start entry and the updater registered beforehand: a missing entry throws while the
// ports are being built, and the updater is followed when the hooks are made. It returns without
// waiting for the bootstrap, whose outcome the commands learn through ready().
void Shell::startControllers() {
    Controllers& c = *m_controllers;
    // One transport serves each portal client made below; the clients differ in their token only.
    auto transport =
        std::make_shared<ScopedTransport>(makeNetworkTransport(), m_config.context->access.http);

    // The initialisers match the fields by position, so a port added or moved in the struct has to
    // be added or moved here as well.
    BootstrapPorts ports{
        c.fs,
        *m_credential,
        *m_clock,
        [entry = &registered(m_startWithSystem.get())](bool appliedBefore) -> QCoro::Task<bool> {
            // Only the result Enabled counts as true; each other outcome is given to the bootstrap
            // as false.
            const AutostartResult result = co_await applyAutostart(*entry, appliedBefore);
            co_return result == AutostartResult::Enabled;
        },
        [this]() -> QCoro::Task<QString> {
            // Looked up when the bootstrap asks, so a missing folder becomes a failure of start-up
            // and not of this method.
            const auto folder = appDataFolder();
            if (!folder)
                throw Error(shellTexts::noDataFolder);
            co_return *folder;
        },
        [this](QString relative) -> QCoro::Task<QString> {
            co_return resourceFolder() + u'/' + relative;
        },
        [this]() -> QCoro::Task<QString> { co_return appVersion(); },
        [transport, portal = m_config.portalBaseUrl](std::optional<QString> token) {
            return makePortalClient(portal, transport, std::move(token));
        },
        [&c](QStringList manualRoots) { return c.roots.resolve(std::move(manualRoots)); },
        [this](QString url) -> QCoro::Task<> {
            const QUrl address(url);
            // A false answer is turned into an error, as the port returns nothing by which its
            // caller could notice it.
            if (!openExternal(address))
                throw Error(OpenerScope::refusal(address));
            co_return;
        },
        [this](QString event, std::function<void()> handler) -> QCoro::Task<> {
            // The handler takes no arguments, so the event's value is dropped here.
            m_events.listen(event, [handler = std::move(handler)](const Value&) { handler(); });
            co_return;
        },
        [this](QString text) -> QCoro::Task<> {
            setTrayTooltip(text);
            co_return;
        },
        [this, &c](Controller& controller) -> std::shared_ptr<UpdateHooks> {
            // The pauser lives as long as the update controller that holds it by reference.
            Controller* sync = &controller;
            auto pauser = std::shared_ptr<SyncPauser>(makeSyncPauser(
                [sync] { return sync->pauseSync(); }, [sync] { sync->resumeSync(); }));
            auto* updates = new UpdateController(updater(), *pauser);
            // The deleter holds a share of the pauser. The controller is deleted first and the
            // deleter goes afterwards, so the controller's reference to the pauser stays valid to
            // the end.
            c.updates = std::shared_ptr<UpdateController>(
                updates, [pauser](UpdateController* u) { delete u; });
            // The returned function ends the watch. It is kept for the destructor, which calls it
            // before the controller behind the pointer goes.
            m_stopAreaWatch = m_notificationArea.watch(
                [sync](bool available) { sync->setNotificationArea(available); });
            controller.subscribe([this] { pushAppState(); });
            // Where the program does not update itself the page hears nothing of updates.
            if (m_updater->updatesItself())
                c.updates->subscribe([this] { pushUpdateState(); });
            return std::make_shared<UpdateHooksOver>(c.updates);
        },
        {},
    };
    // Stored before it runs, because the callbacks and the commands reach the controller through
    // this member.
    c.bootstrap = std::make_unique<Bootstrap>(std::move(ports));
    runBootstrap();
}

// Nobody awaits this task, so both outcomes go into the completion. A failure kept there reaches
// the page through the commands that wait on it.
QCoro::Task<> Shell::runBootstrap() {
    Controllers& c = *m_controllers;
    try {
        co_await c.bootstrap->run();
        c.started.complete();
    } catch (...) {
        c.started.fail(std::current_exception());
    }
}

// Returns at once when start-up is over, suspends while it is running, and throws start-up's
// exception if it failed.
QCoro::Task<> Shell::ready() {
    co_await m_controllers->started;
}

// Raises the revision before sending, so no two pushes of the app state carry the same number.
void Shell::pushAppState() {
    Controllers& c = *m_controllers;
    m_window->push(
        appStateEvent,
        snapshot(++c.appRevision, appStateToValue(*c.bootstrap->controller()->getState())));
}

// Counts apart from the app state. It is subscribed only where the program updates itself, so
// elsewhere this revision stays 0.
void Shell::pushUpdateState() {
    Controllers& c = *m_controllers;
    m_window->push(updateStateEvent,
                   snapshot(++c.updateRevision, updateStateToValue(*c.updates->getState())));
}

// The commands of the native side and of the page, under the names that the access-control table
// grants.
void Shell::addCommands() {
    // The tooltip function looks for the icon at each call, which lets the commands be added
    // before the icon exists.
    addNativeCommands(
        m_commands, {m_scope, m_credential, [this](const QString& text) { setTrayTooltip(text); }});
    // Names and handlers both come from the enumeration, so a new command needs its value in
    // pageCommands(), a name and a case in pageCommand().
    for (const PageCommand command : pageCommands())
        m_commands.add(commandName(command), pageCommand(command));
}

// A thin adapter over the services above, decoding its arguments first. Every command of the
// controllers waits for start-up, so that the page never meets a half-made controller.
CommandTable::Handler Shell::pageCommand(PageCommand command) {
    Controllers* c = m_controllers.get();
    // Follows the bootstrap pointer only when called. The handlers are made before there is a
    // bootstrap, so each of them calls this only after ready() has returned.
    auto controller = [c]() -> Controller& { return *c->bootstrap->controller(); };

    switch (command) {
    // The dialogs open in the window's process, over the window; one whose window goes away
    // counts as cancelled.
    case PageCommand::PickFolder:
        return [this](CommandArgs args) -> QCoro::Task<Value> {
            Record dialog;
            dialog.set(QStringLiteral("title"), args.text(QStringLiteral("title")));
            const QString kind = QStringLiteral("pick_folder");
            // The empty value is the answer for a dialog that ends without one, so the page sees
            // no folder.
            const Value folder = co_await m_window->openDialog(kind, dialog, Value());
            co_return folder;
        };
    case PageCommand::AskConfirmation:
        return [this](CommandArgs args) -> QCoro::Task<Value> {
            Record dialog;
            for (const char* key : {"title", "message", "okLabel", "cancelLabel"})
                dialog.set(QString::fromLatin1(key), args.text(QString::fromLatin1(key)));
            const QString kind = QStringLiteral("ask_confirmation");
            // False is the answer for a dialog that ends without one: a window that goes away
            // never confirms.
            const Value confirmed = co_await m_window->openDialog(kind, dialog, false);
            co_return confirmed;
        };
    case PageCommand::StartWithSystemEnabled:
        return [this](CommandArgs) -> QCoro::Task<Value> {
            // The entry is looked up when the command runs, not when the handler is made, since it
            // is registered in between.
            const bool enabled = co_await registered(m_startWithSystem.get()).isEnabled();
            co_return enabled;
        };
    case PageCommand::EnableStartWithSystem:
        return [this](CommandArgs) -> QCoro::Task<Value> {
            co_await registered(m_startWithSystem.get()).enable();
            co_return Value();
        };
    case PageCommand::DisableStartWithSystem:
        return [this](CommandArgs) -> QCoro::Task<Value> {
            co_await registered(m_startWithSystem.get()).disable();
            co_return Value();
        };
    case PageCommand::AppVersion:
        return [this](CommandArgs) -> QCoro::Task<Value> { co_return appVersion(); };

    case PageCommand::Snapshots:
        return [this, c, controller](CommandArgs) -> QCoro::Task<Value> {
            co_await ready();
            // Nothing suspends from here to the return, so each revision belongs to the state read
            // beside it. The revisions are not raised, since nothing is pushed.
            Record both;
            both.set(QStringLiteral("app"),
                     snapshot(c->appRevision, appStateToValue(*controller().getState())));
            // Left out where the program does not update itself: the page then offers no check.
            if (m_updater->updatesItself())
                both.set(QStringLiteral("update"),
                         snapshot(c->updateRevision, updateStateToValue(*c->updates->getState())));
            co_return both;
        };
    case PageCommand::Link:
        return [this, controller](CommandArgs) -> QCoro::Task<Value> {
            co_await ready();
            co_await controller().link();
            co_return Value();
        };
    case PageCommand::CancelLink:
        return [this, controller](CommandArgs) -> QCoro::Task<Value> {
            co_await ready();
            // Called without awaiting, so the page has its answer at once; the link command still
            // waiting is a separate call.
            controller().cancelLink();
            co_return Value();
        };
    case PageCommand::SyncNow:
        return [this, controller](CommandArgs) -> QCoro::Task<Value> {
            co_await ready();
            // Not awaited, so the answer does not mean that a round has finished. Progress reaches
            // the page through the pushed states.
            controller().syncNow();
            co_return Value();
        };
    case PageCommand::Unlink:
        return [this, controller](CommandArgs) -> QCoro::Task<Value> {
            co_await ready();
            co_await controller().unlink();
            co_return Value();
        };
    case PageCommand::SetAddonEnabled:
        return [this, controller](CommandArgs args) -> QCoro::Task<Value> {
            // Arguments are read before the wait, so one that cannot be decoded fails without
            // waiting for start-up.
            const QString path = args.text(QStringLiteral("path"));
            const bool enabled = args.boolean(QStringLiteral("enabled"));
            co_await ready();
            co_await controller().setAddonEnabled(path, enabled);
            co_return Value();
        };
    case PageCommand::AddRoot:
        return [this, controller](CommandArgs args) -> QCoro::Task<Value> {
            const QString path = args.text(QStringLiteral("path"));
            co_await ready();
            // The page gets the controller's own answer, because a call that succeeds may still
            // have added nothing.
            const bool added = co_await controller().addRoot(path);
            co_return added;
        };
    case PageCommand::RemoveRoot:
        return [this, controller](CommandArgs args) -> QCoro::Task<Value> {
            const QString path = args.text(QStringLiteral("path"));
            co_await ready();
            co_await controller().removeRoot(path);
            co_return Value();
        };
    case PageCommand::SetFlag:
        return [this, controller](CommandArgs args) -> QCoro::Task<Value> {
            // Only the two listed names are accepted; a new flag has to be added here before the
            // page can set it.
            const QString name =
                args.oneOf(QStringLiteral("name"),
                           {QStringLiteral("trayHintShown"), QStringLiteral("autostartApplied")});
            co_await ready();
            co_await controller().setFlag(name);
            co_return Value();
        };
    case PageCommand::CheckUpdate:
        return [this, c](CommandArgs) -> QCoro::Task<Value> {
            co_await ready();
            // The argument marks the check as asked for by the user, as opposed to one made by the
            // program.
            co_await c->updates->check(true);
            co_return Value();
        };
    case PageCommand::InstallUpdate:
        return [this, c](CommandArgs) -> QCoro::Task<Value> {
            co_await ready();
            co_await c->updates->install();
            co_return Value();
        };
    case PageCommand::HideUpdate:
        return [this, c](CommandArgs) -> QCoro::Task<Value> {
            co_await ready();
            c->updates->hide();
            co_return Value();
        };
    }
    // Reached only by a value without a case above. The handler is then empty and has nothing to
    // call.
    return {};
}

} // namespace mondrivak
