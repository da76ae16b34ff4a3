#pragma once

#include "foundation/value.h"

#include <QString>

namespace mondrivak {

// What Lua 5.1's parser allows one chunk, as the game's Lua compiles it.
namespace lua51 {
// Syntax levels: each expression, and the chunk itself, takes one, and the C calls that the
// loader is itself inside count against the same limit (LUAI_MAXCCALLS).
inline constexpr int maxSyntaxLevels = 200;
// A function's registers: every register index stays below this (MAXSTACK).
inline constexpr int maxRegisters = 250;
// A function's distinct constants (MAXARG_Bx).
inline constexpr int maxConstants = 262143;
// The highest constant index an instruction can name directly (MAXINDEXRK); a constant past it
// is loaded into a register first.
inline constexpr int maxDirectConstant = 255;
// List items wait in registers until this many are stored in one go (LFIELDS_PER_FLUSH).
inline constexpr int listItemsPerFlush = 50;
} // namespace lua51

// The C levels that the game's loader may already hold when it starts parsing the file. The stock
// interpreter holds one for a script and two for a file that a script loads; the rest is room for
// a loader that sits deeper.
inline constexpr int luaLoaderLevels = 10;

// Fails with Error unless the chunk `<globalName> = <appendLua's text of value>` loads in Lua 5.1:
// it follows the parser over the text that the writer makes, counting syntax levels, registers and
// distinct constants as the parser does. Numbers that are not finite are left to appendLua.
void checkLuaLoads(const QString& globalName, const Value& value);

} // namespace mondrivak
