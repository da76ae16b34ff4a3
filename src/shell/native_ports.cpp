/*
 * Calls the native commands by name and converts between C++ types and the command layer's Value
 * and Record. No exception is caught here, so one thrown by invokeCommand reaches the awaiting
 * caller. resolveRoots chains two commands: it gathers candidates with wow_install_roots, then
 * puts each distinct one to allow_wow_root.
 */
#include "shell/native_ports.h"

#include "foundation/paths.h"

namespace mondrivak {

// Keeps a reference, so the table must outlive this object and its pending calls.
NativeKeychain::NativeKeychain(const CommandTable& commands)
    : m_commands(commands) {}

QCoro::Task<std::optional<QString>> NativeKeychain::get() {
    const Value token = co_await invokeCommand(m_commands, QStringLiteral("keychain_get"));
    if (!token.isText())
        co_return std::nullopt;
    co_return token.toText();
}

QCoro::Task<> NativeKeychain::set(QString token) {
    Record args;
    args.set(QStringLiteral("token"), token);
    co_await invokeCommand(m_commands, QStringLiteral("keychain_set"), args);
}

QCoro::Task<> NativeKeychain::remove() {
    co_await invokeCommand(m_commands, QStringLiteral("keychain_delete"));
}

QCoro::Task<> setTrayTooltip(const CommandTable& commands, QString text) {
    Record args;
    args.set(QStringLiteral("text"), text);
    co_await invokeCommand(commands, QStringLiteral("set_tray_tooltip"), args);
}

QCoro::Task<QStringList> resolveRoots(const CommandTable& commands, QStringList manualRoots) {
    const Value registry = co_await invokeCommand(commands, QStringLiteral("wow_install_roots"));
    QStringList candidates;
    for (const Value& root : registry.toList())
        candidates.append(rootOf(root.toText()));
    for (const QString& root : manualRoots)
        candidates.append(rootOf(root));

    // The two lists run in parallel. With registry roots A and B and a manual root that has A's
    // key but another spelling, the result is the manual spelling first, then B.
    QStringList keys;
    QStringList spelled;
    for (const QString& candidate : candidates) {
        const QString key = pathKey(candidate);
        const qsizetype at = keys.indexOf(key);
        if (at < 0) {
            keys.append(key);
            spelled.append(candidate);
        } else {
            spelled[at] = candidate;
        }
    }

    QStringList accepted;
    for (const QString& candidate : spelled) {
        Record args;
        args.set(QStringLiteral("path"), candidate);
        // One folder is asked at a time, which keeps the accepted roots in candidate order.
        const Value granted =
            co_await invokeCommand(commands, QStringLiteral("allow_wow_root"), args);
        if (granted.toBool())
            accepted.append(normalizePath(candidate));
    }
    co_return accepted;
}

} // namespace mondrivak
