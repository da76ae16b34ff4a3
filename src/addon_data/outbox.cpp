/*
 * Takes the queued signup actions out of a saved-variables text and checks them one value at a
 * time. readOutbox parses the text and returns the raw values without judging them, whichever
 * table shape holds the queue. OutboxActionSchema::validate then takes one such value, runs the
 * field checks in a fixed order and answers with a filled OutboxAction or with the first field
 * that failed. A text that does not parse throws out of readOutbox, while a bad value is an
 * ordinary result.
 */
#include "addon_data/outbox.h"

#include "addon_data/lua_reader.h"
#include "addon_data/texts.h"

#include <cmath>

namespace mondrivak {

namespace {

namespace texts = addonDataTexts;

// The order matters: validateRecord takes the first entry as the kind that requires a status.
const QString actionKinds[] = {QStringLiteral("SET"), QStringLiteral("CLEAR")};
const QString signupStatuses[] = {QStringLiteral("SIGNED"), QStringLiteral("TENTATIVE"),
                                  QStringLiteral("DECLINED")};

bool isOneOf(const QString& text, const auto& choices) {
    return std::find(std::begin(choices), std::end(choices), text) != std::end(choices);
}

bool isActionId(const Value& value) {
    if (!value.isText())
        return false;
    const QString& text = value.toText();
    // Lengths here and in the other checks count UTF-16 units, not bytes.
    if (text.size() < 8 || text.size() > 32)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

bool isTextUpTo(const Value& value, qsizetype maxLength) {
    return value.isText() && value.toText().size() <= maxLength;
}

// An answer is one text of up to 2000 units or a list of up to 12 texts of up to 200 each; one
// item of another type rejects the whole list.
bool isAnswer(const Value& value) {
    if (value.isText())
        return value.toText().size() <= 2000;
    if (!value.isList() || value.toList().size() > 12)
        return false;
    const auto& items = value.toList();
    return std::all_of(items.begin(), items.end(),
                       [](const Value& item) { return isTextUpTo(item, 200); });
}

// Only the values are checked, not the keys. An empty record passes, which is what the reader
// makes of an empty table.
bool isAnswers(const Value& value) {
    if (!value.isRecord())
        return false;
    const Record& answers = value.toRecord();
    return std::all_of(answers.begin(), answers.end(),
                       [](const Record::Entry& entry) { return isAnswer(entry.second); });
}

bool isQueuedAt(const Value& value) {
    if (!value.isNumber())
        return false;
    const double n = value.toNumber();
    // The finiteness test is needed because infinity is positive and equals its own floor. 1.5, 0
    // and negative numbers fail.
    return std::isfinite(n) && n > 0 && std::floor(n) == n;
}

OutboxValidation failure(const QString& field, const QString& message = texts::invalidField()) {
    return {std::nullopt, field, message};
}

OutboxValidation validateRecord(const Record& record) {
    // An absent member is a missing one: the reader never yields one inside a table.
    const Value& id = record.get(u"id");
    const Value& eventId = record.get(u"eventId");
    const Value& kind = record.get(u"kind");
    const Value& status = record.get(u"status");
    const Value& characterId = record.get(u"characterId");
    const Value& note = record.get(u"note");
    const Value& answers = record.get(u"answers");
    const Value& queuedAt = record.get(u"queuedAt");

    if (!isActionId(id))
        return failure(QStringLiteral("id"));
    if (!eventId.isText() || eventId.toText().isEmpty() || eventId.toText().size() > 64)
        return failure(QStringLiteral("eventId"));
    if (!kind.isText() || !isOneOf(kind.toText(), actionKinds))
        return failure(QStringLiteral("kind"));
    // An optional member may be missing, but one that is present must be valid: a number where a
    // text belongs fails the action and is not dropped silently. The same holds for characterId,
    // note and answers.
    if (!status.isAbsent() && !(status.isText() && isOneOf(status.toText(), signupStatuses)))
        return failure(QStringLiteral("status"));
    if (!characterId.isAbsent() && !(characterId.isText() && !characterId.toText().isEmpty()))
        return failure(QStringLiteral("characterId"));
    if (!note.isAbsent() && !isTextUpTo(note, 300))
        return failure(QStringLiteral("note"));
    if (!answers.isAbsent() && !isAnswers(answers))
        return failure(QStringLiteral("answers"));
    if (!isQueuedAt(queuedAt))
        return failure(QStringLiteral("queuedAt"));
    // Runs last, when kind is known to be a valid text, so a SET with neither status nor queuedAt
    // is reported for queuedAt. A CLEAR may omit the status.
    if (kind.toText() == actionKinds[0] && status.isAbsent())
        return failure(QStringLiteral("status"), texts::statusRequiredForSet());

    OutboxAction action;
    action.id = id.toText();
    action.eventId = eventId.toText();
    action.kind = kind.toText();
    // Wrong types have already returned above, so this test only tells present from absent.
    if (status.isText())
        action.status = status.toText();
    if (characterId.isText())
        action.characterId = characterId.toText();
    if (note.isText())
        action.note = note.toText();
    if (answers.isRecord())
        action.answers = answers.toRecord(); // a Record already walks in key order
    action.queuedAt = queuedAt.toNumber();
    return {std::move(action), {}, {}};
}

} // namespace

Value::List readOutbox(const QString& text) {
    const Record variables = parseSavedVariables(text);
    const Value& db = variables.get(u"MondrivakDB");
    // A text without this variable, or with one that is no keyed table, means an empty queue and
    // not a failure.
    if (!db.isRecord())
        return {};
    const Value& outbox = db[u"outbox"];
    if (outbox.isList())
        return outbox.toList();
    if (!outbox.isRecord())
        return {};
    Value::List values;
    values.reserve(outbox.toRecord().size());
    // A sequence with a hole, such as keys 1 and 3, reaches here as a record because its keys do
    // not run from "1" to "m". The keys are dropped and the values kept in the record's order.
    for (const auto& entry : outbox.toRecord())
        values.push_back(entry.second);
    return values;
}

OutboxValidation OutboxActionSchema::validate(const Value& value) const noexcept {
    try {
        // The empty field name says that the value as a whole is wrong, not one of its members.
        if (!value.isRecord())
            return failure(QString());
        return validateRecord(value.toRecord());
    } catch (...) {
        // Only an allocation can fail here; the value is then treated as one that broke a rule.
        return {std::nullopt, QString(), QString()};
    }
}

} // namespace mondrivak
