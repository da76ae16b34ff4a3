#pragma once

#include "foundation/value.h"

#include <QByteArray>
#include <QStringView>

namespace mondrivak {

// The longest text that appendLua makes, in bytes. A text is about as long as the JSON it comes
// from, plus an indent on every line that grows with the nesting: a value well within the
// portal's answer bound, nested deep, could otherwise make a text hundreds of times its size.
// Four times the answer bound leaves room for any real feed.
inline constexpr qsizetype maxLuaTextBytes = 64 * 1024 * 1024;

// Appends the Lua source text of a value to `text` as UTF-8 (a lone surrogate, which UTF-8
// cannot hold, as U+FFFD): lists become sequences, records keyed tables (absent members left
// out), absent values nil. `indent` begins the line of the value's closing brace. Fails with
// Error for a number that is not finite, for nesting deeper than maxNestingDepth and for a text
// (what `text` held included) longer than maxLuaTextBytes, which it stops making as soon as it
// gets there; `text` is then as it was. Made where it is written: a feed's text is megabytes.
void appendLua(QByteArray& text, const Value& value, QStringView indent = {});

// A Lua string literal between double quotes, as UTF-8.
QByteArray quoteLuaString(QStringView text);

// A record key as a bare name, or bracketed and quoted when it cannot stand bare, as UTF-8.
QByteArray formatLuaKey(QStringView key);

} // namespace mondrivak
