#pragma once

#include "foundation/error.h"
#include "foundation/value.h"

#include <QList>
#include <QString>

namespace mondrivak {

// A fault of a saved-variables text against the Lua data subset that the reader accepts. Its
// text is the whole Italian message; callers tell it apart from every other failure.
class LuaParseError : public Error {
public:
    using Error::Error;
};

// One token of a saved-variables text.
struct LuaToken {
    enum class Kind { Name, Number, String, Punct, Eof };

    Kind t = Kind::Eof;
    // Name: its text; Number: the number; String: the decoded text; Punct: the one character;
    // Eof: absent.
    Value v;

    friend bool operator==(const LuaToken&, const LuaToken&) = default;
};

// The tokens of the whole text, the last one Eof. Fails with LuaParseError.
QList<LuaToken> tokenizeLua(const QString& text);

// The top-level assignments of a saved-variables text: name to value (which may be absent).
// Fails with LuaParseError; tables nested deeper than maxNestingDepth fail with a plain Error.
Record parseSavedVariables(const QString& text);

// The value of one table constructor from its entries (no absent values): a list when the keys
// are exactly "1" … "m", otherwise a keyed record; no entries give an empty keyed record.
Value finishLuaTable(Record entries);

} // namespace mondrivak
