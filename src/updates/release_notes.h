#pragma once

#include "updates/update_state.h"

#include <QList>
#include <QString>
#include <optional>

namespace mondrivak {

// An update's notes text, one note per non-blank line; "App:" and "Addon:" lines carry a scope.
QList<ReleaseNote> parseReleaseNotes(const std::optional<QString>& body);

} // namespace mondrivak
