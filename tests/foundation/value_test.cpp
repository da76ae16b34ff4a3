/*
 * Checks the Value and Record types that hold parsed data, along with the number and key rules
 * they rest on. A record walks its array indexes first in numeric order and then its other keys as
 * they were inserted, whether it was filled by set or built from entries at once. The tests read
 * that order back through the record's own iteration. Lookups of what is not there give an absent
 * Value.
 */
#include "foundation/value.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace mondrivak;

namespace {

// Record equality alone would not show which key is out of place, so the order is read out as a
// list.
QStringList keysOf(const Record& record) {
    QStringList keys;
    for (const auto& [key, value] : record)
        keys.append(key);
    return keys;
}

} // namespace

TEST(Record, WalksArrayIndexesFirstThenInsertionOrder) {
    Record record;
    // 01 and -1 are not written as an index would be, so they stay among the other keys in
    // insertion order.
    for (const char* key : {"x", "3", "1", "01", "-1"})
        record.set(QString::fromUtf8(key), Value(true));
    EXPECT_EQ(keysOf(record), (QStringList{"1", "3", "x", "01", "-1"}));

    Record edges;
    // 4294967294 is the largest array index. 4294967295 is one too many, so it counts as an
    // ordinary key and leads those only because it was set first.
    for (const char* key : {"4294967295", "4294967294", "0", "1.0", "b", "10", "2", "a"})
        edges.set(QString::fromUtf8(key), Value(1));
    EXPECT_EQ(keysOf(edges),
              (QStringList{"0", "2", "10", "4294967294", "4294967295", "1.0", "b", "a"}));
}

TEST(Record, SettingAPresentKeyKeepsItsPlace) {
    Record record;
    record.set(QStringLiteral("a"), Value(1));
    record.set(QStringLiteral("b"), Value(2));
    record.set(QStringLiteral("a"), Value(3));
    record.set(QStringLiteral("5"), Value(4));
    record.set(QStringLiteral("5"), Value(5));
    EXPECT_EQ(keysOf(record), (QStringList{"5", "a", "b"}));
    EXPECT_EQ(record.get(u"a"), Value(3));
    EXPECT_EQ(record.get(u"5"), Value(5));
    EXPECT_TRUE(record.get(u"missing").isAbsent());
    record.remove(u"a");
    record.remove(u"5");
    EXPECT_EQ(keysOf(record), (QStringList{"b"}));
}

TEST(Record, LargeRecordsStayConsistent) {
    Record record;
    for (int i = 0; i < 2000; ++i)
        record.set(QStringLiteral("k%1").arg(i), Value(i));
    // Adds the 1000 odd numbers from 1999 down to 1, so every new index has to go in front of
    // those already there.
    for (int i = 1999; i >= 0; i -= 2)
        record.set(QString::number(i), Value(-i));
    record.set(QStringLiteral("k7"), Value(7.5));
    record.remove(u"k3");
    // 2000 keys with a k and 1000 indexes, less k3; setting k7 again adds none.
    EXPECT_EQ(record.size(), 2999u);
    EXPECT_EQ(record.get(u"k7"), Value(7.5));
    EXPECT_EQ(record.get(u"k1999"), Value(1999));
    EXPECT_FALSE(record.contains(u"k3"));
    EXPECT_EQ(record.get(u"1"), Value(-1));
    EXPECT_EQ(record.begin()->first, QStringLiteral("1"));
    const Record copy = record;
    EXPECT_EQ(copy, record);
    EXPECT_EQ(copy.get(u"k1000"), Value(1000));
}

// A record built from its entries at once is the record that setting them one by one makes,
// and goes on like it: small and large, with repeated keys and with array indexes.
TEST(Record, BuiltFromEntriesAsSetOneByOne) {
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(QStringLiteral("k%1").arg(i));
    // The cases vary the size, repeated keys and indexes, since each can change how entries are
    // put in order.
    const QStringList cases[] = {
        {},
        {"b", "a", "c"},
        {"a", "b", "a", "a"},
        {"x", "3", "1", "01", "-1", "3"},
        many,
        many + QStringList{"k39", "k0"},
        many + QStringList{"7"},
    };
    for (const QStringList& keys : cases) {
        std::vector<Record::Entry> entries;
        Record expected;
        for (int i = 0; i < keys.size(); ++i) {
            // The value is the entry's position, so it shows which of several equal keys won: a,
            // b, a, a has to end as a with 3 and b with 1.
            entries.emplace_back(keys[i], Value(i));
            expected.set(keys[i], Value(i));
        }
        Record record(std::move(entries));
        EXPECT_EQ(keysOf(record), keysOf(expected)) << keys.join(u',').toStdString();
        EXPECT_EQ(record, expected) << keys.join(u',').toStdString();
        for (const QString& key : keys)
            EXPECT_EQ(record.get(key), expected.get(key)) << key.toStdString();
        // Both records then take the same changes, which shows that the one built at once also
        // finds, adds and removes keys properly later. k3 is overwritten in the long cases and
        // added in the short ones.
        for (Record* each : {&record, &expected}) {
            each->set(QStringLiteral("new"), Value(-1));
            each->set(QStringLiteral("k3"), Value(-2));
            each->remove(u"b");
        }
        EXPECT_EQ(record, expected) << keys.join(u',').toStdString();
        EXPECT_EQ(record.get(u"k3"), Value(-2));
    }
}

TEST(Value, KindsAndEquality) {
    EXPECT_TRUE(Value().isAbsent());
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(QStringLiteral("1")));
    // Kinds are never converted for a comparison, so true is not 1 and a text is not the number it
    // spells.
    EXPECT_NE(Value(true), Value(1));
    Record r;
    r.set(QStringLiteral("n"), Value(Value::List{Value(1), Value("a")}));
    const Value v(r);
    EXPECT_EQ(v[u"n"].toList().size(), 2u);
    // Looking up a name in a list gives an absent Value instead of failing.
    EXPECT_TRUE(v[u"n"][u"x"].isAbsent());
    EXPECT_EQ(Value(r), v);
}

TEST(NumberText, ShortestRoundTripInBrowserForm) {
    // Exponents start at 1e21 and below 0.000001; between them the digits are written out.
    // 9007199254740993 is 2^53 + 1, which no double can hold, so it is already 9007199254740992
    // before it is written.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-3, "-3"},
        {0.5, "0.5"},
        {1.5, "1.5"},
        {123.456, "123.456"},
        {100, "100"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.25e-10, "-1.25e-10"},
        {9007199254740993.0, "9007199254740992"},
        {9007199254740991.0, "9007199254740991"},
        {-9007199254740991.0, "-9007199254740991"},
        {1772701200000.0, "1772701200000"},
        {1712345678.25, "1712345678.25"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(numberText(n), QString::fromLatin1(text)) << text;
}

TEST(ArrayIndex, Bounds) {
    // -1 stands for every key that is not an index: too large, signed, empty, or not in its plain
    // decimal form.
    EXPECT_EQ(arrayIndexOf(u"0"), 0);
    EXPECT_EQ(arrayIndexOf(u"4294967294"), 4294967294LL);
    EXPECT_EQ(arrayIndexOf(u"4294967295"), -1);
    EXPECT_EQ(arrayIndexOf(u"01"), -1);
    EXPECT_EQ(arrayIndexOf(u"-1"), -1);
    EXPECT_EQ(arrayIndexOf(u"1e3"), -1);
    EXPECT_EQ(arrayIndexOf(u""), -1);
    EXPECT_EQ(arrayIndexOf(u"99999999999"), -1);
}
