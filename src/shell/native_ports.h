#pragma once

#include "foundation/ports.h"
#include "shell/commands.h"

#include <QStringList>

namespace mondrivak {

// The KeychainPort of the program: the keychain commands, called as the page would call them.
class NativeKeychain final : public KeychainPort {
public:
    explicit NativeKeychain(const CommandTable& commands);

    QCoro::Task<std::optional<QString>> get() override;
    QCoro::Task<> set(QString token) override;
    QCoro::Task<> remove() override;

private:
    const CommandTable& m_commands;
};

// Replaces the tray icon's tooltip through `set_tray_tooltip`.
QCoro::Task<> setTrayTooltip(const CommandTable& commands, QString text);

// The game roots that a round may use: the registry's candidates, then the player's own, each
// taken to its root, without repeats (a root keeps its first place and its last spelling), each
// granted to the file scope by `allow_wow_root`; those refused are left out.
QCoro::Task<QStringList> resolveRoots(const CommandTable& commands, QStringList manualRoots);

} // namespace mondrivak
