/*
 * Turns an enablement into its text and derives it from the player's stored choice, falling back
 * on the flavour's default.
 */
#include "installations/enablement.h"

#include "foundation/paths.h"

namespace mondrivak {

QString enablementText(Enablement enablement) {
    switch (enablement) {
    case Enablement::On:
        return QStringLiteral("on");
    case Enablement::OffDefault:
        return QStringLiteral("off-default");
    case Enablement::OffUser:
        return QStringLiteral("off-user");
    }
    return {};
}

Enablement enablementOf(const Installation& installation, const Record& addonOverrides) {
    const Value* choice = addonOverrides.find(pathKey(installation.path));
    // A stored value that is not a boolean, such as the text "true", counts as no choice.
    if (!choice || !choice->isBool())
        return installation.defaultEnabled ? Enablement::On : Enablement::OffDefault;
    return choice->toBool() ? Enablement::On : Enablement::OffUser;
}

} // namespace mondrivak
