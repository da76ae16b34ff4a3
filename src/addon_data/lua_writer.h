#pragma once

#include "foundation/value.h"

#include <QString>

namespace mondrivak {

// The Lua source text of a value: lists become sequences, records keyed tables (absent members
// left out), absent values nil. `indent` begins the line of the value's closing brace. Fails
// with Error for a number that is not finite, and for nesting deeper than maxNestingDepth.
QString serializeLua(const Value& value, const QString& indent = QString());

// A Lua string literal between double quotes.
QString quoteLuaString(const QString& text);

// A record key as a bare name, or bracketed and quoted when it cannot stand bare.
QString formatLuaKey(const QString& key);

} // namespace mondrivak
