#pragma once

#include "foundation/value.h"

#include <QString>

namespace mondrivak {

// The longest text that serializeLua makes, in UTF-16 code units. A text is about as long as
// the JSON it comes from, plus an indent on every line that grows with the nesting: a value well
// within the portal's answer bound, nested deep, could otherwise make a text hundreds of times
// its size. Four times the answer bound leaves room for any real feed.
inline constexpr qsizetype maxLuaTextLength = 64 * 1024 * 1024;

// The Lua source text of a value: lists become sequences, records keyed tables (absent members
// left out), absent values nil. `indent` begins the line of the value's closing brace. Fails
// with Error for a number that is not finite, for nesting deeper than maxNestingDepth and for a
// text longer than maxLuaTextLength, which it stops making as soon as it gets there.
QString serializeLua(const Value& value, const QString& indent = QString());

// A Lua string literal between double quotes.
QString quoteLuaString(const QString& text);

// A record key as a bare name, or bracketed and quoted when it cannot stand bare.
QString formatLuaKey(const QString& key);

} // namespace mondrivak
