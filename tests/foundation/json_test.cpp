#include "foundation/error.h"
#include "foundation/json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace mondrivak;

TEST(Json, ReadsAndWritesBackInKeyOrder) {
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
    EXPECT_EQ(parseJson(QByteArray("\"a\xFF"
                                   "b\""))
                  .toText(),
              QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(parseJson(QByteArray("\xEF\xBB\xBF{}")), Value(Record()));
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
    const QByteArray huge = "1" + QByteArray(400, '0');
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
    for (const char* text : {"[1e999.5]", "[1e999e1]", "[-1e999-]", "[1e999,]", "01e999"})
        EXPECT_THROW(parseJson(QByteArray(text)), Error) << text;
}

TEST(Json, RejectsMalformedText) {
    const char* cases[] = {
        "",    "{",       "[1,]",   "{\"a\" 1}",  "01",          "1.",  "'x'",    "[1] [2]",
        "NaN", "\"\\x\"", "\"\t\"", "{\"a\":1,}", "\"\\ud800\"", "tru", "/*c*/1",
    };
    for (const char* text : cases)
        EXPECT_THROW(parseJson(QByteArray(text)), Error) << text;
}

TEST(Json, DeepNestingFailsWithoutExhaustingTheStack) {
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_THROW(parseJson(deep), Error);
    const QByteArray fine = QByteArray(maxNestingDepth, '[') + QByteArray(maxNestingDepth, ']');
    EXPECT_NO_THROW(parseJson(fine));

    Value value(1);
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
    const QChar lone[] = {QChar(0xDC00), QChar(0xD800)};
    record.set(QStringLiteral("lone"), Value(QString(lone, 2)));
    EXPECT_EQ(toJson(Value(record)),
              QStringLiteral(R"({"q":"\"\\\b\f\n\r\t\u001f)") + QChar(0x2028) +
                  QStringLiteral(R"(","nan":null,"list":[null,0],"lone":"\udc00\ud800"})"));
    EXPECT_EQ(toJson(Value()), QStringLiteral("null"));
}
