/*
 * Connects the sync and update controllers to the shell in both directions. On the way in, a
 * command waits for start-up and then calls a controller; on the way out, a change in a controller
 * pushes a snapshot of its state to the window. The start method hands the shell's services to the
 * bootstrap as a set of ports, and the bootstrap's outcome settles one completion on which the
 * commands wait. The commands may be added before the start, but the shell's updater must be
 * registered by then.
 */
#include "shell/page_logic.h"

#include "config/url_scope.h"
#include "foundation/error.h"
#include "portal/network_transport.h"
#include "portal/portal_client.h"
#include "shell/shell.h"
#include "shell/window_host.h"
#include "sync/app_state.h"
#include "sync/bootstrap.h"
#include "sync/controller.h"
#include "updates/update_controller.h"
#include "updates/update_state.h"
#include "updates/updater_port.h"

#include <QUrl>

namespace mondrivak {

namespace {

const QString appStateEvent = QStringLiteral("appState");
const QString updateStateEvent = QStringLiteral("updateState");

// The start with the system through the shell's own commands.
class ShellAutostart final : public AutostartPort {
public:
    // Keeps a reference to the table, which therefore has to outlive this port.
    explicit ShellAutostart(const CommandTable& commands)
        : m_commands(commands) {}

    QCoro::Task<bool> isEnabled() override {
        // Going through the command keeps the worker hop and the error for a missing entry in one
        // place, the command's own handler.
        const Value enabled =
            co_await invokeCommand(m_commands, QStringLiteral("start_with_system_enabled"));
        co_return enabled.toBool();
    }
    QCoro::Task<> enable() override {
        co_await invokeCommand(m_commands, QStringLiteral("enable_start_with_system"));
    }

private:
    const CommandTable& m_commands;
};

// Requests of the portal client reach only the origins of the HTTP scope.
class ScopedTransport final : public HttpTransport {
public:
    ScopedTransport(HttpTransportPtr inner, HttpScope scope)
        : m_inner(std::move(inner))
        , m_scope(std::move(scope)) {}

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override {
        // The address is read before the request is moved on, since the request must not be used
        // after that.
        const QUrl url(request.url);
        // A refused address ends in an exception here, before the inner transport sees the
        // request.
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
    // The result is not awaited: the caller goes on at once while the check takes its own course.
    // The page's command awaits the same call instead.
    void check(bool manual) override { m_updates->check(manual); }

private:
    std::shared_ptr<UpdateController> m_updates;
};

// Pairs a state with its revision so that the page can put what it receives in order: of revisions
// 4 and 5, the record with 5 is the newer.
Value snapshot(qint64 revision, Value state) {
    Record record;
    record.set(QStringLiteral("revision"), revision);
    record.set(QStringLiteral("state"), std::move(state));
    return record;
}

} // namespace

// The key store and the autostart port work through the shell's command table, so the shell must
// outlive this object.
PageLogic::PageLogic(Shell& shell)
    : m_shell(shell)
    , m_fs(shell.fileScope())
    , m_keychain(shell.commands())
    , m_autostart(std::make_unique<ShellAutostart>(shell.commands())) {}

// Defined here, where the bootstrap and the port are complete types: the header only declares
// them, and a unique_ptr cannot delete an incomplete type.
PageLogic::~PageLogic() = default;

// Builds the ports and sets the bootstrap going without waiting for its end. Commands that arrive
// in the meantime are held by ready().
void PageLogic::start() {
    Shell& shell = m_shell;
    const CommandTable& commands = shell.commands();
    const auto context = shell.config().context;
    // One transport serves each portal client made below; the clients differ in their token only.
    auto transport =
        std::make_shared<ScopedTransport>(makeNetworkTransport(), context->access.http);

    // The initialisers match the fields by position, so a port added or moved in the struct has to
    // be added or moved here as well.
    BootstrapPorts ports{
        m_fs,
        m_keychain,
        shell.clock(),
        *m_autostart,
        [&shell]() -> QCoro::Task<QString> {
            // The folder is looked up when the bootstrap asks, so a missing one becomes a failure
            // of start-up that the page's commands report.
            const auto folder = shell.appDataFolder();
            if (!folder)
                throw Error(QStringLiteral("no application data folder"));
            co_return *folder;
        },
        [&shell](QString relative) -> QCoro::Task<QString> {
            co_return shell.resourceFolder() + u'/' + relative;
        },
        [&shell]() -> QCoro::Task<QString> { co_return shell.appVersion(); },
        [transport, portal = shell.config().portalBaseUrl](std::optional<QString> token) {
            return makePortalClient(portal, transport, std::move(token));
        },
        [&commands](QStringList manualRoots) {
            return resolveRoots(commands, std::move(manualRoots));
        },
        [&shell](QString url) -> QCoro::Task<> {
            const QUrl address(url);
            // A false answer is turned into an error, as the port returns nothing by which its
            // caller could notice it.
            if (!shell.openExternal(address))
                throw Error(OpenerScope::refusal(address));
            co_return;
        },
        [&shell](QString event, std::function<void()> handler) -> QCoro::Task<> {
            // The handler takes no arguments, so the event's value is dropped here.
            shell.events().listen(event,
                                  [handler = std::move(handler)](const Value&) { handler(); });
            co_return;
        },
        [&commands](QString text) { return setTrayTooltip(commands, std::move(text)); },
        [this](Controller& controller) -> std::shared_ptr<UpdateHooks> {
            // The pauser lives as long as the update controller that holds it by reference.
            Controller* sync = &controller;
            auto pauser = std::shared_ptr<SyncPauser>(makeSyncPauser(
                [sync] { return sync->pauseSync(); }, [sync] { sync->resumeSync(); }));
            auto* updates = new UpdateController(m_shell.updater(), *pauser);
            // The deleter holds a share of the pauser. When the last owner lets go, the controller
            // is deleted first and the deleter, with its share, goes afterwards, so the reference
            // inside the controller stays valid to the end.
            m_updates = std::shared_ptr<UpdateController>(
                updates, [pauser](UpdateController* u) { delete u; });
            controller.subscribe([this] { pushAppState(); });
            // Subscribed only after m_updates is set, because the callback reads the state through
            // that member.
            m_updates->subscribe([this] { pushUpdateState(); });
            return std::make_shared<UpdateHooksOver>(m_updates);
        },
        {},
    };
    // Stored before it runs: the callbacks and the commands reach the controller through this
    // member.
    m_bootstrap = std::make_unique<Bootstrap>(std::move(ports));
    runBootstrap();
}

// Nobody awaits this task, so both outcomes go into m_started. An exception kept there reaches the
// page through the commands instead of being lost.
QCoro::Task<> PageLogic::runBootstrap() {
    try {
        co_await m_bootstrap->run();
        m_started.complete();
    } catch (...) {
        m_started.fail(std::current_exception());
    }
}

// Returns at once when start-up is over, suspends while it is running, and throws start-up's
// exception if it failed.
QCoro::Task<> PageLogic::ready() {
    co_await m_started;
}

// The revision rises before the push, so the first push carries 1 and a snapshot taken before any
// push carries 0.
void PageLogic::pushAppState() {
    m_shell.window().push(
        appStateEvent,
        snapshot(++m_appRevision, appStateToValue(*m_bootstrap->controller()->getState())));
}

// Counts apart from the app state: a push of one leaves the other's revision as it was.
void PageLogic::pushUpdateState() {
    m_shell.window().push(updateStateEvent,
                          snapshot(++m_updateRevision, updateStateToValue(*m_updates->getState())));
}

void PageLogic::addCommands() {
    CommandTable& commands = m_shell.commands();
    // Every command waits for start-up, so that the page never meets a half-made controller.
    auto controller = [this]() -> Controller& { return *m_bootstrap->controller(); };

    commands.add(
        QStringLiteral("snapshots"), [this, controller](CommandArgs) -> QCoro::Task<Value> {
            co_await ready();
            // Nothing suspends from here to the return, so each revision belongs to the state read
            // beside it. The revisions are not raised, since nothing is pushed.
            Record app;
            app.set(QStringLiteral("revision"), m_appRevision);
            app.set(QStringLiteral("state"), appStateToValue(*controller().getState()));
            Record update;
            update.set(QStringLiteral("revision"), m_updateRevision);
            update.set(QStringLiteral("state"), updateStateToValue(*m_updates->getState()));
            Record both;
            both.set(QStringLiteral("app"), app);
            both.set(QStringLiteral("update"), update);
            co_return both;
        });
    commands.add(QStringLiteral("link"), [this, controller](CommandArgs) -> QCoro::Task<Value> {
        co_await ready();
        co_await controller().link();
        co_return Value();
    });
    commands.add(QStringLiteral("cancelLink"),
                 [this, controller](CommandArgs) -> QCoro::Task<Value> {
                     co_await ready();
                     controller().cancelLink();
                     co_return Value();
                 });
    commands.add(QStringLiteral("syncNow"), [this, controller](CommandArgs) -> QCoro::Task<Value> {
        co_await ready();
        // Not awaited, unlike the link and unlink calls: the page gets its answer without waiting
        // for a round.
        controller().syncNow();
        co_return Value();
    });
    commands.add(QStringLiteral("unlink"), [this, controller](CommandArgs) -> QCoro::Task<Value> {
        co_await ready();
        co_await controller().unlink();
        co_return Value();
    });
    commands.add(QStringLiteral("setAddonEnabled"),
                 [this, controller](CommandArgs args) -> QCoro::Task<Value> {
                     // Arguments are read before the wait, so one that cannot be decoded fails
                     // without waiting for start-up.
                     const QString path = args.text(QStringLiteral("path"));
                     const bool enabled = args.boolean(QStringLiteral("enabled"));
                     co_await ready();
                     co_await controller().setAddonEnabled(path, enabled);
                     co_return Value();
                 });
    commands.add(QStringLiteral("addRoot"),
                 [this, controller](CommandArgs args) -> QCoro::Task<Value> {
                     const QString path = args.text(QStringLiteral("path"));
                     co_await ready();
                     // The page gets the controller's own answer, because a call that succeeds may
                     // still have added nothing.
                     const bool added = co_await controller().addRoot(path);
                     co_return added;
                 });
    commands.add(QStringLiteral("removeRoot"),
                 [this, controller](CommandArgs args) -> QCoro::Task<Value> {
                     const QString path = args.text(QStringLiteral("path"));
                     co_await ready();
                     co_await controller().removeRoot(path);
                     co_return Value();
                 });
    commands.add(
        QStringLiteral("setFlag"), [this, controller](CommandArgs args) -> QCoro::Task<Value> {
            // Only the two listed names are accepted; a new flag has to be added here before the
            // page can set it.
            const QString name =
                args.oneOf(QStringLiteral("name"),
                           {QStringLiteral("trayHintShown"), QStringLiteral("autostartApplied")});
            co_await ready();
            co_await controller().setFlag(name);
            co_return Value();
        });
    commands.add(QStringLiteral("checkUpdate"), [this](CommandArgs) -> QCoro::Task<Value> {
        co_await ready();
        // The argument marks the check as asked for by the user, as opposed to one made by the
        // program.
        co_await m_updates->check(true);
        co_return Value();
    });
    commands.add(QStringLiteral("installUpdate"), [this](CommandArgs) -> QCoro::Task<Value> {
        co_await ready();
        co_await m_updates->install();
        co_return Value();
    });
    commands.add(QStringLiteral("hideUpdate"), [this](CommandArgs) -> QCoro::Task<Value> {
        co_await ready();
        m_updates->hide();
        co_return Value();
    });
}

} // namespace mondrivak
