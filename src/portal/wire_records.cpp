#include "portal/wire_records.h"

#include "foundation/error.h"
#include "portal/texts.h"

#include <cmath>

namespace mondrivak {

namespace {

[[noreturn]] void malformed() {
    throw Error(portalTexts::malformedAnswer());
}

const Record& recordOf(const Value& answer) {
    if (!answer.isRecord())
        malformed();
    return answer.toRecord();
}

QString textMember(const Record& record, QStringView key) {
    const Value& value = record.get(key);
    if (!value.isText())
        malformed();
    return value.toText();
}

double secondsMember(const Record& record, QStringView key) {
    const Value& value = record.get(key);
    if (!value.isNumber() || !std::isfinite(value.toNumber()) || value.toNumber() < 0)
        malformed();
    return value.toNumber();
}

} // namespace

std::optional<std::vector<SignupResult>> signupResultsFrom(const Value& answer) {
    const Record& record = recordOf(answer);
    const Value* results = record.find(u"results");
    if (!results || results->isAbsent())
        return std::nullopt;
    if (!results->isList())
        malformed();
    std::vector<SignupResult> list;
    list.reserve(results->toList().size());
    // Nothing else of an element is checked, so that one odd element costs the slice none of
    // its other outcomes: an element without a text id can name no posted action, `ok` counts
    // only as the literal true, `error` only as a text.
    for (const Value& element : results->toList()) {
        const Value& id = element[u"id"];
        if (!id.isText())
            continue;
        SignupResult result{id.toText(), element[u"ok"] == Value(true), std::nullopt};
        if (const Value& error = element[u"error"]; error.isText())
            result.error = error.toText();
        list.push_back(std::move(result));
    }
    return list;
}

DeviceStartResponse deviceStartFrom(const Value& answer) {
    const Record& record = recordOf(answer);
    DeviceStartResponse start;
    start.deviceCode = textMember(record, u"deviceCode");
    start.userCode = textMember(record, u"userCode");
    start.verificationUrl = textMember(record, u"verificationUrl");
    start.expiresIn = secondsMember(record, u"expiresIn");
    start.interval = secondsMember(record, u"interval");
    return start;
}

DevicePollResponse devicePollFrom(const Value& answer) {
    const Record& record = recordOf(answer);
    DevicePollResponse poll;
    // A status of another kind is no known state, so it counts as pending.
    const Value& status = record.get(u"status");
    if (status.isText())
        poll.status = status.toText();
    const Value& token = record.get(u"token");
    if (token.isText())
        poll.token = token.toText();
    return poll;
}

bool hasControlCharacters(QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return true;
    }
    return false;
}

} // namespace mondrivak
