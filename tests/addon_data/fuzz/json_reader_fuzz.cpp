// Any bytes: the JSON reader gives a value or its failure, never a crash; a value it reads
// writes back to the same JSON (unless it holds an infinity), and its Lua text is always inside the
// saved-variables subset.
#include "addon_data/lua_reader.h"
#include "addon_data/lua_writer.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "foundation/utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace mondrivak;

namespace {

// A number beyond double range reads as an infinity, which is written as null, as a browser
// writes it; null reads back as absent, so such a value does not come back whole.
bool holdsInfinity(const Value& value) {
    if (value.isNumber())
        return !std::isfinite(value.toNumber());
    if (value.isList()) {
        for (const Value& item : value.toList()) {
            if (holdsInfinity(item))
                return true;
        }
    }
    if (value.isRecord()) {
        for (const auto& [key, member] : value.toRecord()) {
            if (holdsInfinity(member))
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Value value;
    try {
        value = parseJson(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Error&) {
        return 0;
    }
    const QString json = toJson(value);
    if (!holdsInfinity(value) && toJson(parseJson(json.toUtf8())) != json)
        std::abort();
    QByteArray lua = "X = ";
    try {
        appendLua(lua, value);
    } catch (const Error&) {
        return 0; // a number Lua cannot hold, or nesting past the bound
    }
    try {
        parseSavedVariables(decodeUtf8(lua));
    } catch (const LuaParseError&) {
        std::abort();
    }
    return 0;
}
