// Any bytes: the JSON reader gives a value or its failure, never a crash; a value it reads
// writes back to the same JSON, and its Lua text is always inside the saved-variables subset.
#include "addon_data/lua_reader.h"
#include "addon_data/lua_writer.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "foundation/utf8.h"

#include <cstdint>
#include <cstdlib>

using namespace mondrivak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Value value;
    try {
        value = parseJson(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Error&) {
        return 0;
    }
    const QString json = toJson(value);
    if (toJson(parseJson(json.toUtf8())) != json)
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
