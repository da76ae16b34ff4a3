/*
 * Checks that text in a small subset of Lua, a run of assignments, is read into values, and that
 * faulty text is refused with the expected Italian message. The tests of whole texts go through
 * parseSavedVariables and compare either the JSON made by dumpVariables or the text of the caught
 * error, while the last ones call tokenizeLua and finishLuaTable directly. The rows rest on one
 * order of judgement: a token fault anywhere in the text is reported first, and a grammar fault or
 * the nesting bound counts only when the whole text splits into tokens.
 */
#include "addon_data/lua_reader.h"
#include "test_values.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace mondrivak {
namespace {

using test::dumpVariables;

// Both texts are zero-terminated UTF-16 literals. QString::fromUtf16 reads up to the terminating
// zero, so a row cannot hold U+0000 in its source.
struct ReadCase {
    const char16_t* source;
    const char16_t* expected; // compact JSON of the variables
};

// Numeric and text keys share one space, so [1] and ["1"] name the same entry and the later one
// wins. Positional items take the keys 1, 2, 3 whatever explicit keys stand beside them: {[1] =
// "x", "y"} ends as ["y"]. Nil inside a table stores nothing, so {a = 1, a = nil} keeps a at 1,
// while at top level X = nil replaces the earlier value with null. A nil item still uses up its
// position: {"a", nil, "c"} gives the keys 1 and 3, and the gap keeps the table from becoming a
// list.
TEST(LuaReader, ReadsValuesOfTheSubset) {
    // A decimal escape takes at most three digits, so '\0659' is byte 65 and then the character 9.
    // Escapes give bytes that are decoded together as UTF-8: \226\130\172 becomes one euro sign, a
    // lone \255 a replacement character. A byte order mark is dropped at the start of a string and
    // kept elsewhere. 0x20000000000001 is 2^53 + 1, which a double cannot hold, so it reads as
    // 9007199254740992. A bare \r does not end a line comment, so in the row with "-- line\r Y =
    // 2" the second assignment is swallowed.
    const ReadCase cases[] = {
        {u"", u"{}"},
        {u"  -- only a comment\n --[[ and a long one ]] \t\r\n\uFEFF", u"{}"},
        {u"MondrivakDB = nil", u"{\"MondrivakDB\":null}"},
        {u"A = 1 B = 2", u"{\"A\":1,\"B\":2}"},
        {u"A = 1; B = 2;", u"{\"A\":1,\"B\":2}"},
        {u"true = 1 local = 2", u"{\"true\":1,\"local\":2}"},
        {u"X = 1; Y = 2; X = nil", u"{\"X\":null,\"Y\":2}"},
        {u"X = {}", u"{\"X\":{}}"},
        {u"X = {nil}", u"{\"X\":{}}"},
        {u"X = {1, 2,}", u"{\"X\":[1,2]}"},
        {u"X = {1; 2, 3;}", u"{\"X\":[1,2,3]}"},
        {u"X = {a = 1, a = 2}", u"{\"X\":{\"a\":2}}"},
        {u"X = {a = 1, a = nil}", u"{\"X\":{\"a\":1}}"},
        {u"X = {\"a\", \"b\"}", u"{\"X\":[\"a\",\"b\"]}"},
        {u"X = {[2] = \"b\", [1] = \"a\"}", u"{\"X\":[\"a\",\"b\"]}"},
        {u"X = {\"a\", nil, \"c\"}", u"{\"X\":{\"1\":\"a\",\"3\":\"c\"}}"},
        {u"X = {\"a\", nil}", u"{\"X\":[\"a\"]}"},
        {u"X = {x = 1, \"a\"}", u"{\"X\":{\"1\":\"a\",\"x\":1}}"},
        {u"X = {[1] = \"x\", \"y\"}", u"{\"X\":[\"y\"]}"},
        {u"X = {[1] = \"a\", [\"1\"] = \"b\"}", u"{\"X\":[\"b\"]}"},
        {u"X = {[7] = \"a\", [\"7\"] = \"b\"}", u"{\"X\":{\"7\":\"b\"}}"},
        {u"X = {[0] = 1, 2}", u"{\"X\":{\"0\":1,\"1\":2}}"},
        {u"X = {x = 1, [3] = 2, [1] = 3, ['01'] = 4, [-1] = 5}",
         u"{\"X\":{\"1\":3,\"3\":2,\"x\":1,\"01\":4,\"-1\":5}}"},
        {u"X = {true = 1, nil = 2, local = 3}", u"{\"X\":{\"true\":1,\"nil\":2,\"local\":3}}"},
        {u"X = {[1.0] = 'a', [0x2] = 'b'}", u"{\"X\":[\"a\",\"b\"]}"},
        {u"X = {[-2] = 1, [1e21] = 2, [1.5] = 3, [- 0] = 4}",
         u"{\"X\":{\"0\":4,\"-2\":1,\"1e+21\":2,\"1.5\":3}}"},
        {u"X = {{}, {{1}}, {a = {b = true}}}", u"{\"X\":[{},[[1]],{\"a\":{\"b\":true}}]}"},
        // Numbers.
        {u"X = 0x1F Y = 0Xff Z = 007", u"{\"X\":31,\"Y\":255,\"Z\":7}"},
        {u"X = .5 Y = 1. Z = 1.e2", u"{\"X\":0.5,\"Y\":1,\"Z\":100}"},
        {u"X = - 5 Y = -\n-- between\n2.5e-3", u"{\"X\":-5,\"Y\":-0.0025}"},
        {u"X = 1e-400 Y = 1.7976931348623157e308", u"{\"X\":0,\"Y\":1.7976931348623157e+308}"},
        {u"X = 123456789012345678901234567890", u"{\"X\":1.2345678901234568e+29}"},
        {u"X = 0x20000000000001", u"{\"X\":9007199254740992}"},
        {u"X = --5\n1", u"{\"X\":1}"},
        {u"X = true Y = false", u"{\"X\":true,\"Y\":false}"},
        // Strings.
        {u"X = '\\65\\066\\0671'", u"{\"X\":\"ABC1\"}"},
        {u"X = '\\0659'", u"{\"X\":\"A9\"}"},
        {u"X = '\\255'", u"{\"X\":\"\uFFFD\"}"},
        {u"X = '\\192\\128'", u"{\"X\":\"\uFFFD\uFFFD\"}"},
        {u"X = '\\239\\187\\191A'", u"{\"X\":\"A\"}"},
        {u"X = 'A\\239\\187\\191'", u"{\"X\":\"A\uFEFF\"}"},
        {u"X = '\uFEFFA\uFEFF'", u"{\"X\":\"A\uFEFF\"}"},
        {u"X = '\\226\\130\\172'", u"{\"X\":\"€\"}"},
        {u"X = 'a\\\r\nb' Y = 'a\\\nb'", u"{\"X\":\"a\\nb\",\"Y\":\"a\\nb\"}"},
        {u"X = \"\\n\\r\\t\\a\\b\\f\\v\\\\\\\"\\'\"",
         u"{\"X\":\"\\n\\r\\t\\u0007\\b\\f\\u000b\\\\\\\"'\"}"},
        {u"X = \"it's\" Y = 'say \"hi\"' Z = 'tab\there\rcr'",
         u"{\"X\":\"it's\",\"Y\":\"say \\\"hi\\\"\",\"Z\":\"tab\\there\\rcr\"}"},
        {u"X = 'è😀' Y = '\\\\😀'", u"{\"X\":\"è😀\",\"Y\":\"\\\\😀\"}"},
        {u"X = '--[[ not a comment ]]'", u"{\"X\":\"--[[ not a comment ]]\"}"},
        // Comments.
        {u"--[==[ spans\nlines ]] and ]=] ]==] X = 1", u"{\"X\":1}"},
        {u"X = 1 --[[ a ]] Y --[=[ b ]=] = 2", u"{\"X\":1,\"Y\":2}"},
        {u"X = 1 -- line\r Y = 2", u"{\"X\":1}"},
        {u"X = 1 --[ not long\nY = 2", u"{\"X\":1,\"Y\":2}"},
    };
    for (const auto& c : cases) {
        const QString source = QString::fromUtf16(c.source);
        SCOPED_TRACE(source.toStdString());
        // An Error thrown by one row is recorded as that row's failure, so the loop can go on to
        // the next.
        try {
            // The comparison is on text, so the order of keys counts too. Whole-number keys come
            // first in ascending order, then the others in the order they were written: x, 3, 1,
            // '01', -1 come out as 1, 3, x, 01, -1.
            EXPECT_EQ(dumpVariables(parseSavedVariables(source)), QString::fromUtf16(c.expected));
        } catch (const Error& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

// Puts the features together in the layout of a real file: bracketed string keys, trailing commas,
// tabs, and "-- [1]" index remarks that must be skipped as line comments.
TEST(LuaReader, ReadsAGameWrittenFile) {
    const QString source =
        QStringLiteral("\n"
                       "MondrivakDB = {\n"
                       "\t[\"outbox\"] = {\n"
                       "\t\t{\n"
                       "\t\t\t[\"id\"] = \"a1b2c3d4\",\n"
                       "\t\t\t[\"note\"] = \"Arrivo alle \\\"21\\\"\\\\ciao\\n\",\n"
                       "\t\t\t[\"queuedAt\"] = 1712345678,\n"
                       "\t\t\t[\"answers\"] = {\n"
                       "\t\t\t\t[\"roles\"] = {\n"
                       "\t\t\t\t\t\"Tank\", -- [1]\n"
                       "\t\t\t\t\t\"Healer\", -- [2]\n"
                       "\t\t\t\t},\n"
                       "\t\t\t},\n"
                       "\t\t}, -- [1]\n"
                       "\t},\n"
                       "\t[\"minimap\"] = {\n"
                       "\t\t[\"hide\"] = false,\n"
                       "\t\t[\"angle\"] = -12.25,\n"
                       "\t},\n"
                       "}\n"
                       "MondrivakCharDB = nil\n");
    // The one-item outbox has to come out as a list although its item is a table, and the final
    // nil has to stay visible as null instead of dropping the variable.
    EXPECT_EQ(dumpVariables(parseSavedVariables(source)),
              QStringLiteral("{\"MondrivakDB\":{\"outbox\":[{\"id\":\"a1b2c3d4\",\"note\":"
                             "\"Arrivo alle \\\"21\\\"\\\\ciao\\n\",\"queuedAt\":1712345678,"
                             "\"answers\":{\"roles\":[\"Tank\",\"Healer\"]}}],\"minimap\":{"
                             "\"hide\":false,\"angle\":-12.25}},\"MondrivakCharDB\":null}"));
}

// Needs signbit because -0.0 == 0.0 is true, so an ordinary comparison would pass even if the sign
// were lost.
TEST(LuaReader, KeepsTheSignOfZero) {
    // The minus is a token of its own, applied to the number after it, so it has to survive for
    // the plain 0 as well as for 0.0e5, whose value is also zero.
    const Record read = parseSavedVariables(QStringLiteral("A = -0 B = 0 C = -0.0e5"));
    EXPECT_TRUE(std::signbit(read.get(u"A").toNumber()));
    EXPECT_FALSE(std::signbit(read.get(u"B").toNumber()));
    EXPECT_TRUE(std::signbit(read.get(u"C").toNumber()));
}

// Holds QString and not literals, since some rows are built by concatenation and one ends in a
// lone surrogate.
struct FailCase {
    QString source;
    QString message;
};

// Positions count from 0. What they point at depends on the fault: an unclosed comment or a bad
// number gives its first character, a bad escape its backslash, a line break the break itself, and
// an unclosed string the end of the text. So "X = 'abc" gives 8, the length of the text, and "X =
// {-1e400}" gives 6, the digit after the minus.
TEST(LuaReader, FailsWithTheMessageOfTheFirstFault) {
    // Sixty equals signs still open a long comment. The "]]" added in its row has none, so it does
    // not close the comment and the fault is reported at 0.
    const QString deepComment = QStringLiteral("--[") + QString(60, u'=') + u'[';
    // With one equals sign more, the same opening is taken as a plain line comment that ends at
    // the line break.
    const QString lineComment = QStringLiteral("--[") + QString(61, u'=') + u'[';
    // In the two long-name rows, 64 characters are shown whole, while 65 are cut to 63 plus the
    // ellipsis, so the shown name stays within 64. In the row with 😀 before "?", the emoji counts
    // as two code units, which puts the "?" at 9 and not at 8.
    const FailCase cases[] = {
        // Grammar faults carry no position.
        {u"A = 1, B = 2"_qs, u"Atteso un nome di variabile"_qs},
        {u"A = 1;;"_qs, u"Atteso un nome di variabile"_qs},
        {u"'A' = 1"_qs, u"Atteso un nome di variabile"_qs},
        {u"local X = 1"_qs, u"Atteso \"=\""_qs},
        {u"X"_qs, u"Atteso \"=\""_qs},
        {u"X = {} Y"_qs, u"Atteso \"=\""_qs},
        {u"X = Y"_qs, u"Riferimento non ammesso: Y"_qs},
        {u"X = {a = b}"_qs, u"Riferimento non ammesso: b"_qs},
        // A name past any real one is cut in the message.
        {u"X = "_qs + QString(64, u'n'), u"Riferimento non ammesso: "_qs + QString(64, u'n')},
        {u"X = "_qs + QString(65, u'n'),
         u"Riferimento non ammesso: "_qs + QString(63, u'n') + u'\u2026'},
        {u"X = [[abc]]"_qs, u"Valore non ammesso"_qs},
        {u"X ="_qs, u"Valore non ammesso"_qs},
        {u"X = {"_qs, u"Valore non ammesso"_qs},
        {u"X = {1,,2}"_qs, u"Valore non ammesso"_qs},
        {u"X = {,}"_qs, u"Valore non ammesso"_qs},
        {u"X = {1 2}"_qs, u"Atteso \",\" o \"}\""_qs},
        {u"X = {1.5.2}"_qs, u"Atteso \",\" o \"}\""_qs},
        {u"X = {1"_qs, u"Atteso \",\" o \"}\""_qs},
        {u"X = {'it''s'}"_qs, u"Atteso \",\" o \"}\""_qs},
        {u"X = {[true] = 1}"_qs, u"Chiave non ammessa"_qs},
        {u"X = {[nil] = 1}"_qs, u"Chiave non ammessa"_qs},
        {u"X = {[{}] = 1}"_qs, u"Chiave non ammessa"_qs},
        {u"X = {[1 = 2}"_qs, u"Atteso \"]\""_qs},
        {u"X = {[1] 2}"_qs, u"Atteso \"=\""_qs},
        {u"X = -x"_qs, u"Il segno meno vale solo davanti a un numero"_qs},
        {u"X = - -1"_qs, u"Il segno meno vale solo davanti a un numero"_qs},
        {u"X = -"_qs, u"Il segno meno vale solo davanti a un numero"_qs},
        // Token faults carry the position in UTF-16 code units.
        {u"X = '\\256'"_qs, u"Escape fuori intervallo alla posizione 5"_qs},
        {u"X = '\\x41'"_qs, u"Escape non valido alla posizione 5"_qs},
        {u"X = 'ab\\z'"_qs, u"Escape non valido alla posizione 7"_qs},
        {u"X = 'a\\\rb'"_qs, u"Escape non valido alla posizione 6"_qs},
        {u"X = 'a\\"_qs, u"Escape non valido alla posizione 6"_qs},
        {u"X = 1e999"_qs, u"Numero non valido alla posizione 4"_qs},
        {u"X = {-1e400}"_qs, u"Numero non valido alla posizione 6"_qs},
        {QStringLiteral("X = 0x") + QString(300, u'F'), u"Numero non valido alla posizione 4"_qs},
        {u"--[[ open"_qs, u"Commento non chiuso alla posizione 0"_qs},
        {u"X = 1 --[==[ ]] ]=]"_qs, u"Commento non chiuso alla posizione 6"_qs},
        {deepComment + u"]]"_qs, u"Commento non chiuso alla posizione 0"_qs},
        {u"X = 'abc"_qs, u"Stringa non chiusa alla posizione 8"_qs},
        {u"X = 'abc\\'"_qs, u"Stringa non chiusa alla posizione 10"_qs},
        {u"X = 'a\nb'"_qs, u"A capo dentro una stringa alla posizione 6"_qs},
        {u"X = 'a\\tb\nc'"_qs, u"A capo dentro una stringa alla posizione 9"_qs},
        {u"X = '😀' ?"_qs, u"Carattere inatteso \"?\" alla posizione 9"_qs},
        {u"X = 1 + 2"_qs, u"Carattere inatteso \"+\" alla posizione 6"_qs},
        {u"X = 1 \f"_qs, u"Carattere inatteso \"\f\" alla posizione 6"_qs},
        {u"X = 1 \v"_qs, u"Carattere inatteso \"\v\" alla posizione 6"_qs},
        {u"X = 1\u00A0"_qs, u"Carattere inatteso \"\u00A0\" alla posizione 5"_qs},
        {u"X = 1.5.x"_qs, u"Carattere inatteso \".\" alla posizione 7"_qs},
        {u"X = #t"_qs, u"Carattere inatteso \"#\" alla posizione 4"_qs},
        // Outside the Basic Multilingual Plane the message shows a replacement character.
        {u"X = 😀"_qs, u"Carattere inatteso \"\uFFFD\" alla posizione 4"_qs},
        {QStringLiteral("X = ") + QChar(0xDC00),
         u"Carattere inatteso \"\uFFFD\" alla posizione 4"_qs},
        // A token fault anywhere outranks an earlier grammar fault.
        {u"X = = 1 Y = '"_qs, u"Stringa non chiusa alla posizione 13"_qs},
        {u"X = Y Z = 1e999"_qs, u"Numero non valido alla posizione 10"_qs},
        {u"X = {1 2} --[["_qs, u"Commento non chiuso alla posizione 10"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        try {
            parseSavedVariables(c.source);
            // Reached only if the parser accepted the text; without it, a row that no longer fails
            // would pass unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (const LuaParseError& error) {
            // The whole message is compared, so a change of wording or of position in the reader
            // has to be made in these rows as well.
            EXPECT_EQ(error.text(), c.message);
        }
    }
    // Stands outside the table because it must succeed: the "]]" belongs to the line comment, and
    // X = 1 on the next line is read normally.
    EXPECT_EQ(dumpVariables(parseSavedVariables(lineComment + u"]]\nX = 1"_qs)), u"{\"X\":1}"_qs);
}

// The bound is inclusive: maxNestingDepth tables are read, one more is refused.
TEST(LuaReader, StopsAtTheNestingBoundWithAnOrdinaryError) {
    // A depth of 3 gives "X = {{{}}}".
    const auto nested = [](int depth) {
        return QStringLiteral("X = ") + QString(depth, u'{') + QString(depth, u'}');
    };
    EXPECT_TRUE(parseSavedVariables(nested(maxNestingDepth)).get(u"X").isList());

    // Beyond the first step over the bound, the texts are deep enough that a reader recursing
    // through every level could exhaust the stack. The last two are never closed, and the final
    // one nests inside a key, so the bound has to be noticed before the missing end or the table
    // used as a key is reported.
    const QStringList deepTexts = {nested(maxNestingDepth + 1), nested(200000),
                                   QStringLiteral("X = ") + QString(200000, u'{'),
                                   QStringLiteral("X = {[") + QString(100000, u'{')};
    for (const QString& text : deepTexts) {
        try {
            parseSavedVariables(text);
            ADD_FAILURE() << "no failure";
        } catch (const LuaParseError& error) {
            // LuaParseError is caught first and counted as a failure, so the nesting error has to
            // be an Error of another type.
            ADD_FAILURE() << error.what();
        } catch (const Error& error) {
            EXPECT_EQ(error.text(), u"Tabelle Lua troppo annidate"_qs);
        }
    }

    // Every token fault still wins over it.
    try {
        // The nested part is 4 + 2 * 1000 = 2004 units long and the addition 6 more, so the
        // unclosed string is reported at the end of the text, 2010.
        parseSavedVariables(nested(1000) + u" Y = '"_qs);
        ADD_FAILURE() << "no failure";
    } catch (const LuaParseError& error) {
        EXPECT_EQ(error.text(), u"Stringa non chiusa alla posizione 2010"_qs);
    }
}

// Tokens end where their own characters stop, with no blank needed between them, and malformed
// mixtures are left for the parser to refuse.
TEST(LuaTokenizer, GivesTokensUpToOneEof) {
    using K = LuaToken::Kind;
    // 12abc splits into 12 and abc, 0x into 0 and x, 1.5.2 into 1.5 and .2, and 10e into 10 and e.
    // 'it''s' is two strings, since a doubled quote is no escape. The comment gives no token, and
    // nil is an ordinary Name here.
    const QList<LuaToken> expected = {
        {K::Name, u"A"_qs},   {K::Punct, u"="_qs}, {K::Punct, u"{"_qs}, {K::Number, 12.0},
        {K::Name, u"abc"_qs}, {K::Number, 0.0},    {K::Name, u"x"_qs},  {K::Number, 1.5},
        {K::Number, 0.2},     {K::Number, 10.0},   {K::Name, u"e"_qs},  {K::String, u"it"_qs},
        {K::String, u"s"_qs}, {K::Punct, u"-"_qs}, {K::Punct, u"["_qs}, {K::Punct, u"]"_qs},
        {K::Punct, u","_qs},  {K::Punct, u";"_qs}, {K::Punct, u"}"_qs}, {K::Name, u"nil"_qs},
        {K::Name, u"_9"_qs},  {K::Eof, Value()},
    };
    EXPECT_EQ(tokenizeLua(u"A = { 12abc 0x 1.5.2 10e 'it''s' - -- [1]\n[ ] , ; } nil _9 "_qs),
              expected);
    // An empty text still gives one token, equal to a default LuaToken, so the default has to stay
    // the end marker.
    EXPECT_EQ(tokenizeLua(QString()), QList<LuaToken>{LuaToken{}});
}

TEST(LuaTokenizer, FailsOnTokenFaultsOnly) {
    // Four tokens and the Eof: the order of tokens is not judged here, although parsing the same
    // text would fail.
    EXPECT_EQ(tokenizeLua(u"= = local x"_qs).size(), 5);
    EXPECT_THROW(tokenizeLua(u"x = 'a"_qs), LuaParseError);
}

// Calls the last step of table reading on its own, with keys given as text. A list needs the keys
// 1 to m without a gap and nothing else.
TEST(FinishLuaTable, MakesAListOnlyOfTheKeysOneToM) {
    const auto entries = [](std::initializer_list<std::pair<const char*, int>> list) {
        Record record;
        for (const auto& [key, value] : list)
            record.set(QString::fromLatin1(key), value);
        return record;
    };
    // An empty table stays a Record, which is why X = {} is dumped as {} and not as [].
    EXPECT_EQ(finishLuaTable(Record()), Value(Record()));
    // The items follow their keys, not the order of insertion: 2 is set first, yet 10 comes first.
    EXPECT_EQ(finishLuaTable(entries({{"2", 20}, {"1", 10}})), Value(Value::List{10, 20}));
    // The missing 2 leaves a gap; a list would move 30 to the second place and lose its key.
    EXPECT_EQ(finishLuaTable(entries({{"1", 10}, {"3", 30}})),
              Value(entries({{"1", 10}, {"3", 30}})));
    // A 0 key lies outside 1 to m, so even a complete run after it does not make a list.
    EXPECT_EQ(finishLuaTable(entries({{"0", 0}, {"1", 10}})),
              Value(entries({{"0", 0}, {"1", 10}})));
    EXPECT_EQ(finishLuaTable(entries({{"1", 10}, {"x", 1}})),
              Value(entries({{"1", 10}, {"x", 1}})));
}

} // namespace
} // namespace mondrivak
