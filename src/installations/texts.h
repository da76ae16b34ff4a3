#pragma once

#include <QString>

namespace mondrivak::installationTexts {

// The installer's own display texts; every other failure is shown through describeError.
inline const QString shippedAddonMissingText =
    QStringLiteral("addon Mondrivak mancante nella cartella del programma: reinstalla Mondrivak "
                   "Companion");

} // namespace mondrivak::installationTexts
