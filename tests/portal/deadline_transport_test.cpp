/*
 * Checks that a time limit covers a whole portal exchange, from sending to the last byte of the
 * body, and that no timer or abort listener outlives it. HeldTransport sits at the bottom and
 * leaves each request waiting, while the test moves a FakeClock and completes the headers and the
 * body by hand. No real time passes, and the outcome of a step can be checked on the next line.
 */
#include "foundation/completion.h"
#include "foundation/error.h"
#include "portal/deadline_transport.h"
#include "portal/portal_client.h"
#include "portal/portal_error.h"
#include "portal/texts.h"
#include "support/fake_clock.h"
#include "support/run.h"

#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

// A transport whose answers the test releases by hand; an abort signal fails the waiting step.
class HeldTransport final : public HttpTransport {
public:
    // Headers and body are completed separately, so a test can stop between them. The transport's
    // list, the waiting send and the Response share the exchange, which lets the body arrive after
    // send has returned.
    struct Exchange {
        HttpRequest request;
        Completion<int> headers;
        Completion<QByteArray> body;
    };

    // The exchange is listed before the first wait, so a test finds it at its index as soon as the
    // send has started.
    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override {
        auto exchange = std::make_shared<Exchange>();
        exchange->request = request;
        exchanges.push_back(exchange);
        if (request.signal) {
            // Not the exchange itself: it holds the request, which holds the signal.
            request.signal->addListener([weak = std::weak_ptr(exchange)] {
                const auto exchange = weak.lock();
                if (!exchange)
                    return;
                // The abort may come while send waits for the headers or while a reader waits for
                // the body, so both are failed with the same error.
                const auto aborted = std::make_exception_ptr(Error("interrotta"));
                exchange->headers.fail(aborted);
                exchange->body.fail(aborted);
            });
        }
        const int status = co_await exchange->headers;
        co_return std::make_unique<Response>(exchange, status);
    }

    std::vector<std::shared_ptr<Exchange>> exchanges;

private:
    class Response final : public HttpResponse {
    public:
        Response(std::shared_ptr<Exchange> exchange, int status)
            : m_exchange(std::move(exchange))
            , m_status(status) {}
        int status() const override { return m_status; }
        QCoro::Task<QByteArray> readBody() override { co_return co_await m_exchange->body; }

    private:
        std::shared_ptr<Exchange> m_exchange;
        int m_status;
    };
};

// An exception_ptr can be read only by rethrowing it. Anything but an Error becomes "?", which
// fails the comparison instead of ending the test with a stray exception.
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.text();
    } catch (...) {
        return QStringLiteral("?");
    }
}

} // namespace

// Headers that arrive at 20000 ms don't restart the limit: at 29999 the exchange is still open and
// at 30000 it fails, where a restarted limit would run until 50000.
TEST(Deadline, CoversTheWholeExchangeUpToTheLastByte) {
    auto clock = std::make_shared<FakeClock>();
    auto held = std::make_shared<HeldTransport>();
    const auto client = makePortalClient("https://portal.example", held, QStringLiteral("tok"),
                                         portalTimeoutMs, clock);

    Started feed(client->getFeed());
    ASSERT_EQ(held->exchanges.size(), 1u);
    EXPECT_EQ(clock->nextDue() - clock->now(), 30000);

    // Headers in time, body still coming when the limit strikes.
    clock->advance(20000);
    held->exchanges[0]->headers.complete(200);
    EXPECT_FALSE(feed.finished());
    clock->advance(9999);
    EXPECT_FALSE(feed.finished());
    clock->advance(1);
    ASSERT_TRUE(feed.finished());
    ASSERT_TRUE(feed.error());
    // HeldTransport's own abort error reads "interrotta", so this text has to come from the layer
    // above it.
    EXPECT_EQ(errorText(feed.error()), portalTexts::timedOut());
    EXPECT_EQ(classifyError(feed.error()), PortalErrorKind::Network);
}

TEST(Deadline, HeadersLateFailAndAFinishedExchangeLeavesNothingArmed) {
    auto clock = std::make_shared<FakeClock>();
    auto held = std::make_shared<HeldTransport>();
    const auto client = makePortalClient("https://portal.example", held, std::nullopt, 500, clock);

    Started late(client->getFeed());
    clock->advance(500);
    ASSERT_TRUE(late.finished());
    EXPECT_EQ(errorText(late.error()), portalTexts::timedOut());

    // The late request keeps index 0 in the list, so this one is exchange 1. It starts at 500 ms,
    // would be due at 1000 and is done at 600.
    Started quick(client->getFeed());
    clock->advance(100);
    held->exchanges[1]->headers.complete(200);
    held->exchanges[1]->body.complete(QByteArray(R"({"schema":1})"));
    ASSERT_TRUE(quick.finished());
    ASSERT_FALSE(quick.error());
    EXPECT_EQ(quick.result()->toRecord().get(u"schema").toNumber(), 1);
    EXPECT_EQ(clock->pendingTimers(), 0u);
    clock->advance(10000); // nothing fires into the finished exchange
}

// Uses withDeadline without the client, because the caller's signal is set on the HttpRequest
// itself.
TEST(Deadline, TheCallersSignalStillEndsItEarly) {
    auto clock = std::make_shared<FakeClock>();
    auto held = std::make_shared<HeldTransport>();
    const auto transport = withDeadline(held, 30000, clock);

    auto signal = std::make_shared<AbortSignal>();
    HttpRequest request;
    request.url = "https://portal.example/x";
    request.signal = signal;
    Started sent(transport->send(request));
    clock->advance(10);
    signal->raise();
    ASSERT_TRUE(sent.finished());
    // The transport's error comes through unchanged: an abort by the caller must not be reported
    // as a time-out.
    EXPECT_EQ(errorText(sent.error()), QStringLiteral("interrotta"));
    EXPECT_EQ(clock->pendingTimers(), 0u);

    // An answer whose body is never read (a 204) keeps the limit armed only while it lives.
    auto lasting = std::make_shared<AbortSignal>();
    // A new signal is needed, as the first one has already been raised.
    request.signal = lasting;
    {
        // The block bounds the life of the response. When it ends, the listener on the caller's
        // signal and the timer must go too, or a signal shared by many requests would gather a
        // listener from each.
        Started answered(transport->send(request));
        held->exchanges[1]->headers.complete(204);
        ASSERT_TRUE(answered.finished());
        EXPECT_EQ(lasting->listenerCount(), 1u);
        EXPECT_EQ(clock->pendingTimers(), 1u);
    }
    EXPECT_EQ(lasting->listenerCount(), 0u);
    EXPECT_EQ(clock->pendingTimers(), 0u);
}
