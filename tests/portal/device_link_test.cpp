/*
 * Drives runDeviceLink, which asks for a device code, shows it, opens the browser and polls until
 * there is a verdict, an expiry, a cancel or an error. Most tests pass it a scripted portal and a
 * fake clock through the options, so the coroutine moves on when the test advances the clock,
 * completes a held poll or raises the signal. The portal records the time of its polls, and the
 * tests compare them as offsets from the return of the browser call. The last test runs the same
 * flow in real time against the development portal and sends the approval form itself.
 */
#include "config/build_settings.h"
#include "dev_portal_fixture.h"
#include "foundation/completion.h"
#include "foundation/error.h"
#include "portal/api_client.h"
#include "portal/device_link.h"
#include "portal/network_transport.h"
#include "portal/texts.h"
#include "printers.h"
#include "support/fake_clock.h"
#include "support/run.h"

#include <QUrl>
#include <deque>
#include <gtest/gtest.h>
#include <httplib.h>
#include <variant>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

using PollAnswer = std::variant<DevicePollResponse, std::exception_ptr>;

// A portal whose poll answers come from a queue, or wait for the test when `holdNextPoll` is set.
class ScriptedPortal final : public PortalClient {
public:
    // Keeps a reference to the clock, which must therefore outlive the portal.
    explicit ScriptedPortal(FakeClock& clock)
        : m_clock(clock) {}

    // The defaults are a lifetime of 600 seconds and an interval of 5; tests change them before
    // they start the link.
    DeviceStartResponse start{"dev-code", "ABCD-EFGH", "https://portal.example/device", 600, 5};
    std::deque<PollAnswer> polls;
    bool holdNextPoll = false;
    // Filled when a poll is held back, so a test can first check that the request is in flight and
    // then complete it.
    std::optional<Completion<DevicePollResponse>> held;
    std::vector<qint64> pollTimes;
    std::vector<QString> pollCodes;
    QString portalOrigin;

    QCoro::Task<std::optional<std::vector<SignupResult>>>
    postSignups(qint64, std::vector<OutboxAction>) override {
        co_return std::nullopt;
    }
    QCoro::Task<Value> getFeed() override { co_return Value(); }
    // A copy: QCoro moves from a non-const lvalue given to co_return.
    QCoro::Task<DeviceStartResponse> startDevice(QString) override {
        co_return DeviceStartResponse(start);
    }
    // Records the poll before anything else, so held and failing polls count too. A hold goes
    // before the queue, and the queue before the default answer.
    QCoro::Task<DevicePollResponse> pollDevice(QString deviceCode) override {
        pollTimes.push_back(m_clock.now());
        pollCodes.push_back(deviceCode);
        if (holdNextPoll) {
            // Cleared at once, so one request holds one poll and later ones use the queue again.
            holdNextPoll = false;
            held.emplace();
            // Suspends here until the test calls complete on held.
            co_return co_await *held;
        }
        // With nothing queued the answer is pending, so a test without answers polls on until the
        // code expires or the link is cancelled.
        if (polls.empty())
            co_return DevicePollResponse{"pending", std::nullopt};
        // Copied and removed before a possible rethrow, so an error is served once and does not
        // stay at the head of the queue.
        PollAnswer answer = polls.front();
        polls.pop_front();
        if (auto* error = std::get_if<std::exception_ptr>(&answer))
            std::rethrow_exception(*error);
        co_return std::get<DevicePollResponse>(answer);
    }
    QCoro::Task<> revokeCurrent() override { co_return; }
    QString origin() const override { return portalOrigin; }

private:
    FakeClock& m_clock;
};

DevicePollResponse answer(const char* status, std::optional<QString> token = std::nullopt) {
    return DevicePollResponse{QString::fromLatin1(status), std::move(token)};
}

class DeviceLinkTest : public ::testing::Test {
protected:
    // Declared before portal, which refers to it: members are built in this order and destroyed in
    // the reverse one.
    FakeClock clock;
    std::shared_ptr<ScriptedPortal> portal = std::make_shared<ScriptedPortal>(clock);
    AbortSignalPtr signal = std::make_shared<AbortSignal>();
    std::vector<QString> opened;
    std::vector<QString> codes;
    // Stays at -1 until the browser call is about to return; pollOffsets makes sense from then on.
    qint64 openedAt = -1;
    // Time the browser call takes, on the fake clock.
    qint64 openTakesMs = 0;
    // Runs inside the browser call, before its time passes on the clock.
    std::function<void()> duringOpen;

    // Builds a new set of options around the same portal, signal and logs. The callbacks capture
    // this, so the link must not outlive the fixture.
    DeviceLinkOptions options() {
        DeviceLinkOptions o;
        o.portal = portal;
        o.openUrl = [this](QString url) -> QCoro::Task<> {
            opened.push_back(url);
            if (duringOpen)
                duringOpen();
            // Time passes before openedAt is read, so the offsets count from the end of the call
            // and not from its start.
            clock.advance(openTakesMs);
            openedAt = clock.now();
            co_return;
        };
        // The sleep ends when the fake clock reaches its time or when the signal is raised, and
        // that is how a cancel can cut a wait short.
        o.sleep = [this](qint64 ms, AbortSignalPtr s) { return abortableSleep(clock, ms, s); };
        o.now = [this] { return clock.now(); };
        o.onCode = [this](QString code) { codes.push_back(code); };
        o.label = QStringLiteral("Linux · 05/03/2026");
        o.signal = signal;
        return o;
    }

    std::vector<qint64> pollOffsets() const {
        std::vector<qint64> offsets;
        for (qint64 t : portal->pollTimes)
            offsets.push_back(t - openedAt);
        return offsets;
    }
};

} // namespace

TEST_F(DeviceLinkTest, PollsAtTheIntervalUntilApproved) {
    openTakesMs = 700; // the interval counts from the browser call's return
    portal->polls = {answer("pending"), answer("authorization_pending"),
                     answer("approved", QStringLiteral("tok-123"))};
    // Once Started returns, the link has run up to its first wait, so the code and the address are
    // recorded without the clock having moved.
    Started link(runDeviceLink(options()));
    EXPECT_EQ(codes, std::vector<QString>{"ABCD-EFGH"});
    EXPECT_EQ(opened, std::vector<QString>{"https://portal.example/device"});
    clock.advance(4999);
    EXPECT_TRUE(portal->pollTimes.empty()); // never at once
    // Brings the total to 15000 ms, enough for polls at 5000, 10000 and 15000 within one advance.
    // The link treats authorization_pending like pending and goes on.
    clock.advance(10001);
    ASSERT_TRUE(link.finished());
    ASSERT_FALSE(link.error());
    EXPECT_EQ(*link.result(), (DeviceLinkResult{DeviceLinkStatus::Approved, "tok-123"}));
    EXPECT_EQ(pollOffsets(), (std::vector<qint64>{5000, 10000, 15000}));
    EXPECT_EQ(portal->pollCodes, (std::vector<QString>{"dev-code", "dev-code", "dev-code"}));
    // No timer may stay behind once the link has ended.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(DeviceLinkTest, SlowDownAddsFiveSecondsEachTime) {
    portal->polls = {answer("slow_down"), answer("slow_down"), answer("pending"),
                     answer("approved", QStringLiteral("t"))};
    Started link(runDeviceLink(options()));
    clock.advance(60000);
    ASSERT_TRUE(link.finished());
    EXPECT_EQ(link.result()->status, DeviceLinkStatus::Approved);
    // The wait starts at 5 s. The first slow_down makes it 10, so the next poll comes at 15 s; the
    // second makes it 15, which gives 30 s. The pending answer leaves it at 15, hence 45 s.
    EXPECT_EQ(pollOffsets(), (std::vector<qint64>{5000, 15000, 30000, 45000}));
}

TEST_F(DeviceLinkTest, ExpiresLocallyWithoutALastPoll) {
    // The code lives 12 seconds, so it is still good at the polls of 5 and 10 seconds but not at
    // the one due at 15.
    portal->start.expiresIn = 12;
    Started link(runDeviceLink(options()));
    // The expiry at 12000 ms does not wake the link. It is noticed when the running wait ends at
    // 15000, and the link then finishes without asking the portal.
    clock.advance(14999);
    EXPECT_FALSE(link.finished());
    clock.advance(1);
    ASSERT_TRUE(link.finished());
    EXPECT_EQ(*link.result(), (DeviceLinkResult{DeviceLinkStatus::Expired, std::nullopt}));
    EXPECT_EQ(pollOffsets(), (std::vector<qint64>{5000, 10000}));
}

TEST_F(DeviceLinkTest, PortalVerdictsEndTheLink) {
    const std::pair<const char*, DeviceLinkStatus> table[] = {
        {"denied", DeviceLinkStatus::Denied}, {"expired", DeviceLinkStatus::Expired}};
    for (const auto& [status, expected] : table) {
        // The portal is shared by both rows, so the queue is set anew and the poll times are
        // cleared; the count of 2 below is then that of one row.
        portal->polls = {answer("pending"), answer(status)};
        portal->pollTimes.clear();
        Started link(runDeviceLink(options()));
        clock.advance(10000);
        ASSERT_TRUE(link.finished()) << status;
        ASSERT_FALSE(link.error()) << status << describeError(link.error()).toStdString();
        EXPECT_EQ(*link.result(), (DeviceLinkResult{expected, std::nullopt})) << status;
        EXPECT_EQ(portal->pollTimes.size(), 2u);
        // The status text is the same word the portal uses for the verdict.
        EXPECT_EQ(deviceLinkStatusText(expected), QString::fromLatin1(status));
    }
}

TEST_F(DeviceLinkTest, CancelDuringAWaitEndsAtOnce) {
    Started link(runDeviceLink(options()));
    // The poll came at 5000 ms and the next is due at 10000, so the signal falls inside a wait.
    clock.advance(7000); // one poll, then waiting
    signal->raise();
    ASSERT_TRUE(link.finished());
    EXPECT_EQ(link.result()->status, DeviceLinkStatus::Cancelled);
    EXPECT_EQ(deviceLinkStatusText(DeviceLinkStatus::Cancelled), "cancelled");
    // Passes the time at which further polls would have come, to show that none is left waiting.
    clock.advance(60000);
    EXPECT_EQ(portal->pollTimes.size(), 1u);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(DeviceLinkTest, AnApprovalArrivingAfterACancelIsDropped) {
    portal->holdNextPoll = true;
    Started link(runDeviceLink(options()));
    clock.advance(5000);
    ASSERT_TRUE(portal->held);
    signal->raise();
    EXPECT_FALSE(link.finished()); // the request in flight is not interrupted
    // The portal approves and sends a token, but the signal was raised first. The link ends as
    // cancelled and its result carries no token.
    portal->held->complete(answer("approved", QStringLiteral("late-token")));
    ASSERT_TRUE(link.finished());
    EXPECT_EQ(*link.result(), (DeviceLinkResult{DeviceLinkStatus::Cancelled, std::nullopt}));
}

TEST_F(DeviceLinkTest, ACancelDuringTheBrowserCallStillShowsTheCode) {
    // The signal is raised while openUrl is still running, after the code has been shown. The link
    // then finishes without a first wait, so the clock need not move.
    duringOpen = [this] { signal->raise(); };
    Started link(runDeviceLink(options()));
    ASSERT_TRUE(link.finished());
    EXPECT_EQ(link.result()->status, DeviceLinkStatus::Cancelled);
    EXPECT_EQ(codes.size(), 1u);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(portal->pollTimes.empty());
}

TEST_F(DeviceLinkTest, AFailingPollEndsTheLinkWithItsError) {
    // The queue can hold an exception in place of an answer; pollDevice throws it, as a portal
    // answering 429 would.
    portal->polls = {answer("pending"), std::make_exception_ptr(ApiError(429, Value()))};
    Started link(runDeviceLink(options()));
    clock.advance(10000);
    ASSERT_TRUE(link.finished());
    ASSERT_TRUE(link.error());
    try {
        std::rethrow_exception(link.error());
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 429);
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // Gives a retry the time to happen; the count stays at the two polls already made.
    clock.advance(60000);
    EXPECT_EQ(portal->pollTimes.size(), 2u);
}

TEST_F(DeviceLinkTest, AnUnsafeVerificationAddressIsNeverOpened) {
    // The loopback address with another port in the list is refused because it does not match this
    // origin.
    portal->portalOrigin = QStringLiteral("http://127.0.0.1:4567");
    for (const char* url :
         {"javascript:alert(1)", "http://portal.example/device", "http://127.0.0.1:9999/device",
          "https://portal.example/\r\nx", "file:///tmp/x.html", "device", ""}) {
        portal->start.verificationUrl = QString::fromLatin1(url);
        Started link(runDeviceLink(options()));
        ASSERT_TRUE(link.finished()) << url;
        ASSERT_TRUE(link.error()) << url;
        try {
            std::rethrow_exception(link.error());
        } catch (const Error& error) {
            // The refusal comes as an error with its own text, not as a link status.
            EXPECT_EQ(error.text(), portalTexts::verificationUrlRefused());
        }
    }
    // Checked after the loop, so it covers the whole list: a refused address is not opened, and
    // its code is not shown either.
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(codes.empty());

    // Plain http passes in a development build when scheme, host and port are those of the
    // portal's own origin.
    if (compiledBuildSettings().developmentBuild) {
        portal->start.verificationUrl = QStringLiteral("http://127.0.0.1:4567/device?code=AB");
        portal->polls = {answer("denied")};
        Started link(runDeviceLink(options()));
        clock.advance(5000);
        ASSERT_TRUE(link.finished());
        EXPECT_EQ(link.result()->status, DeviceLinkStatus::Denied);
        EXPECT_EQ(opened.size(), 1u);
    }
}

TEST_F(DeviceLinkTest, AnApprovalWithoutAUsableTokenFails) {
    // The token is missing, empty, or contains control characters such as a line break or a tab.
    const std::optional<QString> tokens[] = {std::nullopt, QString(), QStringLiteral("a\r\nb"),
                                             QStringLiteral("tab\there")};
    for (const auto& token : tokens) {
        portal->polls = {answer("approved", token)};
        Started link(runDeviceLink(options()));
        clock.advance(5000);
        ASSERT_TRUE(link.finished());
        EXPECT_TRUE(link.error()) << (token ? token->toStdString() : "none");
        // There is an error and no result, so a caller cannot mistake the bad token for a finished
        // link.
        EXPECT_FALSE(link.result());
    }
}

// The whole road against the development portal: the "browser" approves through the page's form.
TEST(DeviceLinkEndToEnd, ApprovedThroughTheApprovalPage) {
    if (!compiledBuildSettings().developmentBuild)
        GTEST_SKIP() << "the development portal is reachable from a development build only";
    DevPortal devPortal;
    // An interval of 0.05 seconds makes the first poll due after 50 ms, since this test waits in
    // real time.
    devPortal.setDeviceTiming(600, 0.05, false);
    const auto transport = makeNetworkTransport();
    SystemClock clock;

    DeviceLinkOptions options;
    options.portal = makePortalClient(devPortal.baseUrl(), transport, std::nullopt);
    QString shownCode;
    options.onCode = [&](QString code) { shownCode = code; };
    // Does what a person would do in the browser: loads the page, then sends the form. It finishes
    // before returning, so the approval is in place before the first poll. It takes the code from
    // shownCode and so relies on onCode having been called earlier.
    options.openUrl = [&](QString url) -> QCoro::Task<> {
        const QUrl page(url);
        httplib::Client browser("127.0.0.1", page.port());
        const auto form = browser.Get(page.path().toStdString() + "?" + page.query().toStdString());
        // Throws instead of using ASSERT, whose plain return is not allowed in a coroutine. The
        // error ends the link and comes out of run below.
        if (!form || form->status != 200 || form->body.find("Approva") == std::string::npos)
            throw Error("no approval page");
        const auto approved =
            browser.Post("/device", "code=" + shownCode.toStdString() + "&decision=approve",
                         "application/x-www-form-urlencoded");
        if (!approved || approved->status != 200)
            throw Error("approval refused");
        co_return;
    };
    options.sleep = [&](qint64 ms, AbortSignalPtr s) { return abortableSleep(clock, ms, s); };
    options.now = [&] { return clock.now(); };
    options.label = QStringLiteral("Linux · 05/03/2026");
    options.signal = std::make_shared<AbortSignal>();

    const DeviceLinkResult result = run(runDeviceLink(options));
    ASSERT_EQ(result.status, DeviceLinkStatus::Approved);
    ASSERT_TRUE(result.token);

    // A second client, built with the new token, reads the feed to show that the link gave working
    // access.
    const auto linked = makePortalClient(devPortal.baseUrl(), transport, result.token);
    const Value feed = run(linked->getFeed());
    EXPECT_EQ(feed[u"user"][u"battleTag"].toText(), QStringLiteral("Viandante#2817"));
}
