/*
 * Checks the opposite direction, from values to Lua text: layout, number forms, quoting and keys,
 * and the errors for what cannot or must not be written. Whole values go through the luaText
 * helper, while quoteLuaString and formatLuaKey are called directly and compared as UTF-8 bytes.
 * The two bound tests build their input from the limits themselves, so they follow when a limit
 * changes.
 */
#include "addon_data/lua_writer.h"
#include "foundation/error.h"
#include "test_values.h"

#include <gtest/gtest.h>
#include <limits>

namespace mondrivak {
namespace {

using test::json;
using test::luaText;

// Null entries of a record are left out, so one holding nothing else is written as {}. A null in a
// list is written as nil, because leaving it out would shift the items after it. Numbers turn to
// exponents at 1e21 and below 0.000001, and negative zero loses its sign.
TEST(SerializeLua, WritesEachKindOfValue) {
    struct Case {
        Value value;
        QString lua;
    };
    const Case cases[] = {
        {Value(), u"nil"_qs},
        {true, u"true"_qs},
        {false, u"false"_qs},
        {100, u"100"_qs},
        {0.1, u"0.1"_qs},
        {-3, u"-3"_qs},
        {1e21, u"1e+21"_qs},
        {0.000001, u"0.000001"_qs},
        {0.0000001, u"1e-7"_qs},
        {-0.0, u"0"_qs},
        {123456789012345680000.0, u"123456789012345680000"_qs},
        {u"a\"b"_qs, u"\"a\\\"b\""_qs},
        {json("[]"), u"{}"_qs},
        {json("{}"), u"{}"_qs},
        {json("{\"a\":null,\"b\":null}"), u"{}"_qs},
        {json("[null]"), u"{\n  nil,\n}"_qs},
        {json("[1,\"x\",[],[true]]"), u"{\n  1,\n  \"x\",\n  {},\n  {\n    true,\n  },\n}"_qs},
        {json("{\"b\":1,\"1\":5,\"a\":null,\"end\":{\"x-y\":[2]}}"),
         u"{\n  [\"1\"] = 5,\n  b = 1,\n  [\"end\"] = {\n    [\"x-y\"] = {\n      2,\n    },\n  },\n}"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toJson(c.value).toStdString());
        EXPECT_EQ(luaText(c.value), c.lua);
    }
    // The second argument indents the lines after the first; the opening brace gets none. With 4
    // blanks, the item stands at 4 + 2 = 6 and the closing brace at 4.
    EXPECT_EQ(luaText(json("[{\"a\":1}]"), u"    "),
              u"{\n      {\n        a = 1,\n      },\n    }"_qs);
}

TEST(SerializeLua, RefusesNumbersThatAreNotFinite) {
    const std::pair<double, QString> cases[] = {
        {std::numeric_limits<double>::infinity(), u"Infinity"_qs},
        {-std::numeric_limits<double>::infinity(), u"-Infinity"_qs},
        {std::nan(""), u"NaN"_qs},
    };
    for (const auto& [number, text] : cases) {
        try {
            // The bad number comes second in a list, so the error has to surface from inside a
            // table already begun.
            luaText(Value::List{Value(1), Value(number)});
            ADD_FAILURE() << "no failure";
        } catch (const Error& error) {
            EXPECT_EQ(error.text(), u"Numero non rappresentabile in Lua: "_qs + text);
        }
    }
}

TEST(SerializeLua, StopsAtTheNestingBound) {
    Value deep = Value::List{};
    // Gives 2 * maxNestingDepth + 1 lists in one another, counting the empty one at the core.
    for (int i = 0; i < 2 * maxNestingDepth; ++i)
        deep = Value::List{deep};
    EXPECT_THROW(luaText(deep), Error);
}

// Nested deep, a list of short items makes a text many times its own size: the writer stops
// at its bound.
TEST(SerializeLua, StopsAtTheLengthBound) {
    // "{\n", a line of 2 blanks, the quoted text and ",\n" per item, "}"; the last item longer
    // by what is left over.
    const auto listOfLength = [](qsizetype length) {
        // 2 blanks, 1002 for the quoted text and 2 for ",\n". A length of 2020 gives 2 items and a
        // rest of 5, so the last has 1005 characters: 3 + 2 * 1006 + 5 = 2020. The length must be
        // at least 1009, or there is no last item to replace. Plain x characters keep the count of
        // characters equal to that of bytes.
        const qsizetype line = 1006;
        Value::List list(std::size_t((length - 3) / line), Value(QString(1000, u'x')));
        if (const qsizetype rest = (length - 3) % line)
            list.back() = QString(1000 + rest, u'x');
        return Value(list);
    };
    // A text of exactly the limit is still written; one byte more is refused.
    EXPECT_EQ(luaText(listOfLength(maxLuaTextBytes)).size(), maxLuaTextBytes);
    try {
        luaText(listOfLength(maxLuaTextBytes + 1));
        ADD_FAILURE() << "no failure";
    } catch (const Error& error) {
        EXPECT_EQ(error.text(), u"dati del portale troppo grandi da scrivere"_qs);
    }
}

// Control characters get three digits so that a digit after them is not drawn in: a tab written as
// \9 before a 5 would read as \95, an underscore. U+0080 and above pass unescaped.
TEST(QuoteLuaString, EscapesOnlyWhatLuaNeeds) {
    const std::pair<QString, QString> cases[] = {
        {u""_qs, u"\"\""_qs},
        {u"tab\there"_qs, u"\"tab\\009here\""_qs},
        {u"a\nb\rc"_qs, u"\"a\\nb\\rc\""_qs},
        {QString(QChar(0)) + QChar(0x1F) + QChar(0x7F) + QChar(0x80),
         u"\"\\000\\031\\127\u0080\""_qs},
        {u"\"\\"_qs, u"\"\\\"\\\\\""_qs},
        {u"it's è 😀 ]]"_qs, u"\"it's è 😀 ]]\""_qs},
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(quoteLuaString(text), quoted.toUtf8()) << text.toStdString();
}

// Reserved words need brackets because Lua refuses them as bare keys, though the reader here
// accepts them. The check minds case, so End stays bare, and the accented letter in città forces
// brackets.
TEST(FormatLuaKey, LeavesOnlyPlainNamesBare) {
    const std::pair<QString, QString> cases[] = {
        {u"battleTag"_qs, u"battleTag"_qs},
        {u"_x1"_qs, u"_x1"_qs},
        {u"End"_qs, u"End"_qs},
        {u"end"_qs, u"[\"end\"]"_qs},
        {u"nil"_qs, u"[\"nil\"]"_qs},
        {u"goto"_qs, u"[\"goto\"]"_qs},
        {u"a-b"_qs, u"[\"a-b\"]"_qs},
        {u"2x"_qs, u"[\"2x\"]"_qs},
        {u"1"_qs, u"[\"1\"]"_qs},
        {u""_qs, u"[\"\"]"_qs},
        {u"città"_qs, u"[\"città\"]"_qs},
        {u"a\"b"_qs, u"[\"a\\\"b\"]"_qs},
    };
    for (const auto& [key, written] : cases)
        EXPECT_EQ(formatLuaKey(key), written.toUtf8()) << key.toStdString();
}

} // namespace
} // namespace mondrivak
