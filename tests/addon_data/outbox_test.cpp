/*
 * Checks the two steps between the saved Lua text and a typed action. readOutbox takes the queued
 * values out of the text without judging them, and outboxActionSchema.validate turns one value
 * into an action or names the field that is wrong. Most schema cases are written as Lua members
 * and parsed first, so the schema sees values as the reader delivers them. Results are compared as
 * compact JSON, which also shows the order of the fields. Broken Lua throws, whereas a value of
 * the wrong kind gives an empty list or a refusal.
 */
#include "addon_data/lua_reader.h"
#include "addon_data/outbox.h"
#include "test_values.h"

#include <gtest/gtest.h>

namespace mondrivak {
namespace {

// One queued action written as the game writes it, with the given members in the table.
Value action(const QString& members) {
    // The members are pasted between braces, so joined pieces need their own commas. Lua allows a
    // comma after the last member, which lets the prefixes below end in one.
    return parseSavedVariables(u"A = {"_qs + members + u"}"_qs).get(u"A");
}

// A complete SET action that is accepted as it stands, so a member added behind it is the one
// thing under test.
const QString base = u"id = \"abcd1234\", eventId = \"e1\", kind = \"SET\", "
                     u"status = \"SIGNED\", queuedAt = 5, "_qs;

QString text(int length, QChar c = u'a') {
    return QString(length, c);
}
// Adds no escapes, so the text passed in must hold no quote, backslash or line break.
QString quoted(const QString& s) {
    return u'"' + s + u'"';
}

// queuedAt has to be a positive whole number, judged by its value: 1.0 passes, 1.5 and the text 17
// do not, and even 1e300 is accepted. answers has to be a record: a plain list is refused, while a
// table that mixes [1] with named keys passes, as does an empty one.
TEST(OutboxActionSchema, AppliesTheRuleOfEachField) {
    // CLEAR does without a status, which keeps these prefixes short. idBase lacks the id and rest
    // lacks the eventId, so a case adds the field it tests, and the bare prefix shows that the
    // field is required.
    const QString idBase = u"eventId = \"e1\", kind = \"CLEAR\", queuedAt = 5, "_qs;
    const QString clear = idBase + u"id = \"abcd1234\", "_qs;
    const QString rest =
        u"kind = \"SET\", status = \"SIGNED\", queuedAt = 5, id = \"abcd1234\", "_qs;
    struct Case {
        QString members;
        bool ok;
    };
    // Lengths are tried on both sides of a limit. An id has 8 to 32 ASCII letters or digits, so
    // abc1234 with 7 fails. An eventId has 1 to 64 characters, not bytes: 64 times é passes with
    // 128 bytes of UTF-8. A note may have 300 UTF-16 units: 299 letters and an emoji, which takes
    // two, make 301 and fail. An answer is a text of up to 2000 units or a list of 1 to 12 texts
    // of up to 200.
    const Case cases[] = {
        {base, true},
        {base + u"extra = {1, 2}, [5] = true"_qs, true},
        // kind and status
        {u"id = \"abcd1234\", eventId = \"e1\", kind = \"SET\", queuedAt = 5"_qs, false},
        {clear, true},
        {clear + u"status = \"DECLINED\""_qs, true},
        {clear + u"status = \"MAYBE\""_qs, false},
        {clear + u"status = \"signed\""_qs, false},
        {u"id = \"abcd1234\", eventId = \"e1\", kind = \"set\", status = \"SIGNED\", "
         u"queuedAt = 5"_qs,
         false},
        {u"id = \"abcd1234\", eventId = \"e1\", status = \"SIGNED\", queuedAt = 5"_qs, false},
        // id
        {idBase + u"id = \"abc1234\""_qs, false},
        {idBase + u"id = \"abcd1234\""_qs, true},
        {idBase + u"id = "_qs + quoted(text(32, u'Z')), true},
        {idBase + u"id = "_qs + quoted(text(33, u'Z')), false},
        {idBase + u"id = \"abcd-1234\""_qs, false},
        {idBase + u"id = \"abcd 1234\""_qs, false},
        {idBase + u"id = \"abcd1234 \""_qs, false},
        {idBase + u"id = \"àbcd1234\""_qs, false},
        {idBase + u"id = 12345678"_qs, false},
        {idBase, false},
        // queuedAt
        {u"id = \"abcd1234\", eventId = \"e1\", kind = \"CLEAR\", queuedAt = 0"_qs, false},
        {u"id = \"abcd1234\", eventId = \"e1\", kind = \"CLEAR\", queuedAt = -5"_qs, false},
        {u"id = \"abcd1234\", eventId = \"e1\", kind = \"CLEAR\", queuedAt = 1.5"_qs, false},
        {u"id = \"abcd1234\", eventId = \"e1\", kind = \"CLEAR\", queuedAt = \"17\""_qs, false},
        {u"id = \"abcd1234\", eventId = \"e1\", kind = \"CLEAR\", queuedAt = 1.0"_qs, true},
        {u"id = \"abcd1234\", eventId = \"e1\", kind = \"CLEAR\", queuedAt = 1e300"_qs, true},
        {u"id = \"abcd1234\", eventId = \"e1\", kind = \"CLEAR\""_qs, false},
        // eventId
        {rest + u"eventId = 42"_qs, false},
        {rest + u"eventId = \"\""_qs, false},
        {rest + u"eventId = "_qs + quoted(text(64, u'é')), true},
        {rest + u"eventId = "_qs + quoted(text(65)), false},
        {rest, false},
        // characterId and note
        {base + u"characterId = \"\""_qs, false},
        {base + u"characterId = \"c\""_qs, true},
        {base + u"characterId = 7"_qs, false},
        {base + u"note = \"\""_qs, true},
        {base + u"note = "_qs + quoted(text(300)), true},
        {base + u"note = "_qs + quoted(text(301)), false},
        {base + u"note = "_qs + quoted(text(299) + u"😀"_qs), false},
        {base + u"note = false"_qs, false},
        // answers
        {base + u"answers = {}"_qs, true},
        {base + u"answers = {\"a\", \"b\"}"_qs, false},
        {base + u"answers = {q = {}}"_qs, false},
        {base + u"answers = {q = 5}"_qs, false},
        {base + u"answers = {q = {\"a\", 1}}"_qs, false},
        {base + u"answers = {q = "_qs + quoted(text(2000)) + u"}"_qs, true},
        {base + u"answers = {q = "_qs + quoted(text(2001)) + u"}"_qs, false},
        {base + u"answers = {q = {"_qs + quoted(text(200)) + u"}}"_qs, true},
        {base + u"answers = {q = {"_qs + quoted(text(201)) + u"}}"_qs, false},
        {base + u"answers = {q = {"_qs + (quoted(u"x"_qs) + u',').repeated(12) + u"}}"_qs, true},
        {base + u"answers = {q = {"_qs + (quoted(u"x"_qs) + u',').repeated(13) + u"}}"_qs, false},
        {base + u"answers = {[\"\"] = \"a\", [1] = \"b\", x = {\"c\"}}"_qs, true},
        {base + u"answers = \"a\""_qs, false},
    };
    for (const Case& c : cases) {
        // Some members run to more than 2000 characters, so the trace shows the first 200 only.
        SCOPED_TRACE(c.members.left(200).toStdString());
        const OutboxValidation result = outboxActionSchema.validate(action(c.members));
        EXPECT_EQ(result.ok(), c.ok);
        // The field is empty exactly when the action is accepted, so a refusal always has to name
        // one.
        EXPECT_EQ(result.field.isEmpty(), c.ok);
    }
}

TEST(OutboxActionSchema, NamesTheStatusRequiredBySet) {
    // The status is optional in itself and becomes required through the kind. The refusal still
    // has to name status, the field to be filled in, and not kind.
    const OutboxValidation result = outboxActionSchema.validate(
        action(u"id = \"abcd1234\", eventId = \"e1\", kind = \"SET\", queuedAt = 5"_qs));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.field, u"status"_qs);
    EXPECT_EQ(result.message, u"status è obbligatorio per SET"_qs);
}

TEST(OutboxActionSchema, RefusesEveryValueThatIsNoRecord) {
    const Value values[] = {
        Value(),         Value(true), Value(5), Value(u"x"_qs), Value(Value::List{Value(1)}),
        test::json("[]")};
    // Absent, plain and list values are refused by the result and not by an exception. If one is
    // accepted, it is printed as JSON.
    for (const Value& value : values)
        EXPECT_FALSE(outboxActionSchema.validate(value).ok()) << toJson(value).toStdString();
}

TEST(OutboxActionSchema, KeepsTheListedFieldsUnchangedInTheirOrder) {
    const Value value = action(
        u"queuedAt = 1.0e3, foo = 1, answers = {z = \"1\", [2] = \"b\", a = {\"x\"}}, "
        u"note = \"  spazi  \", characterId = \"c-1\", status = \"TENTATIVE\", kind = \"SET\", "
        u"eventId = \"evt 1\", id = \"ABCdef123\""_qs);
    const OutboxValidation result = outboxActionSchema.validate(value);
    ASSERT_TRUE(result.ok());
    // The output has an order of its own, id first and queuedAt last, although the input starts
    // with queuedAt. foo is dropped, the spaces around the note stay and 1.0e3 prints as 1000.
    // Within answers the integer key becomes the text 2 and comes first, while z and a keep the
    // order in which they were written.
    EXPECT_EQ(toJson(result.action->toValue()),
              u"{\"id\":\"ABCdef123\",\"eventId\":\"evt 1\",\"kind\":\"SET\",\"status\":"
              u"\"TENTATIVE\",\"characterId\":\"c-1\",\"note\":\"  spazi  \",\"answers\":{\"2\":"
              u"\"b\",\"z\":\"1\",\"a\":[\"x\"]},\"queuedAt\":1000}"_qs);

    const OutboxValidation minimal = outboxActionSchema.validate(
        action(u"kind = \"CLEAR\", eventId = \"e\", id = \"abcd1234\", queuedAt = 7"_qs));
    ASSERT_TRUE(minimal.ok());
    // Optional fields that were not given are left out of the value rather than written as null.
    EXPECT_EQ(toJson(minimal.action->toValue()),
              u"{\"id\":\"abcd1234\",\"eventId\":\"e\",\"kind\":\"CLEAR\",\"queuedAt\":7}"_qs);
    EXPECT_FALSE(minimal.action->status || minimal.action->note || minimal.action->answers ||
                 minimal.action->characterId);
}

TEST(ReadOutbox, TakesTheQueuedValuesInKeyOrder) {
    struct Case {
        QString text;
        QString values; // JSON of the list
    };
    // Integer keys come first in ascending order, with the gap between 1 and 3 closed, then named
    // keys as written: zz99 stays before aa11. The last assignment to MondrivakDB counts. An
    // outbox in a nested table is not looked for, and entries of other kinds are passed on for the
    // schema to judge.
    const Case cases[] = {
        {u""_qs, u"[]"_qs},
        {u"Other = {outbox = {1}}"_qs, u"[]"_qs},
        {u"MondrivakDB = nil"_qs, u"[]"_qs},
        {u"MondrivakDB = 5"_qs, u"[]"_qs},
        {u"MondrivakDB = 'x'"_qs, u"[]"_qs},
        {u"MondrivakDB = {{outbox = {1}}}"_qs, u"[]"_qs},
        {u"MondrivakDB = {}"_qs, u"[]"_qs},
        {u"MondrivakDB = {outbox = 'x'}"_qs, u"[]"_qs},
        {u"MondrivakDB = {outbox = 5}"_qs, u"[]"_qs},
        {u"MondrivakDB = {outbox = true}"_qs, u"[]"_qs},
        {u"MondrivakDB = {outbox = {}}"_qs, u"[]"_qs},
        {u"MondrivakDB = {outbox = {'a', {x = 1}, 3}}"_qs, u"[\"a\",{\"x\":1},3]"_qs},
        {u"MondrivakDB = {outbox = {zz99 = 'b', aa11 = 'a'}}"_qs, u"[\"b\",\"a\"]"_qs},
        {u"MondrivakDB = {outbox = {[3] = 'c', [1] = 'a'}}"_qs, u"[\"a\",\"c\"]"_qs},
        {u"MondrivakDB = {outbox = {x = 'x', [3] = 'c', [1] = 'a'}}"_qs, u"[\"a\",\"c\",\"x\"]"_qs},
        {u"MondrivakDB = {outbox = {1}} MondrivakDB = {outbox = {2}}"_qs, u"[2]"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(toJson(readOutbox(c.text)), c.values);
    }
    // A syntax error has to reach the caller, or a damaged file would look like an empty outbox.
    EXPECT_THROW(readOutbox(u"MondrivakDB = {outbox = {'a}}"_qs), LuaParseError);
}

} // namespace
} // namespace mondrivak
