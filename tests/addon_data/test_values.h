#pragma once

#include "addon_data/lua_writer.h"
#include "foundation/json.h"
#include "foundation/utf8.h"
#include "foundation/value.h"

#include <QString>
#include <ostream>

namespace mondrivak::test {

// A record of top-level variables as compact JSON, an absent value written as null.
inline QString dumpVariables(const Record& record) {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto& [name, value] : record) {
        if (!first)
            out += u',';
        first = false;
        out += toJson(Value(name)) + u':' +
               (value.isAbsent() ? QStringLiteral("null") : toJson(value));
    }
    return out + u'}';
}

inline Value json(const char* text) {
    return parseJson(QByteArray(text));
}

// The Lua text that the writer makes of a value, as a text to compare.
inline QString luaText(const Value& value, QStringView indent = {}) {
    QByteArray text;
    appendLua(text, value, indent);
    return decodeUtf8(text, ByteOrderMark::Keep);
}

} // namespace mondrivak::test

namespace mondrivak {

inline void PrintTo(const Value& value, std::ostream* os) {
    *os << toJson(value).toStdString();
}

} // namespace mondrivak
