/*
 * Checks how the portal's JSON becomes typed records, and how failures become a PortalErrorKind
 * and then a text. Literals are parsed by json() and handed to the readers, whose results are
 * compared with whole records. The readers differ in strictness: a device start with one bad field
 * throws, while a poll or a signup element makes do with what is usable.
 */
#include "foundation/error.h"
#include "foundation/json.h"
#include "portal/api_client.h"
#include "portal/backoff.h"
#include "portal/portal_error.h"
#include "portal/wire_records.h"
#include "printers.h"
#include "status_kinds.h"

#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

Value json(const char* text) {
    return parseJson(QByteArray(text));
}

} // namespace

TEST(ClassifyError, StatusesAndOtherFailures) {
    // Each row goes through classifyError twice: as the error itself, and as an exception_ptr,
    // whose type is known only once it is rethrown. 401 must come out as Revoked both ways.
    for (const auto& row : test::statusKinds) {
        const ApiError error(row.status, Value());
        EXPECT_EQ(classifyError(error), row.kind) << row.status;
        EXPECT_EQ(classifyError(std::make_exception_ptr(error)), row.kind) << row.status;
        EXPECT_EQ(error.text(), QStringLiteral("API error %1").arg(row.status));
    }
    EXPECT_EQ(classifyError(Error("JSON non valido")), PortalErrorKind::Network);
    EXPECT_EQ(classifyError(std::make_exception_ptr(std::runtime_error("x"))),
              PortalErrorKind::Network);
    // An int is no std::exception, so a handler for that type alone would let it escape; it must
    // still end as Network.
    EXPECT_EQ(classifyError(std::make_exception_ptr(42)), PortalErrorKind::Network);

    EXPECT_EQ(portalErrorKindText(PortalErrorKind::RateLimited), "rate-limited");
    EXPECT_EQ(portalErrorKindText(PortalErrorKind::BadRequest), "bad-request");
    EXPECT_EQ(portalErrorKindText(PortalErrorKind::Revoked), "revoked");
    EXPECT_EQ(portalErrorKindText(PortalErrorKind::Forbidden), "forbidden");
    EXPECT_EQ(portalErrorKindText(PortalErrorKind::Network), "network");
}

TEST(BackoffDelay, ClampsToTheTable) {
    // From 1 failure on the delay doubles: 4 gives 30000 * 8 = 240000. At 6 that would be 960000,
    // so the cap of 600000 applies, and it still holds at 40. Zero and negative counts are treated
    // as 1.
    const std::pair<int, qint64> table[] = {{-3, 30000}, {0, 30000},  {1, 30000},
                                            {2, 60000},  {3, 120000}, {4, 240000},
                                            {5, 480000}, {6, 600000}, {40, 600000}};
    for (const auto& [failures, delay] : table)
        EXPECT_EQ(backoffDelay(failures), delay) << failures;
}

TEST(SignupResults, ReadsResultsAsTheyComeAndRejectsUnusableShapes) {
    const auto results = signupResultsFrom(json(
        R"({"results":[{"id":"a1b2c3d4","ok":true,"extra":1},{"id":"x","ok":false,"error":"Evento chiuso"}]})"));
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ((*results)[0], (SignupResult{"a1b2c3d4", true, std::nullopt}));
    EXPECT_EQ((*results)[1], (SignupResult{"x", false, QStringLiteral("Evento chiuso")}));

    // A missing results key gives nullopt, kept apart from an empty list; a results value that is
    // no list throws, as tested below.
    EXPECT_EQ(signupResultsFrom(json(R"({"other":[]})")), std::nullopt);
    EXPECT_EQ(signupResultsFrom(json(R"({"results":[]})")), std::vector<SignupResult>{});

    // Odd elements: one without a text id names no action and goes; the others are read as
    // they are, only the literal true being ok and only a text being an error.
    EXPECT_EQ(signupResultsFrom(json(
                  R"({"results":[1,null,"a",{"ok":true},{"id":5,"ok":true},{"id":"b","ok":"yes"},)"
                  R"({"id":"c","ok":1,"error":7},{"id":"d","error":"no"},{"id":"e","ok":true}]})")),
              (std::vector<SignupResult>{{"b", false, std::nullopt},
                                         {"c", false, std::nullopt},
                                         {"d", false, QStringLiteral("no")},
                                         {"e", true, std::nullopt}}));

    // The parse runs inside EXPECT_THROW too, so these texts must be valid JSON for the throw to
    // be the reader's own.
    for (const char* bad : {"null", "[]", "\"text\"", R"({"results":{}})", R"({"results":"ab"})"})
        EXPECT_THROW(signupResultsFrom(json(bad)), Error) << bad;
    EXPECT_THROW(signupResultsFrom(Value()), Error);
}

TEST(DeviceStart, NeedsTextsAndFiniteNonNegativeSeconds) {
    const auto start = deviceStartFrom(json(
        R"({"deviceCode":"dc","userCode":"ABCD-EFGH","verificationUrl":"https://p.example/device","expiresIn":600,"interval":0,"x":1})"));
    EXPECT_EQ(start, (DeviceStartResponse{"dc", "ABCD-EFGH", "https://p.example/device", 600, 0}));

    // After the two that are no object, each text spoils one field of a good record, so a missing
    // throw points at that field's check. The text "600" is not converted to a number, and 1e999
    // lies beyond the range of a double.
    const char* bad[] = {
        "null",
        "[]",
        R"({"userCode":"u","verificationUrl":"v","expiresIn":1,"interval":1})",
        R"({"deviceCode":7,"userCode":"u","verificationUrl":"v","expiresIn":1,"interval":1})",
        R"({"deviceCode":"d","userCode":null,"verificationUrl":"v","expiresIn":1,"interval":1})",
        R"({"deviceCode":"d","userCode":"u","verificationUrl":{},"expiresIn":1,"interval":1})",
        R"({"deviceCode":"d","userCode":"u","verificationUrl":"v","expiresIn":"600","interval":1})",
        R"({"deviceCode":"d","userCode":"u","verificationUrl":"v","expiresIn":1,"interval":-1})",
        R"({"deviceCode":"d","userCode":"u","verificationUrl":"v","expiresIn":1})",
        R"({"deviceCode":"d","userCode":"u","verificationUrl":"v","expiresIn":1,"interval":1e999})",
    };
    for (const char* text : bad)
        EXPECT_THROW(deviceStartFrom(json(text)), Error) << text;
}

TEST(DevicePoll, ReadsStatusAndToken) {
    EXPECT_EQ(devicePollFrom(json(R"({"status":"approved","token":"t"})")),
              (DevicePollResponse{"approved", QStringLiteral("t")}));
    EXPECT_EQ(devicePollFrom(json(R"({"status":"slow_down"})")),
              (DevicePollResponse{"slow_down", std::nullopt}));
    // A status or token of another kind is as good as none.
    EXPECT_EQ(devicePollFrom(json(R"({"status":3,"token":4})")),
              (DevicePollResponse{"", std::nullopt}));
    // A poll forgives bad fields, but the answer itself has to be an object.
    EXPECT_THROW(devicePollFrom(json("null")), Error);
    EXPECT_THROW(devicePollFrom(json("[1]")), Error);
}

TEST(ControlCharacters, C0DelAndC1) {
    EXPECT_FALSE(hasControlCharacters(u"abc-DEF_123.~ èü"));
    // The values sit at the edges of the ranges: 0x1f ends C0, 0x7f is DEL, and C1 runs from 0x80
    // to 0x9f. The NUL does not cut the text short, as a QString goes by its length.
    for (const char16_t c : {u'\0', u'\t', u'\n', u'\r', u'\x1f', u'\x7f', u'\x80', u'\x9f'})
        EXPECT_TRUE(hasControlCharacters(QStringLiteral("ab") + QChar(c) + QStringLiteral("cd")))
            << int(c);
}
