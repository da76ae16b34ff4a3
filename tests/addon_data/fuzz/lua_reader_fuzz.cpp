// Any bytes: the reader gives a value or one of its own failures, never a crash; whatever it
// reads, the writer writes back as Lua that the reader reads as the same value.
#include "addon_data/lua_reader.h"
#include "addon_data/lua_writer.h"
#include "foundation/utf8.h"

#include <cstdint>
#include <cstdlib>

using namespace mondrivak;

namespace {

// The reader drops a byte-order mark at the start of a string, so such a text does not come
// back whole.
bool startsAnyTextWithBom(const Value& value) {
    if (value.isText())
        return value.toText().startsWith(QChar(0xFEFF));
    if (value.isList()) {
        for (const Value& item : value.toList()) {
            if (startsAnyTextWithBom(item))
                return true;
        }
    }
    if (value.isRecord()) {
        for (const auto& [key, member] : value.toRecord()) {
            if (key.startsWith(QChar(0xFEFF)) || startsAnyTextWithBom(member))
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        decodeUtf8(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        tokenizeLua(text);
    } catch (const LuaParseError&) {
    }
    Record variables;
    try {
        variables = parseSavedVariables(text);
    } catch (const Error&) {
        return 0;
    }
    for (const auto& [name, value] : variables) {
        if (value.isAbsent() || startsAnyTextWithBom(value))
            continue;
        QByteArray lua = "X = ";
        appendLua(lua, value);
        if (!(parseSavedVariables(decodeUtf8(lua)).get(u"X") == value))
            std::abort();
    }
    return 0;
}
