#pragma once

#include "addon_data/addon_layout.h"
#include "foundation/ports.h"

#include <QList>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// The installations under the given game roots: every flavour folder whose `.flavor.info`
// names a flavour, each once (paths compared case-insensitively). Ordered by the flavour's
// place in flavorTable, then by flavour id and by path in the user's language. Never fails: a
// root or a marker that cannot be read contributes nothing.
QCoro::Task<QList<Installation>> discoverInstallations(FileSystemPort& fs, QStringList roots);

} // namespace mondrivak
