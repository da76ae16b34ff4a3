/*
 * Checks the portal client over real HTTP against a development portal: what the client sends,
 * down to the bytes of a body, and how answers become values or errors. A test scripts the portal,
 * builds a client, runs a task and then looks at the result or the exception, often together with
 * the requests the portal recorded. The tests keep two kinds of failure apart: an ApiError, which
 * carries a status and perhaps a body, and other errors, which are told apart by their text.
 * Scripts without a count stay in force, so tests that go through several cases clear them in
 * between.
 */
#include "config/build_settings.h"
#include "dev_portal_fixture.h"
#include "foundation/error.h"
#include "foundation/json.h"
#include "portal/api_client.h"
#include "portal/network_transport.h"
#include "portal/portal_client.h"
#include "portal/portal_error.h"
#include "portal/texts.h"
#include "printers.h"
#include "status_kinds.h"
#include "support/run.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <brotli/encode.h>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

const QString feedPath = QStringLiteral("/api/addon/v1/feed");
const QString signupsPath = QStringLiteral("/api/addon/v1/signups");
const QString devicePath = QStringLiteral("/api/addon/v1/device");
const QString pollPath = QStringLiteral("/api/addon/v1/device/token");
const QString revokePath = QStringLiteral("/api/addon/v1/tokens/current");

// Runs the task and returns what it threw, or null if it succeeded, so a test can check for either
// outcome. The task's value is dropped.
template <typename T> std::exception_ptr failureOf(QCoro::Task<T> task) {
    try {
        run(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Copies the error into holder, so the returned pointer lives as long as the holder's content and
// not just as long as the handler. For another type of error it returns null and leaves holder as
// it was, so callers must look at the pointer and not at the holder. The error itself must not be
// null.
const ApiError* asApiError(const std::exception_ptr& error, std::optional<ApiError>& holder) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        holder.emplace(e);
        return &*holder;
    } catch (...) {
        return nullptr;
    }
}

// Gives the text of an Error, and an empty string for other exceptions. Like asApiError it needs a
// pointer that is not null.
QString textOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.text();
    } catch (...) {
        return {};
    }
}

// The buffer gets the largest size the result can need. The variable size goes in as that capacity
// and comes back as the bytes written, so without the truncation the unused zero bytes would stay
// behind the stream.
QByteArray brotli(const QByteArray& plain) {
    QByteArray coded(qsizetype(BrotliEncoderMaxCompressedSize(std::size_t(plain.size()))), '\0');
    std::size_t size = std::size_t(coded.size());
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                      BROTLI_MODE_GENERIC, std::size_t(plain.size()),
                                      reinterpret_cast<const std::uint8_t*>(plain.constData()),
                                      &size, reinterpret_cast<std::uint8_t*>(coded.data())));
    coded.truncate(qsizetype(size));
    return coded;
}

// An action with all the optional members filled in, for the tests that look at the whole request
// body.
OutboxAction fullAction() {
    OutboxAction action;
    action.id = QStringLiteral("A1b2C3d4");
    action.eventId = QStringLiteral("evt-1001");
    action.kind = QStringLiteral("SET");
    action.status = QStringLiteral("SIGNED");
    action.characterId = QStringLiteral("Aldric-Pozzo");
    // Quotes and letters outside ASCII show whether the text is escaped and encoded correctly.
    action.note = QString::fromUtf8("Arrivo alle 21 \"circa\" · è");
    Record answers;
    // The keys go in as role, 10, 2 on purpose: ExactRequestBodies expects them back as 2, 10,
    // role.
    answers.set(QStringLiteral("role"), Value(Value::List{Value("Tank"), Value("Cura")}));
    answers.set(QStringLiteral("10"), Value("dieci"));
    answers.set(QStringLiteral("2"), Value("due"));
    action.answers = answers;
    // Too large for 32 bits, so a narrowed number would show in the request body.
    action.queuedAt = 1709650000123;
    return action;
}

class PortalClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!compiledBuildSettings().developmentBuild)
            GTEST_SKIP() << "the development portal is reachable from a development build only";
        // Comes after the skip, so a token is requested just for tests that will run.
        token = devPortal.issueToken();
    }

    // Unless a test is about the deadline, one that a loaded machine meets even for an answer of
    // 16 MiB.
    PortalClientPtr client(std::optional<QString> withToken, qint64 timeoutMs = 60000) {
        return makePortalClient(devPortal.baseUrl(), transport, std::move(withToken), timeoutMs);
    }
    // A client that carries the token issued in SetUp.
    PortalClientPtr linked(qint64 timeoutMs = 60000) { return client(token, timeoutMs); }

    DevPortal devPortal;
    HttpTransportPtr transport = makeNetworkTransport();
    QString token;
};

} // namespace

TEST_F(PortalClientTest, StatusTableAndErrorBodies) {
    const auto portal = linked();
    for (const auto& row : statusKinds) {
        // The answer of the row before has no count and would otherwise still be in force.
        devPortal.clearScripts();
        devPortal.answerWith(feedPath, row.status, QByteArray(R"({"error":"nope","n":[1,2]})"));
        const auto error = failureOf(portal->getFeed());
        ASSERT_TRUE(error) << row.status;
        std::optional<ApiError> holder;
        const ApiError* api = asApiError(error, holder);
        ASSERT_TRUE(api) << row.status;
        EXPECT_EQ(api->status(), row.status);
        // The parsed error body travels with the error, members and order intact.
        EXPECT_EQ(toJson(api->body()), R"({"error":"nope","n":[1,2]})");
        EXPECT_EQ(classifyError(error), row.kind) << row.status;
    }

    // An error body that is HTML, empty or cut short leaves the body absent; the status counts.
    // (Qt holds back a 401's headers until its body is complete, so the cut body is a 403.)
    const std::vector<std::pair<ScriptedAnswer, PortalErrorKind>> unreadable = [] {
        ScriptedAnswer html{feedPath};
        html.status = 401;
        html.body = QByteArray("<html><body>Non autorizzato</body></html>");
        html.contentType = QStringLiteral("text/html");
        ScriptedAnswer empty{feedPath};
        empty.status = 401;
        ScriptedAnswer cut{feedPath};
        cut.status = 403;
        cut.body = QByteArray(R"({"error":"forbidden","detail":"account suspended"})");
        // The connection closes before the whole body has been sent, so the client has a status
        // but no complete JSON.
        cut.closeMidBody = true;
        return std::vector<std::pair<ScriptedAnswer, PortalErrorKind>>{
            {html, PortalErrorKind::Revoked},
            {empty, PortalErrorKind::Revoked},
            {cut, PortalErrorKind::Forbidden}};
    }();
    for (const auto& [answer, kind] : unreadable) {
        devPortal.clearScripts();
        devPortal.script(answer);
        const auto error = failureOf(portal->getFeed());
        std::optional<ApiError> holder;
        const ApiError* api = asApiError(error, holder);
        ASSERT_TRUE(api) << textOf(error).toStdString();
        // Dereferencing the optional is fine here, as the three answers above set a status.
        EXPECT_EQ(api->status(), *answer.status);
        EXPECT_TRUE(api->body().isAbsent());
        EXPECT_EQ(classifyError(error), kind);
    }
}

TEST_F(PortalClientTest, NoContentAgainstAnEmptyOkBody) {
    // The development portal answers a revocation with 204.
    EXPECT_FALSE(failureOf(linked()->revokeCurrent()));

    // From here on the answers are scripted, so it does not matter that the call above has just
    // revoked the token. A 200 promises a body; an empty one is no JSON and fails, but without
    // becoming an ApiError.
    devPortal.answerWith(revokePath, 200);
    const auto emptyOk = failureOf(linked()->revokeCurrent());
    ASSERT_TRUE(emptyOk);
    std::optional<ApiError> holder;
    EXPECT_FALSE(asApiError(emptyOk, holder));
    EXPECT_EQ(classifyError(emptyOk), PortalErrorKind::Network);

    // With 204 there is no body to expect, so the feed comes back absent and not as an error.
    devPortal.answerWith(feedPath, 204);
    EXPECT_TRUE(run(linked()->getFeed()).isAbsent());

    // A signups answer that is no object fails, but not as an ApiError.
    for (const auto& body : {std::optional<QByteArray>(), std::optional(QByteArray("null")),
                             std::optional(QByteArray("[]")), std::optional(QByteArray("{"))}) {
        devPortal.clearScripts();
        // The entry without a body is sent as 204 and the others as 200. They are JSON null, a
        // list and a text that breaks off, and they have to fail in the same way.
        devPortal.answerWith(signupsPath, body ? 200 : 204, body);
        const auto error = failureOf(linked()->postSignups(1, {fullAction()}));
        ASSERT_TRUE(error);
        EXPECT_FALSE(asApiError(error, holder));
        EXPECT_EQ(classifyError(error), PortalErrorKind::Network);
    }

    devPortal.clearScripts();
    // An object is enough for the call to succeed. As it has no list of results, the caller gets
    // nullopt and can tell this from a failure.
    devPortal.answerWith(signupsPath, 200, QByteArray(R"({"accepted":1})"));
    EXPECT_EQ(run(linked()->postSignups(1, {fullAction()})), std::nullopt);
}

TEST_F(PortalClientTest, HeaderRules) {
    run(client(std::nullopt)->startDevice(QStringLiteral("Linux")));
    // An empty token counts as no token: the checks below expect no Authorization header here,
    // rather than a Bearer with nothing after it.
    run(client(QString())->startDevice(QStringLiteral("Linux")));
    run(linked()->getFeed());
    run(linked()->postSignups(1, {fullAction()}));
    // Has to come last, since it revokes the token the calls before it use.
    run(linked()->revokeCurrent());

    const auto requests = devPortal.requests();
    // The checks below go by position, which relies on the requests being recorded in the order
    // they were made.
    ASSERT_EQ(requests.size(), 5u);
    for (int i : {0, 1}) {
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].path, devicePath);
        EXPECT_FALSE(requests[i].header(u"Authorization")) << i;
        EXPECT_EQ(requests[i].header(u"Content-Type"), "application/json");
    }
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(requests[2].path, feedPath);
    EXPECT_EQ(requests[2].header(u"Authorization"), "Bearer " + token);
    // Without a body there is no Content-Type; the same holds for the DELETE further down.
    EXPECT_FALSE(requests[2].header(u"Content-Type"));
    EXPECT_EQ(requests[3].method, "POST");
    EXPECT_EQ(requests[3].header(u"Authorization"), "Bearer " + token);
    EXPECT_EQ(requests[3].header(u"Content-Type"), "application/json");
    EXPECT_EQ(requests[4].method, "DELETE");
    EXPECT_EQ(requests[4].path, revokePath);
    EXPECT_FALSE(requests[4].header(u"Content-Type"));
    EXPECT_EQ(requests[4].header(u"Authorization"), "Bearer " + token);
}

TEST_F(PortalClientTest, CookiesAreNeitherKeptNorSent) {
    ScriptedAnswer withCookie{feedPath};
    withCookie.headers = {{QStringLiteral("Set-Cookie"), QStringLiteral("session=abc; Path=/")}};
    // The cookie comes with the first answer alone. The second request goes through the same
    // client, so a cookie that had been kept would show up there.
    withCookie.times = 1;
    devPortal.script(withCookie);
    const auto portal = linked();
    run(portal->getFeed());
    run(portal->getFeed());
    for (const auto& request : devPortal.requests())
        EXPECT_FALSE(request.header(u"Cookie"));
}

TEST_F(PortalClientTest, ExactRequestBodies) {
    // Leaves status, character, note and answers unset. The expected body omits these members
    // instead of writing them as null.
    OutboxAction clear;
    clear.id = QStringLiteral("ZZZZ9999");
    clear.eventId = QStringLiteral("evt-1002");
    clear.kind = QStringLiteral("CLEAR");
    clear.queuedAt = 42;
    run(linked()->postSignups(1709650000, {fullAction(), clear}));
    run(client(std::nullopt)->startDevice(QString::fromUtf8("Linux · 05/03/2026")));
    // The portal does not know this code and the call fails, but the request has been recorded,
    // and its body is what the test needs.
    EXPECT_TRUE(failureOf(client(std::nullopt)->pollDevice(QStringLiteral("unknown"))));

    const auto requests = devPortal.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Compares bytes, so the order of members counts as well. Under answers the keys that are
    // whole numbers come first, in numeric order and not as text: 2 before 10, then role.
    EXPECT_EQ(requests[0].body,
              QString::fromUtf8(
                  R"({"clientNow":1709650000,"actions":[{"id":"A1b2C3d4","eventId":"evt-1001",)"
                  R"("kind":"SET","status":"SIGNED","characterId":"Aldric-Pozzo",)"
                  R"("note":"Arrivo alle 21 \"circa\" · è","answers":{"2":"due","10":"dieci",)"
                  R"("role":["Tank","Cura"]},"queuedAt":1709650000123},)"
                  R"({"id":"ZZZZ9999","eventId":"evt-1002","kind":"CLEAR","queuedAt":42}]})")
                  .toUtf8());
    EXPECT_EQ(requests[1].body, QString::fromUtf8(R"({"label":"Linux · 05/03/2026"})").toUtf8());
    EXPECT_EQ(requests[2].path, pollPath);
    EXPECT_EQ(requests[2].body, QByteArray(R"({"deviceCode":"unknown"})"));
}

TEST_F(PortalClientTest, SignupResultsAndTheFeedAsServed) {
    // The refusal belongs to this id. The second action differs from the first in its id alone and
    // is accepted.
    devPortal.setSignupAnswer(QStringLiteral("A1b2C3d4"), false, QStringLiteral("Evento chiuso"));
    OutboxAction other = fullAction();
    other.id = QStringLiteral("B2c3D4e5");
    const auto results = run(linked()->postSignups(1, {fullAction(), other}));
    ASSERT_TRUE(results);
    EXPECT_EQ(*results, (std::vector<SignupResult>{{"A1b2C3d4", false, "Evento chiuso"},
                                                   {"B2c3D4e5", true, std::nullopt}}));

    // Members the program does not read, at any depth and in their order, come back unchanged.
    const QByteArray feed =
        R"({"schema":1,"zeta":{"b":[1,2.5,{"deep":[true,false,"x"]}],"a":"é"},)"
        R"("user":{"battleTag":"Viandante#2817","rank":3},"events":[{"id":"e1","title":"T",)"
        R"("extra":{"7":"sette","1":"uno","k":[]}}],"7":"n","1":"u"})";
    devPortal.answerWith(feedPath, 200, feed);
    const Value served = run(linked()->getFeed());
    // Keys that are whole numbers move to the front in ascending order, inside nested objects too:
    // the feed ends with 7 and 1, and the result begins with 1 and 7. The other members keep their
    // places.
    EXPECT_EQ(toJson(served),
              QString::fromUtf8(
                  R"({"1":"u","7":"n","schema":1,"zeta":{"b":[1,2.5,{"deep":[true,false,"x"]}],)"
                  R"("a":"é"},"user":{"battleTag":"Viandante#2817","rank":3},"events":[{"id":"e1",)"
                  R"("title":"T","extra":{"1":"uno","7":"sette","k":[]}}]})"));
}

TEST_F(PortalClientTest, AStalledBodyHitsTheLimitCountedOverTheWholeExchange) {
    ScriptedAnswer stalled{feedPath};
    stalled.status = 200;
    stalled.body = QByteArray(R"({"schema":1,"events":[],"padding":"xxxxxxxxxxxxxxxx"})");
    // The body stalls for 20 seconds against a limit of 300 ms. The bound of 10 seconds on the
    // elapsed time, wide enough for a slow machine, shows that the client did not sit out the
    // stall.
    stalled.stallBodyMs = 20000;
    devPortal.script(stalled);
    QElapsedTimer elapsed;
    elapsed.start();
    const auto error = failureOf(linked(300)->getFeed());
    ASSERT_TRUE(error);
    EXPECT_EQ(textOf(error), portalTexts::timedOut());
    EXPECT_EQ(classifyError(error), PortalErrorKind::Network);
    EXPECT_LT(elapsed.elapsed(), 10000);

    // Headers and body each within the limit, together beyond it.
    devPortal.clearScripts();
    // Sets no status and no body, so the portal's own feed is what gets delayed. The two waits of
    // 400 ms are each below the limit of 600, but together they make 800. A limit that started
    // again with the body would let this answer through.
    ScriptedAnswer slow{feedPath};
    slow.delayHeadersMs = 400;
    slow.stallBodyMs = 400;
    devPortal.script(slow);
    EXPECT_EQ(textOf(failureOf(linked(600)->getFeed())), portalTexts::timedOut());

    // The same answer with room to spare arrives whole.
    EXPECT_EQ(run(linked(10000)->getFeed())[u"schema"].toNumber(), 1);
}

TEST_F(PortalClientTest, AnAnswerPastTheBoundIsRefusedLikeAnUnreadableOne) {
    QByteArray atBound = R"({"schema":1,"padding":")";
    // The 2 leaves room for the closing quote and brace, so the answer is exactly maxAnswerBytes
    // long.
    atBound += QByteArray(maxAnswerBytes - atBound.size() - 2, 'x') + "\"}";
    // Takes off the closing quote and brace, adds one letter and puts them back: one byte more
    // than the bound, and still valid JSON. The size is then the sole reason to refuse it.
    const QByteArray pastBound = atBound.chopped(2) + "x\"}";
    // The bound counts the answer as decoded, whether it came as it is or compressed (so much of
    // the same letter compresses as a compression bomb would).
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "as it is");
        // Replaces the script in force, so one client call can follow another with a different
        // answer.
        const auto answer = [&](int status, const QByteArray& body) {
            devPortal.clearScripts();
            ScriptedAnswer scripted{feedPath};
            scripted.status = status;
            scripted.body = body;
            // With this content type the portal sends the body as it is, although the client
            // accepts Brotli.
            if (!compressed)
                scripted.contentType = QStringLiteral("application/octet-stream");
            devPortal.script(scripted);
        };

        answer(200, atBound);
        EXPECT_EQ(run(linked()->getFeed())[u"schema"].toNumber(), 1);
        // The last recorded request is the one just made. It offered Brotli in both rounds, so the
        // difference between them lies in the portal's answer and not in what the client asked
        // for.
        const auto asked = devPortal.requestsTo(feedPath).back().header(u"Accept-Encoding");
        ASSERT_TRUE(asked && asked->contains(QStringLiteral("br")));

        answer(200, pastBound);
        const auto error = failureOf(linked()->getFeed());
        ASSERT_TRUE(error);
        std::optional<ApiError> holder;
        EXPECT_FALSE(asApiError(error, holder));
        // A 200 past the bound has a text of its own, which sets it apart from an answer that was
        // cut off or does not decode.
        EXPECT_EQ(textOf(error), portalTexts::answerTooLarge());
        EXPECT_EQ(classifyError(error), PortalErrorKind::Network);

        // An error answer's body past the bound is left absent; its status still counts.
        answer(429, pastBound);
        const auto limited = failureOf(linked()->getFeed());
        const ApiError* api = asApiError(limited, holder);
        ASSERT_TRUE(api);
        EXPECT_TRUE(api->body().isAbsent());
        EXPECT_EQ(classifyError(limited), PortalErrorKind::RateLimited);
    }
}

TEST_F(PortalClientTest, ALargeCompressedRefusalIsReadAndTheNextPostsGoThrough) {
    // A refusal of 15 MB that compresses as well as a bomb, within the bound.
    const QByteArray reason(15'000'000, 'y');
    ScriptedAnswer refusal{signupsPath};
    refusal.status = 400;
    refusal.body = R"({"error":")" + reason + R"("})";
    // The refusal is used up by the first post, so the later ones reach the portal's own handling.
    refusal.times = 1;
    devPortal.script(refusal);
    const auto portal = linked();
    const auto refused = failureOf(portal->postSignups(1, {fullAction()}));
    std::optional<ApiError> holder;
    const ApiError* api = asApiError(refused, holder);
    ASSERT_TRUE(api) << textOf(refused).toStdString();
    EXPECT_EQ(api->status(), 400);
    // Comparing the length shows that the long text was read whole and not cut at some smaller
    // limit.
    EXPECT_EQ(api->body()[u"error"].toText().size(), reason.size());

    // Goes on with the same client, to show that the large refusal leaves it able to send further
    // requests and read their answers.
    for (int post = 0; post < 3; ++post) {
        const auto results = run(portal->postSignups(1, {fullAction()}));
        ASSERT_TRUE(results) << post;
        EXPECT_EQ(results->size(), 1u) << post;
    }
    // The one refused post and the three that followed: a repeated request behind the scenes would
    // raise the count.
    EXPECT_EQ(devPortal.requestsTo(signupsPath).size(), 4u);
}

TEST_F(PortalClientTest, AnAnswerThatDoesNotDecodeIsMalformed) {
    const QByteArray feed = R"({"schema":1,"events":[]})";
    const QByteArray coded = brotli(feed);
    // Apart from the first row, each case has one thing wrong: the body is not Brotli, lacks its
    // last two bytes, has two extra bytes after the stream, or is labelled with a coding the
    // client did not ask for.
    const struct {
        const char* name;
        const char* coding;
        QByteArray body;
    } cases[] = {
        {"decodes", "br", coded},
        {"not Brotli", "br", feed},
        {"cut short", "br", coded.chopped(2)},
        {"bytes after the end", "br", coded + "{}"},
        {"a coding not asked for", "gzip", coded},
    };
    for (const auto& c : cases) {
        devPortal.clearScripts();
        ScriptedAnswer scripted{feedPath};
        scripted.status = 200;
        scripted.body = c.body;
        // Keeps the portal from compressing the body itself; the bytes and the Content-Encoding
        // set below must go out as written.
        scripted.contentType = QStringLiteral("application/octet-stream");
        scripted.headers = {{QStringLiteral("Content-Encoding"), QString::fromLatin1(c.coding)}};
        devPortal.script(scripted);
        const auto error = failureOf(linked()->getFeed());
        // The intact case has to succeed, or the failures of the others would prove nothing. The
        // string_view makes this a comparison of text and not of two pointers.
        if (c.name == std::string_view("decodes")) {
            EXPECT_FALSE(error) << textOf(error).toStdString();
            continue;
        }
        ASSERT_TRUE(error) << c.name;
        std::optional<ApiError> holder;
        EXPECT_FALSE(asApiError(error, holder)) << c.name;
        // The causes differ but the caller gets the same text for them, and no ApiError, although
        // the status was 200.
        EXPECT_EQ(textOf(error), portalTexts::malformedAnswer()) << c.name;
        EXPECT_EQ(classifyError(error), PortalErrorKind::Network) << c.name;
    }
}

TEST_F(PortalClientTest, TransportFailuresAreNoApiErrors) {
    ScriptedAnswer cut{feedPath};
    // Here no error status is set, so the cut itself is the failure. With a 403, as in the status
    // test, the status would have counted instead.
    cut.closeMidBody = true;
    devPortal.script(cut);
    const auto midBody = failureOf(linked()->getFeed());
    ASSERT_TRUE(midBody);
    std::optional<ApiError> holder;
    EXPECT_FALSE(asApiError(midBody, holder));
    EXPECT_EQ(textOf(midBody), portalTexts::answerInterrupted());

    // A port bound and never listening refuses connections, and no other server can take it
    // while it stays bound.
    QTcpSocket closed;
    ASSERT_TRUE(closed.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    // The port is known once bind has picked one, so the address is built after it.
    const QString closedBase = QStringLiteral("http://127.0.0.1:%1").arg(closed.localPort());
    const auto refused =
        failureOf(makePortalClient(closedBase, transport, token, 10000)->getFeed());
    ASSERT_TRUE(refused);
    EXPECT_FALSE(asApiError(refused, holder));
    // A refused connection has its own text, different from that of an answer that broke off.
    EXPECT_EQ(textOf(refused), portalTexts::unreachable());
    EXPECT_EQ(classifyError(refused), PortalErrorKind::Network);
}

TEST_F(PortalClientTest, RedirectsAreNotFollowedAndTheTokenStaysHome) {
    // A second portal as the target of the redirects. A client that followed one would leave a
    // request in its record, with or without the token.
    DevPortal elsewhere;
    const auto portal = linked();
    for (int status : {301, 302, 303, 307, 308}) {
        devPortal.clearScripts();
        devPortal.redirect(feedPath, elsewhere.baseUrl() + feedPath, status);
        const auto error = failureOf(portal->getFeed());
        std::optional<ApiError> holder;
        const ApiError* api = asApiError(error, holder);
        ASSERT_TRUE(api) << status;
        // The redirect itself is the answer: it reaches the caller as an ApiError with its 3xx
        // status.
        EXPECT_EQ(api->status(), status);
        EXPECT_EQ(classifyError(error), PortalErrorKind::Network);
    }
    devPortal.clearScripts();
    // A 307 asks for the same method and body again, so following it would send the signups twice.
    // The target is on the same portal, which shows that a redirect within one origin is not
    // followed either.
    devPortal.redirect(signupsPath, devPortal.baseUrl() + QStringLiteral("/elsewhere"), 307);
    EXPECT_TRUE(failureOf(portal->postSignups(1, {fullAction()})));

    // Looked at after the whole series, so one followed redirect among them would be enough to
    // fail.
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_TRUE(devPortal.requestsTo(QStringLiteral("/elsewhere")).empty());
}

TEST_F(PortalClientTest, AnAddressThatIsNotAllowedSendsNothing) {
    // The first address has a wrong scheme, the second a trailing slash and the third a path. A
    // base address has to be a bare origin.
    for (const QString& base : {QStringLiteral("ftp://127.0.0.1:%1").arg(devPortal.port()),
                                QStringLiteral("http://127.0.0.1:%1/").arg(devPortal.port()),
                                QStringLiteral("http://127.0.0.1:%1/api").arg(devPortal.port())}) {
        // Building the client succeeds even with a refused address; the error comes with the first
        // request, and origin is empty.
        const auto portal = makePortalClient(base, transport, token);
        EXPECT_EQ(textOf(failureOf(portal->getFeed())), portalTexts::addressRefused());
        EXPECT_TRUE(portal->origin().isEmpty());
    }
    EXPECT_TRUE(devPortal.requests().empty());
    // The counterpart: an accepted address comes back from origin unchanged.
    EXPECT_EQ(linked()->origin(), devPortal.baseUrl());
}

TEST_F(PortalClientTest, TheCallersSignalEndsARequest) {
    ScriptedAnswer stalled{feedPath};
    stalled.stallBodyMs = 20000;
    devPortal.script(stalled);
    // The third member, which supplies the Authorization value, is left null, so this client has
    // no token.
    ApiClient api({devPortal.baseUrl(), transport, nullptr});
    RequestInit init;
    init.signal = std::make_shared<AbortSignal>();
    SystemClock clock;
    // Fires after 200 ms, while the answer is held back for 20 seconds, so the signal meets a
    // request in flight. The lambda holds its own reference to the signal.
    clock.setTimer([signal = init.signal] { signal->raise(); }, 200);
    const auto error = failureOf(api.request(feedPath, init));
    // A cancel has a different text from a timeout, so the two can be told apart.
    EXPECT_EQ(textOf(error), portalTexts::requestCancelled());
}
