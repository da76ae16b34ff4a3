/*
 * Checks the development portal over real HTTP, mostly through the program's own client, and
 * through a plain httplib client where raw headers or form posts matter. The fixture gives a test
 * its own portal and a transport; the test issues tokens or scripts answers first, then builds a
 * client and compares what comes back. Failures leave run as exceptions, and two helpers reduce
 * them to an HTTP status, with 0 meaning that no ApiError was thrown. The process tests at the end
 * do without the fixture, and so without its build check, and look at stopping the portal and at
 * its port option.
 */
#include "config/build_settings.h"
#include "dev_portal_fixture.h"
#include "foundation/error.h"
#include "portal/api_client.h"
#include "portal/network_transport.h"
#include "portal/portal_address.h"
#include "portal/portal_client.h"
#include "printers.h"
#include "support/run.h"
#include "support/wait.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

// Rethrows the stored exception to sort it by type. The pointer must not be null, since rethrowing
// a null exception_ptr is undefined; anything that is not an ApiError counts as 0.
int statusOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return e.status();
    } catch (...) {
        return 0;
    }
}

// Runs the task to its end and drops its value. A result of 0 means either success or a failure
// without an HTTP status, so the tests compare it with a concrete status and check success with
// EXPECT_NO_THROW instead.
template <typename T> int failedStatus(QCoro::Task<T> task) {
    try {
        run(std::move(task));
    } catch (...) {
        return statusOf(std::current_exception());
    }
    return 0;
}

class DevPortalTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, but the members are built earlier, so
    // devPortal has been constructed by then even in a skipped test.
    void SetUp() override {
        if (!compiledBuildSettings().developmentBuild)
            GTEST_SKIP() << "the development portal is reachable from a development build only";
    }
    // Builds a new client at each call, so one test can act as several devices with different
    // tokens against the same portal. The last argument is the time limit in milliseconds.
    PortalClientPtr client(std::optional<QString> token = std::nullopt) {
        return makePortalClient(devPortal.baseUrl(), transport, std::move(token), 10000);
    }

    DevPortal devPortal;
    HttpTransportPtr transport = makeNetworkTransport();
};

} // namespace

TEST_F(DevPortalTest, BearerChecksFeedAndRevocation) {
    // A missing token and an unknown one are refused alike, whether the request reads, posts or
    // revokes.
    EXPECT_EQ(failedStatus(client()->getFeed()), 401);
    EXPECT_EQ(failedStatus(client(QStringLiteral("made-up"))->getFeed()), 401);
    EXPECT_EQ(failedStatus(client(QStringLiteral("made-up"))->postSignups(1, {})), 401);
    EXPECT_EQ(failedStatus(client()->revokeCurrent()), 401);

    const QString token = devPortal.issueToken();
    const QString other = devPortal.issueToken();
    const Value feed = run(client(token)->getFeed());
    EXPECT_EQ(feed[u"schema"].toNumber(), 1);
    EXPECT_EQ(feed[u"user"][u"battleTag"].toText(), QStringLiteral("Viandante#2817"));
    // ASSERT ends the test here, because the lines below read the value as a list.
    ASSERT_TRUE(feed[u"events"].isList());
    EXPECT_GE(feed[u"events"].toList().size(), 2u);
    EXPECT_TRUE(feed[u"events"].toList()[0][u"title"].isText());

    // The call names no token: what gets revoked is the one the request carries in its own header.
    run(client(token)->revokeCurrent());
    EXPECT_EQ(failedStatus(client(token)->getFeed()), 401);
    // Only the token that asked is revoked.
    EXPECT_NO_THROW(run(client(other)->getFeed()));
}

TEST_F(DevPortalTest, SignupsAreAnsweredPerAction) {
    const QString token = devPortal.issueToken();
    // The refusal is tied to the action's id and has to be set before the post. Known001 names the
    // same event and is accepted, so it is not the event that makes Closed01 fail.
    devPortal.setSignupAnswer(QStringLiteral("Closed01"), false, QStringLiteral("Evento chiuso"));
    // A CLEAR action leaves status, character, note and answers unset.
    auto action = [](const char* id, const char* eventId) {
        OutboxAction a;
        a.id = QString::fromLatin1(id);
        a.eventId = QString::fromLatin1(eventId);
        a.kind = QStringLiteral("CLEAR");
        a.queuedAt = 1;
        return a;
    };
    const auto results = run(client(token)->postSignups(1, {action("Known001", "evt-1001"),
                                                            action("Closed01", "evt-1001"),
                                                            action("Unknown1", "evt-9999")}));
    ASSERT_TRUE(results);
    // One refused action does not fail the batch: the results come back one per action and in the
    // order sent. Unknown1 has no answer set for it and is refused for its event id alone.
    EXPECT_EQ(*results, (std::vector<SignupResult>{{"Known001", true, std::nullopt},
                                                   {"Closed01", false, "Evento chiuso"},
                                                   {"Unknown1", false, "Evento non trovato"}}));

    // Uses ApiClient directly because postSignups takes a number for clientNow and could not send
    // the text below. The callback returns the whole header value, so it adds the Bearer word
    // itself.
    ApiClient api(
        {devPortal.baseUrl(), transport, [token] { return QStringLiteral("Bearer ") + token; }});
    RequestInit malformed;
    malformed.method = QStringLiteral("POST");
    malformed.body = QStringLiteral(R"({"clientNow":"now","actions":[]})");
    EXPECT_EQ(failedStatus(api.request(QStringLiteral("/api/addon/v1/signups"), malformed)), 400);
}

TEST_F(DevPortalTest, DeviceCodesPendDenyExpireAndSlowDown) {
    // The client has no token, as a device that is still to be linked has none.
    const auto portal = client();
    const DeviceStartResponse start = run(portal->startDevice(QStringLiteral("Linux · test")));
    EXPECT_EQ(start.expiresIn, 600);
    EXPECT_EQ(start.interval, 5);
    EXPECT_EQ(start.verificationUrl, devPortal.baseUrl() + "/device?code=" + start.userCode);
    EXPECT_TRUE(isOpenableVerificationUrl(start.verificationUrl, portal->origin(), true));

    // The first poll learns that no one has decided yet. The second follows at once, far sooner
    // than the interval of 5 seconds, and is told to slow down.
    EXPECT_EQ(run(portal->pollDevice(start.deviceCode)).status, "pending");
    EXPECT_EQ(run(portal->pollDevice(start.deviceCode)).status, "slow_down");

    const auto pending = devPortal.pendingDevices();
    // Guards the index 0 used below.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].userCode, start.userCode);
    EXPECT_EQ(pending[0].label, QString::fromUtf8("Linux · test"));

    EXPECT_TRUE(devPortal.decideDevice(start.userCode, false));
    // With false as the third argument, the poll below gets its verdict although it follows the
    // earlier ones within moments; before this call the same haste brought slow_down.
    devPortal.setDeviceTiming(600, 5, false);
    EXPECT_EQ(run(portal->pollDevice(start.deviceCode)).status, "denied");
    // A decided code is used up.
    EXPECT_EQ(failedStatus(portal->pollDevice(start.deviceCode)), 400);
    EXPECT_FALSE(devPortal.decideDevice(start.userCode, true));

    // With a lifetime of 0 seconds the code has run out by the time of its first poll.
    devPortal.setDeviceTiming(0, 5, false);
    const DeviceStartResponse expiring = run(portal->startDevice(QStringLiteral("x")));
    EXPECT_EQ(run(portal->pollDevice(expiring.deviceCode)).status, "expired");

    // Puts the lifetime back before the next code is started, as that one must live long enough to
    // be approved.
    devPortal.setDeviceTiming(600, 5, false);
    const DeviceStartResponse approved = run(portal->startDevice(QStringLiteral("y")));
    EXPECT_TRUE(devPortal.decideDevice(approved.userCode, true));
    const DevicePollResponse answer = run(portal->pollDevice(approved.deviceCode));
    EXPECT_EQ(answer.status, "approved");
    ASSERT_TRUE(answer.token);
    // Uses the token on the feed, which shows that the portal accepts what it handed out.
    EXPECT_NO_THROW(run(client(answer.token)->getFeed()));
}

TEST_F(DevPortalTest, TheApprovalPageShowsTheCodeAndDecidesThroughItsForm) {
    const auto portal = client();
    devPortal.setDeviceTiming(600, 5, false);
    // The label comes from the device and ends up in a page, so this one carries markup to see
    // whether it is escaped.
    const DeviceStartResponse start =
        run(portal->startDevice(QStringLiteral("<script>alert(1)</script>")));
    httplib::Client browser("127.0.0.1", devPortal.port());
    const auto page = browser.Get("/device?code=" + start.userCode.toStdString());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find(start.userCode.toStdString()), std::string::npos);
    // The label must appear with its angle brackets escaped. The check after this one looks
    // through the whole page, so the page cannot hold a plain script element of its own either.
    EXPECT_NE(page->body.find("&lt;script&gt;"), std::string::npos);
    EXPECT_EQ(page->body.find("<script>"), std::string::npos);
    EXPECT_NE(page->body.find("method=\"post\""), std::string::npos);

    // An unknown code gets 404 and leaves the real one undecided, since the approval below still
    // goes through.
    const auto wrong = browser.Post("/device", "code=NOPE-NOPE&decision=approve",
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 404);
    const auto approved =
        browser.Post("/device", "code=" + start.userCode.toStdString() + "&decision=approve",
                     "application/x-www-form-urlencoded");
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->status, 200);
    // The decision made through the form reaches the device by its ordinary poll.
    const DevicePollResponse answer = run(portal->pollDevice(start.deviceCode));
    EXPECT_EQ(answer.status, "approved");
}

TEST_F(DevPortalTest, ScriptsApplyToTheirCountAndThenThePortalAnswersAgain) {
    const QString token = devPortal.issueToken();
    ScriptedAnswer once{QStringLiteral("/api/addon/v1/feed")};
    once.status = 503;
    // The first request uses up the script, so the second one gets the portal's own feed.
    once.times = 1;
    devPortal.script(once);
    EXPECT_EQ(failedStatus(client(token)->getFeed()), 503);
    EXPECT_NO_THROW(run(client(token)->getFeed()));

    ScriptedAnswer onlyPost{QStringLiteral("/api/addon/v1/feed")};
    // The script is bound to POST, so the GET below passes it by.
    onlyPost.method = QStringLiteral("POST");
    onlyPost.status = 500;
    devPortal.script(onlyPost);
    EXPECT_NO_THROW(run(client(token)->getFeed()));

    // Counts the three GETs made so far: the one answered with 503 and the two answered normally.
    // A scripted answer is recorded like the others.
    EXPECT_EQ(devPortal.requestsTo(QStringLiteral("/api/addon/v1/feed")).size(), 3u);
    devPortal.clearRequests();
    EXPECT_TRUE(devPortal.requests().empty());
    devPortal.reset();
    EXPECT_EQ(failedStatus(client(token)->getFeed()), 401); // tokens are gone too
}

TEST_F(DevPortalTest, LargeAnswersGoCompressedOnlyToClientsThatAsk) {
    const QString token = devPortal.issueToken();
    // One repeated letter, 200000 times, compresses to well under the 1000 bytes checked below,
    // while the plain body stays far above them.
    const QByteArray feed =
        R"({"schema":1,"events":[],"padding":")" + QByteArray(200000, 'x') + "\"}";
    devPortal.answerWith(QStringLiteral("/api/addon/v1/feed"), 200, feed);

    // The program's own client asks for Brotli; the kept copy must read as the first did.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(run(client(token)->getFeed())[u"padding"].toText().size(), 200000);

    httplib::Client raw("127.0.0.1", devPortal.port());
    // Keeps httplib from decoding the body, so that the sizes below are those of the bytes sent.
    raw.set_decompress(false);
    // Pairs a header value with whether Brotli is expected. Asking for gzip alone brings a plain
    // body, and br with q=0 is an explicit refusal of Brotli although the name appears.
    const std::pair<const char*, bool> asks[] = {
        {"br", true}, {"gzip, deflate, br", true}, {"gzip", false}, {"br;q=0", false}, {"", false}};
    for (const auto& [accept, compressed] : asks) {
        httplib::Headers headers{{"Authorization", "Bearer " + token.toStdString()}};
        // An entry with an empty string sends no Accept-Encoding header at all.
        if (*accept)
            headers.emplace("Accept-Encoding", accept);
        const auto answer = raw.Get("/api/addon/v1/feed", headers);
        ASSERT_TRUE(answer) << accept;
        EXPECT_EQ(answer->get_header_value("Content-Encoding"), compressed ? "br" : "") << accept;
        if (compressed)
            EXPECT_LT(answer->body.size(), 1000u) << accept;
        else
            EXPECT_TRUE(answer->body == feed.toStdString())
                << accept << ": " << answer->body.size();
    }
}

TEST(DevPortalProcess, StopsCleanlyOnSigtermEvenWithAStalledAnswer) {
    DevPortal devPortal;
    ScriptedAnswer stalled{QStringLiteral("/api/addon/v1/feed")};
    stalled.status = 200;
    stalled.body = QByteArray(R"({"schema":1})");
    // The body is held back for 60 seconds, so the request is still open when the portal is told
    // to stop.
    stalled.stallBodyMs = 60000;
    devPortal.script(stalled);

    // Get blocks until the answer ends, so it needs a thread of its own. The port is captured by
    // value, which keeps the thread from touching devPortal while it is being stopped.
    std::thread waiting([port = devPortal.port()] {
        httplib::Client client("127.0.0.1", port);
        // The limit is in seconds and longer than the stall, so the client does not give up first.
        client.set_read_timeout(90);
        client.Get("/api/addon/v1/feed");
    });
    // A portal that never sees the request is stopped all the same, so that the client ends.
    EXPECT_TRUE(waitUntil([&] { return !devPortal.requests().empty(); }));
    // This check and the one before it are EXPECT, not ASSERT: leaving the test before the join
    // would destroy a joinable thread, which terminates the program.
    EXPECT_TRUE(devPortal.stop());
    waiting.join();
}

TEST(DevPortalProcess, PortOptions) {
    // Two portals started without a port option run side by side on different ports.
    DevPortal first;
    DevPortal second;
    EXPECT_NE(first.port(), second.port());

    QProcess wrong;
    wrong.start(DevPortal::program(), {QStringLiteral("--port"), QStringLiteral("seventy")});
    ASSERT_TRUE(wrong.waitForFinished(10000));
    // Exit code 2 stands for an argument that cannot be read, and 1, further down, for a port that
    // cannot be had.
    EXPECT_EQ(wrong.exitCode(), 2);

    // A port already taken is refused with a message, not silently moved.
    QProcess taken;
    taken.start(DevPortal::program(), {QStringLiteral("--port=%1").arg(first.port())});
    ASSERT_TRUE(taken.waitForFinished(10000));
    EXPECT_EQ(taken.exitCode(), 1);
    EXPECT_TRUE(taken.readAllStandardOutput().isEmpty());
}
