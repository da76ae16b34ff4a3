#pragma once

#include <QString>
#include <optional>

namespace mondrivak {

// The addon's state in one installation after a reconciliation.
struct AddonState {
    enum class Kind {
        DevLink,   // the addon folder is a link to a developer's copy: never touched
        Unmanaged, // off by default and an addon folder is there: left alone
        Absent,    // off, and there is no addon folder
        Removed,   // switched off by the player, and this call removed the addon
        Installed, // on, and the addon folder holds the shipped version
        Error,     // reconciling failed
    };

    Kind kind = Kind::Absent;
    QString version;                // Installed: the shipped version
    bool updated = false;           // Installed: this call copied the shipped addon in
    std::optional<QString> warning; // Installed: a repair or clean-up that failed
    QString message;                // Error: the display text of the failure

    static AddonState devLink() { return of(Kind::DevLink); }
    static AddonState unmanaged() { return of(Kind::Unmanaged); }
    static AddonState absent() { return of(Kind::Absent); }
    static AddonState removed() { return of(Kind::Removed); }
    // An empty warning text counts as no warning.
    static AddonState installed(QString version, bool updated, QString warning = {});
    static AddonState error(QString message);

    static AddonState of(Kind kind) {
        AddonState state;
        state.kind = kind;
        return state;
    }

    friend bool operator==(const AddonState&, const AddonState&) = default;
};

// "dev-link", "unmanaged", "absent", "removed", "installed" or "error".
QString addonStateKindText(AddonState::Kind kind);

} // namespace mondrivak
