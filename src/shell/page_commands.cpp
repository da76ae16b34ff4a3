/*
 * Fills the shell's command table with coroutine handlers that need nothing but the shell itself.
 * Two of them copy their texts into a record and await a dialog of the window, three reach the
 * start entry on a worker, and one answers at once with the version. The handlers keep a plain
 * pointer to the shell, so the table must not run them once the shell is gone.
 */
#include "shell/page_commands.h"

#include "foundation/async.h"
#include "foundation/error.h"
#include "shell/shell.h"
#include "shell/window_host.h"

namespace mondrivak {

namespace {

// Throws while nothing is registered, so a handler fails its command instead of following a null
// pointer. The check belongs in each call, because the commands are added before the set-up step
// registers the entry.
const platform::StartWithSystem& startWithSystem(Shell& shell) {
    if (!shell.startWithSystem())
        throw Error(QStringLiteral("start with the system is not registered"));
    return *shell.startWithSystem();
}

} // namespace

void addShellPageCommands(Shell& shell) {
    CommandTable& commands = shell.commands();
    Shell* s = &shell;

    // The dialogs open in the window's process, over the window; one whose window goes away
    // counts as cancelled.
    commands.add(QStringLiteral("pick_folder"), [s](CommandArgs args) -> QCoro::Task<Value> {
        Record dialog;
        dialog.set(QStringLiteral("title"), args.text(QStringLiteral("title")));
        // The last argument is the answer for a dialog that ends without one: an empty value here,
        // false for the confirmation.
        const Value folder =
            co_await s->window().openDialog(QStringLiteral("pick_folder"), dialog, Value());
        co_return folder;
    });
    commands.add(QStringLiteral("ask_confirmation"), [s](CommandArgs args) -> QCoro::Task<Value> {
        Record dialog;
        for (const char* key : {"title", "message", "okLabel", "cancelLabel"})
            dialog.set(QString::fromLatin1(key), args.text(QString::fromLatin1(key)));
        const Value confirmed =
            co_await s->window().openDialog(QStringLiteral("ask_confirmation"), dialog, false);
        co_return confirmed;
    });
    commands.add(QStringLiteral("start_with_system_enabled"),
                 [s](CommandArgs) -> QCoro::Task<Value> {
                     const platform::StartWithSystem& entry = startWithSystem(*s);
                     // The worker uses the entry by reference, so the entry must stay registered
                     // until the awaited call is done.
                     auto query = [&entry] { return entry.isEnabled(); };
                     const bool enabled = co_await onWorker(std::move(query));
                     co_return enabled;
                 });
    commands.add(QStringLiteral("enable_start_with_system"),
                 [s](CommandArgs) -> QCoro::Task<Value> {
                     const platform::StartWithSystem& entry = startWithSystem(*s);
                     auto enable = [&entry] { entry.enable(); };
                     co_await onWorker(std::move(enable));
                     co_return Value();
                 });
    commands.add(QStringLiteral("disable_start_with_system"),
                 [s](CommandArgs) -> QCoro::Task<Value> {
                     const platform::StartWithSystem& entry = startWithSystem(*s);
                     auto disable = [&entry] { entry.disable(); };
                     co_await onWorker(std::move(disable));
                     co_return Value();
                 });
    commands.add(QStringLiteral("app_version"),
                 [s](CommandArgs) -> QCoro::Task<Value> { co_return s->appVersion(); });
}

} // namespace mondrivak
