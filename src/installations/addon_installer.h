#pragma once

#include "addon_data/addon_bundle.h"
#include "addon_data/addon_layout.h"
#include "foundation/ports.h"
#include "installations/addon_state.h"
#include "installations/enablement.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// Beside the addon folder in Interface/AddOns: the new copy while it is built, and the
// previous copy while the two are swapped.
inline const QString stagingFolderName = QStringLiteral(".mondrivak-staging");
inline const QString oldFolderName = QStringLiteral(".mondrivak-old");

// The value of the first "## Version:" line of a table of contents, or nothing.
std::optional<QString> readTocVersion(const QString& text);

// Brings the addon in one installation in line with its enablement: first repairs what an
// interrupted update left in Interface/AddOns, then installs or updates the shipped addon
// (on), leaves the folder alone (off by default) or removes the addon and feed folders (off by
// the player's choice). A linked addon folder is never touched. One port call at a time; never
// fails: every failure becomes a state.
QCoro::Task<AddonState> reconcileAddon(FileSystemPort& fs, Installation installation,
                                       Enablement enablement, AddonBundle bundle);

} // namespace mondrivak
