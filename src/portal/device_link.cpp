/*
 * Runs a device-code login as one coroutine: it requests a code, checks the verification address,
 * announces the user code, opens the browser, then polls for an outcome. Each round sleeps, checks
 * the deadline, polls and checks for a cancel, in that order. Denial, expiry and cancellation come
 * back as results, while failures leave as exceptions.
 */
#include "portal/device_link.h"

#include "config/build_settings.h"
#include "foundation/error.h"
#include "portal/portal_address.h"
#include "portal/texts.h"

#include <algorithm>

namespace mondrivak {

namespace {

// Every later wait grows by this much after each slow_down answer.
constexpr double slowDownStepSeconds = 5;
// Far beyond any real interval; keeps the conversion to whole milliseconds defined.
constexpr double longestWaitMs = 1e15;

// An interval of 0.5 gives 500 ms and a negative one gives 0.
qint64 waitMs(double intervalSeconds) {
    return qint64(std::clamp(intervalSeconds * 1000.0, 0.0, longestWaitMs));
}

DeviceLinkResult ended(DeviceLinkStatus status) {
    return DeviceLinkResult{status, std::nullopt};
}

// The token goes into a request header, so it must be plain text.
bool isUsableToken(const std::optional<QString>& token) {
    return token && !token->isEmpty() && !hasControlCharacters(*token);
}

} // namespace

QString deviceLinkStatusText(DeviceLinkStatus status) {
    switch (status) {
    case DeviceLinkStatus::Approved:
        return QStringLiteral("approved");
    case DeviceLinkStatus::Denied:
        return QStringLiteral("denied");
    case DeviceLinkStatus::Expired:
        return QStringLiteral("expired");
    case DeviceLinkStatus::Cancelled:
        break;
    }
    // Reached for Cancelled and for a value outside the enumeration, so each path returns a text.
    return QStringLiteral("cancelled");
}

QCoro::Task<DeviceLinkResult> runDeviceLink(DeviceLinkOptions options) {
    // A private signal stands in when the caller gave none, so the later checks need no null test.
    const AbortSignalPtr signal = options.signal ? options.signal : std::make_shared<AbortSignal>();
    const PortalClientPtr portal = options.portal;

    const DeviceStartResponse start = co_await portal->startDevice(options.label);
    // Checked before the code is announced, so a refused address neither shows a code nor opens
    // the browser.
    if (!isOpenableVerificationUrl(start.verificationUrl, portal->origin(),
                                   compiledBuildSettings().developmentBuild))
        throw Error(portalTexts::verificationUrlRefused());
    if (options.onCode)
        options.onCode(start.userCode);
    co_await options.openUrl(start.verificationUrl);

    // With now() at 1000 ms and expiresIn at 600, the deadline is 601000.
    const double deadline = double(options.now()) + start.expiresIn * 1000.0;
    double interval = start.interval;
    for (;;) {
        const bool waited = co_await options.sleep(waitMs(interval), signal);
        if (!waited)
            co_return ended(DeviceLinkStatus::Cancelled);
        // Tested between the wait and the poll, because the deadline can pass during the sleep.
        if (double(options.now()) >= deadline)
            co_return ended(DeviceLinkStatus::Expired);

        const DevicePollResponse answer = co_await portal->pollDevice(start.deviceCode);
        // An approval that arrives after a cancel is dropped with its token.
        if (signal->isRaised())
            co_return ended(DeviceLinkStatus::Cancelled);

        if (answer.status == QLatin1String("approved")) {
            if (!isUsableToken(answer.token))
                throw Error(portalTexts::malformedAnswer());
            co_return DeviceLinkResult{DeviceLinkStatus::Approved, answer.token};
        }
        if (answer.status == QLatin1String("denied"))
            co_return ended(DeviceLinkStatus::Denied);
        if (answer.status == QLatin1String("expired"))
            co_return ended(DeviceLinkStatus::Expired);
        // A status not matched above leaves the interval alone and polls again; from 5 seconds,
        // two slow_down answers give 15.
        if (answer.status == QLatin1String("slow_down"))
            interval += slowDownStepSeconds;
    }
}

} // namespace mondrivak
