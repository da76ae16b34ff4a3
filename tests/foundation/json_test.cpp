/*
 * Holds parseJson and toJson to fixed tables of texts, and parseJson also to nlohmann's parser as
 * a reference. For the reference, the bytes are decoded and encoded again, parsed, and turned into
 * a Value; the program's own reader goes through read, which makes an Error an empty optional.
 * Both sides thus end as an optional Value, so results and refusals are compared with one
 * equality. That comparison runs over many texts made by changing single bytes of a few seeds,
 * while the tables settle what the reference cannot show, such as overflowing numbers, nesting
 * limits and the writer's escapes.
 */
#include "foundation/error.h"
#include "foundation/json.h"
#include "foundation/utf8.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

using namespace mondrivak;

namespace {

// Rebuilds the reference's tree as a Value by calling itself for each item and member, so that the
// two readers' results can be compared with ==.
Value fromReference(const nlohmann::ordered_json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return json.get<bool>();
    case nlohmann::json::value_t::number_integer:
        // Numbers become doubles here because Value(1) and Value(1.0) have to be equal. Large
        // integers round as they do in parseJson: 18446744073709551615 becomes 2^64, written as
        // 18446744073709552000.
        return double(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return double(json.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return json.get<double>();
    case nlohmann::json::value_t::string: {
        const auto& text = json.get_ref<const std::string&>();
        // Keep leaves a mark at the start of a text as a character. Dropping it here would make
        // the seed whose key starts with EF BB BF differ from what parseJson reads.
        return decodeUtf8(QByteArrayView(text.data(), qsizetype(text.size())), ByteOrderMark::Keep);
    }
    case nlohmann::json::value_t::array: {
        Value::List list;
        for (const auto& item : json)
            list.push_back(fromReference(item));
        return list;
    }
    case nlohmann::json::value_t::object: {
        Record record;
        // Members go through set, so array indexes move ahead of other keys just as in a record
        // that parseJson makes.
        for (const auto& [key, member] : json.items())
            record.set(
                decodeUtf8(QByteArrayView(key.data(), qsizetype(key.size())), ByteOrderMark::Keep),
                fromReference(member));
        return record;
    }
    default:
        // A null ends here and becomes the absent Value, which toJson writes as null again.
        return Value();
    }
}

// The reading the program had before its own reader: nlohmann's, over the text decoded and
// encoded again. Nothing for a text it refuses; it refuses numbers beyond a double's range too,
// which are left out of the comparison.
struct Reference {
    bool comparable = true;
    // Empty with comparable true means that the text was refused; with comparable false it says
    // nothing about the text.
    std::optional<Value> value;
};

Reference referenceRead(const QByteArray& bytes) {
    // The round trip drops a leading mark and turns invalid bytes into U+FFFD, since nlohmann's
    // parser refuses text that is not well-formed UTF-8.
    const QByteArray clean = encodeUtf8(decodeUtf8(bytes));
    try {
        return {true, fromReference(nlohmann::ordered_json::parse(clean.begin(), clean.end()))};
    } catch (const nlohmann::json::out_of_range&) {
        // out_of_range derives from exception, so its handler has to come first. The other way
        // round, 1e999 would count as refused and clash with the infinity that parseJson gives.
        return {false, std::nullopt};
    } catch (const nlohmann::json::exception&) {
        return {true, std::nullopt};
    }
}

std::optional<Value> read(const QByteArray& bytes) {
    try {
        return parseJson(bytes);
    } catch (const Error&) {
        // Only Error counts as a refusal. An exception of another type gets through and fails the
        // test.
        return std::nullopt;
    }
}

} // namespace

TEST(Json, ReadsAndWritesBackInKeyOrder) {
    // Array indexes come out first and in numeric order, a repeated key keeps its last value, and
    // 1E-400 underflows to 0. On the way out only what needs an escape gets one: U+0001 does, the
    // slash and U+007F do not.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"b":1,"a":[true,false,null],"2":"x","1":{}})",
         R"({"1":{},"2":"x","b":1,"a":[true,false,null]})"},
        {R"( [ 1.0 , -0.5e1 , 1E-400 ] )", R"([1,-5,0])"},
        {R"({"a":1,"a":2})", R"({"a":2})"},
        {R"("\u00e9\ud83d\ude00\n\u0001\/")", "\"\u00e9\U0001F600\\n\\u0001/\""},
        {"12345678901234567890123", "1.2345678901234568e+22"},
        {"18446744073709551615", "18446744073709552000"},
        {"-9223372036854775808", "-9223372036854776000"},
        {"0.1", "0.1"},
        {"\"\x7f\"", "\"\x7f\""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(toJson(parseJson(QByteArray(in))), QString::fromUtf8(out)) << in;
}

TEST(Json, InvalidUtf8BecomesReplacementCharacters) {
    // The literal is split after \xFF because b is a hex digit and would otherwise be taken into
    // the escape.
    EXPECT_EQ(parseJson(QByteArray("\"a\xFF"
                                   "b\""))
                  .toText(),
              QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(parseJson(QByteArray("\xEF\xBB\xBF{}")), Value(Record()));
}

// Each text's bytes are decoded on their own: an invalid sequence ends where the text, an escape
// or the next character begins, and a byte that is not ASCII outside a text fails.
TEST(Json, InvalidUtf8InAndAroundTexts) {
    const QString bad(QChar(0xFFFD));
    // A cut-off sequence that was valid so far gives one replacement character, as E2 82 does.
    // Bytes that cannot belong to any sequence give one each: ED A0 80, a surrogate, gives three,
    // and so does C0 AF F5.
    const std::pair<QByteArray, QString> texts[] = {
        {"\"\xE2\x82\"", bad},
        {"\"\xF0\x9F\x98\\n\xC3\"", bad + u'\n' + bad},
        {"\"\xC3\xA9\\u00e9\xF0\x9F\x98\x80\\\"\xE2\x82\xAC\"",
         QStringLiteral("\u00e9\u00e9\U0001F600\"\u20AC")},
        {"\"\\ud83d\\ude00\xED\xA0\x80x\"", QStringLiteral("\U0001F600") + bad + bad + bad + u'x'},
        {"\"\xC0\xAF\xF5\\/\"", bad + bad + bad + u'/'},
    };
    for (const auto& [text, expected] : texts) {
        EXPECT_EQ(parseJson(text), Value(expected)) << text.toHex().constData();
        // The same bytes serve as key and as value, so the lookup by the expected text shows that
        // keys are decoded like other texts.
        const Value asKey = parseJson("{" + text + ":[" + text + "]}");
        EXPECT_EQ(asKey[expected], Value(Value::List{Value(expected)})) << text.toHex().constData();
    }
    // Keys whose bytes differ but that decode alike are one key, as when the whole text was
    // decoded first.
    const Value same = parseJson("[{\"\xFF\":1,\"\xFE\":2},{\"\xFE\":3,\"\xC3\":4}]");
    Record first;
    // FF and FE both decode to U+FFFD, so the second member overwrites the first and 2 stays. FE
    // and C3 meet in the same way in the other record, where 4 stays.
    first.set(bad, Value(2));
    Record second;
    second.set(bad, Value(4));
    EXPECT_EQ(same, Value(Value::List{Value(first), Value(second)}));
    // E2 80 A8 is U+2028, which JSON does not count as white space. In the last text the first
    // mark goes, but the one after the blank fails.
    for (const char* text :
         {"[1,\xFF]", "\xC3\xA9", "[\"a\"\xC3\xA9]", "{\"a\"\xFF:1}", "[1\xE2\x80\xA8]",
          "\xEF\xBB\xBF \xEF\xBB\xBF"
          "1"})
        EXPECT_THROW(parseJson(QByteArray(text)), Error) << text;
}

// "" reads as the empty text, never as a null one, whose view has no data to copy from; also
// where it is a key, or repeats, as shared texts do.
TEST(Json, EmptyTextsAreNotNull) {
    const Value value = parseJson(QByteArray(R"([{"":""},"",{"":""}])"));
    for (const Value& item : value.toList()) {
        const QString& text = item.isText() ? item.toText() : item.toRecord().begin()->first;
        EXPECT_TRUE(text.isEmpty());
        // A null QString passes isEmpty too, so only isNull tells the two apart.
        EXPECT_FALSE(text.isNull());
        if (item.isRecord()) {
            EXPECT_FALSE(item[u""].toText().isNull());
        }
    }
}

TEST(Json, OnlyTheWholeTextsByteOrderMarkGoes) {
    const QString mark(QChar(0xFEFF));
    const Value value = parseJson(QByteArray("\xEF\xBB\xBF{\"\xEF\xBB\xBFk\":[\"\xEF\xBB\xBFt\","
                                             "\"\\ufeffe\",\"\xEF\xBB\xBF\"]}"));
    ASSERT_TRUE(value.isRecord());
    EXPECT_EQ(value.toRecord().size(), 1u);
    EXPECT_EQ(value[mark + u'k'],
              Value(Value::List{Value(mark + u't'), Value(mark + u'e'), Value(mark)}));
}

TEST(Json, NumbersBeyondADoubleAreInfinities) {
    const double inf = std::numeric_limits<double>::infinity();
    // A number of 401 digits overflows without any exponent, so the integer form is tried as well.
    const QByteArray huge = "1" + QByteArray(400, '0');
    // 0.5e309 is 5e308, beyond the largest double of about 1.8e308, although its digits before the
    // exponent are small.
    const std::pair<QByteArray, Value::List> cases[] = {
        {"[1e999]", {Value(inf)}},
        {"[-1E+400,0.5e309,-" + huge + "]", {Value(-inf), Value(inf), Value(-inf)}},
        // Numbers around them keep their places; too small is zero, as before.
        {"[1,1e999,\"1e999\",2,1e-999,-1e999,1.7976931348623157e308]",
         {Value(1), Value(inf), Value(QStringLiteral("1e999")), Value(2), Value(0), Value(-inf),
          Value(1.7976931348623157e308)}},
    };
    for (const auto& [text, list] : cases)
        EXPECT_EQ(parseJson(text), Value(list)) << text.constData();
    EXPECT_EQ(parseJson("{\"a\":{\"b\":1e999}}")[u"a"][u"b"], Value(inf));
    // An overflowing number still has to follow the grammar, and so does what comes after it.
    for (const char* text : {"[1e999.5]", "[1e999e1]", "[-1e999-]", "[1e999,]", "01e999"})
        EXPECT_THROW(parseJson(QByteArray(text)), Error) << text;
}

TEST(Json, RejectsMalformedText) {
    // An escaped lone surrogate is refused, whereas the raw bytes of one inside a text become
    // replacement characters. A raw tab in a text fails too, as control characters must be
    // escaped.
    const char* cases[] = {
        "",
        "{",
        "[1,]",
        "{\"a\" 1}",
        "01",
        "1.",
        "'x'",
        "[1] [2]",
        "NaN",
        "\"\\x\"",
        "\"\t\"",
        "{\"a\":1,}",
        "\"\\ud800\"",
        "tru",
        "/*c*/1",
        // A mark after the whole text's own is a character, which no JSON text begins with.
        "\xEF\xBB\xBF\xEF\xBB\xBF{}",
    };
    for (const char* text : cases)
        EXPECT_THROW(parseJson(QByteArray(text)), Error) << text;
}

// Every text one byte away from a few small ones (a byte left out, replaced or put in) reads as
// it did with the reference reader, or fails where that one failed.
TEST(Json, ReadsAsTheReferenceReaderDoes) {
    const QByteArray seeds[] = {
        R"({"a":[1,-2.5,3e2,0,-0,true,false,null],"b":{"c":"d"},"a":{}})",
        R"([{"1":"x","0":"y","k":"z"},[[]],"",-0.0,1E+2,10.25e-1])",
        R"({"t":"\u00e9\"\\\/\b\f\n\r\t","p":"\ud83d\ude00","q":"é€😀"})",
        "{\"\xEF\xBB\xBFk\":[\"\xC3\xA9\",\"\x7f\"]}",
        " [ 18446744073709551615 , -9223372036854775808 , 0.1 ] ",
        R"("\u0041\uD834\uDD1E")",
        R"({"é\n":"€\"😀\/é","k\u00e9y":["\ud83d\ude00é","é\\"]})",
    };
    // These are 31 bytes: JSON's own signs, digits and letters, then a control character, U+007F,
    // a byte that is never valid and a lead byte. A seed of 10 bytes gives 1 + 10 + 310 + 341 =
    // 662 texts.
    const QByteArray bytes = QByteArray("{}[]\",:\\ 019-+.eEtrufalsn/x") + "\x01\x7f\xFF\xC3";
    int compared = 0;
    auto compare = [&](const QByteArray& text) {
        const Reference reference = referenceRead(text);
        if (!reference.comparable)
            return;
        ++compared;
        // Two refusals are two empty optionals and compare equal, so a text that only one reader
        // accepts fails here.
        EXPECT_EQ(read(text), reference.value) << text.toStdString();
    };
    for (const QByteArray& seed : seeds) {
        compare(seed);
        // The loop includes the place after the last byte, where a byte can be put in but none
        // left out or replaced.
        for (qsizetype at = 0; at <= seed.size(); ++at) {
            if (at < seed.size())
                compare(QByteArray(seed).remove(at, 1));
            for (char byte : bytes) {
                if (at < seed.size())
                    compare(QByteArray(seed).replace(at, 1, &byte, 1));
                compare(QByteArray(seed).insert(at, byte));
            }
        }
    }
    // Guards against a run that passes because nearly every text was left out as not comparable.
    EXPECT_GT(compared, 10000);
}

TEST(Json, DeepNestingFailsWithoutExhaustingTheStack) {
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_THROW(parseJson(deep), Error);
    const QByteArray fine = QByteArray(maxNestingDepth, '[') + QByteArray(maxNestingDepth, ']');
    EXPECT_NO_THROW(parseJson(fine));

    Value value(1);
    // Wraps the number in maxNestingDepth + 2 lists, which is past the limit, so the writer has to
    // throw as the reader does.
    for (int i = 0; i <= maxNestingDepth + 1; ++i)
        value = Value(Value::List{value});
    EXPECT_THROW(toJson(value), Error);
}

TEST(Json, WriterEscapesAsABrowserDoes) {
    Record record;
    record.set(QStringLiteral("gone"), Value());
    record.set(QStringLiteral("q"), Value(QStringLiteral("\"\\\b\f\n\r\t\x1f\u2028")));
    record.set(QStringLiteral("nan"), Value(std::numeric_limits<double>::quiet_NaN()));
    record.set(QStringLiteral("list"), Value(Value::List{Value(), Value(-0.0)}));
    // The low surrogate comes before the high one, so the two do not form a pair and each is
    // written as an escape of its own.
    const QChar lone[] = {QChar(0xDC00), QChar(0xD800)};
    record.set(QStringLiteral("lone"), Value(QString(lone, 2)));
    // An absent member is left out of a record, but in a list it becomes null to keep the places
    // of the others. NaN is written as null, and -0.0 as 0.
    EXPECT_EQ(toJson(Value(record)),
              QStringLiteral(R"({"q":"\"\\\b\f\n\r\t\u001f)") + QChar(0x2028) +
                  QStringLiteral(R"(","nan":null,"list":[null,0],"lone":"\udc00\ud800"})"));
    EXPECT_EQ(toJson(Value()), QStringLiteral("null"));
}
