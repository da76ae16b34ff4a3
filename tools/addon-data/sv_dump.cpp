// sv-dump FILE: prints the value that the saved-variables reader reads from FILE as compact
// JSON (an absent top-level value as null). Exit status: 0 read, 1 outside the Lua subset,
// 2 any other failure.
#include "addon_data/lua_reader.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "foundation/utf8.h"

#include <QFile>
#include <cstdio>

using namespace mondrivak;

namespace {

void print(FILE* stream, const QString& text) {
    const QByteArray bytes = encodeUtf8(text) + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

QString recordJson(const Record& record) {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto& [name, value] : record) {
        if (!first)
            out += u',';
        first = false;
        out += toJson(Value(name));
        out += u':';
        out += value.isAbsent() ? QStringLiteral("null") : toJson(value);
    }
    return out + u'}';
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("uso: sv-dump FILE\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        print(stderr, file.errorString());
        return 2;
    }
    const QString text = decodeUtf8(file.readAll());
    try {
        print(stdout, recordJson(parseSavedVariables(text)));
        return 0;
    } catch (const LuaParseError& error) {
        print(stderr, error.text());
        return 1;
    } catch (const std::exception& error) {
        print(stderr, describeError(error));
        return 2;
    }
}
