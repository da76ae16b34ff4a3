// lua-write: reads one JSON value on standard input and prints its Lua source text.
// Exit status: 0 written, 1 the input or the value could not be turned into Lua.
#include "addon_data/lua_writer.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "foundation/utf8.h"

#include <QFile>
#include <cstdio>

using namespace mondrivak;

namespace {

void print(FILE* stream, QByteArray bytes) {
    bytes += '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

} // namespace

int main() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        print(stderr, encodeUtf8(input.errorString()));
        return 1;
    }
    try {
        QByteArray lua;
        appendLua(lua, parseJson(input.readAll()));
        print(stdout, std::move(lua));
        return 0;
    } catch (const std::exception& error) {
        print(stderr, encodeUtf8(describeError(error)));
        return 1;
    }
}
