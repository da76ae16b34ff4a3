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

SignupResult signupResultFrom(const Value& element) {
    const Record& record = recordOf(element);
    SignupResult result;
    result.id = textMember(record, u"id");
    const Value& ok = record.get(u"ok");
    if (!ok.isBool())
        malformed();
    result.ok = ok.toBool();
    const Value& error = record.get(u"error");
    if (error.isText())
        result.error = error.toText();
    return result;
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
    for (const Value& element : results->toList())
        list.push_back(signupResultFrom(element));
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
