#pragma once

#include "foundation/value.h"

#include <QByteArray>

namespace mondrivak {

// Nesting deeper than this fails as malformed input instead of exhausting the stack; the same
// bound holds for the writers of the program's data formats.
inline constexpr int maxNestingDepth = 512;

// Reads one JSON text. The bytes are decoded as UTF-8 first, invalid sequences becoming U+FFFD;
// object members keep the order of their first appearance. Fails with Error.
Value parseJson(QByteArrayView bytes);

// Compact JSON as a browser's JSON serialiser writes it: members in key order, absent members
// left out, absent list items and non-finite numbers as null.
QString toJson(const Value& value);

} // namespace mondrivak
