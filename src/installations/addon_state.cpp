/*
 * Builds the states that carry more than their kind and gives each kind a fixed text. Fields that
 * a kind does not use keep their defaults.
 */
#include "installations/addon_state.h"

namespace mondrivak {

AddonState AddonState::installed(QString version, bool updated, QString warning) {
    AddonState state = of(Kind::Installed);
    state.version = std::move(version);
    state.updated = updated;
    // With an empty text the optional stays unset; one that held an empty string would compare
    // unequal to a state without a warning.
    if (!warning.isEmpty())
        state.warning = std::move(warning);
    return state;
}

AddonState AddonState::error(QString message) {
    AddonState state = of(Kind::Error);
    state.message = std::move(message);
    return state;
}

QString addonStateKindText(AddonState::Kind kind) {
    switch (kind) {
    case AddonState::Kind::DevLink:
        return QStringLiteral("dev-link");
    case AddonState::Kind::Unmanaged:
        return QStringLiteral("unmanaged");
    case AddonState::Kind::Absent:
        return QStringLiteral("absent");
    case AddonState::Kind::Removed:
        return QStringLiteral("removed");
    case AddonState::Kind::Installed:
        return QStringLiteral("installed");
    case AddonState::Kind::Error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace mondrivak
