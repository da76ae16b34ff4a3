#pragma once

#include "foundation/json.h"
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

} // namespace mondrivak::test

namespace mondrivak {

inline void PrintTo(const Value& value, std::ostream* os) {
    *os << toJson(value).toStdString();
}

} // namespace mondrivak
