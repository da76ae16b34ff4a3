#pragma once

#include "foundation/abort.h"
#include "portal/portal_client.h"

#include <functional>

namespace mondrivak {

struct DeviceLinkOptions {
    PortalClientPtr portal; // made without a token
    // Opens the address in the system browser.
    std::function<QCoro::Task<>(QString url)> openUrl;
    // abortableSleep: false when the signal fired before or during the wait.
    std::function<QCoro::Task<bool>(qint64 ms, AbortSignalPtr signal)> sleep;
    std::function<qint64()> now;
    // Called once with the code to show; may be empty.
    std::function<void(QString userCode)> onCode;
    QString label;
    AbortSignalPtr signal; // fired by a cancel; null for none
};

enum class DeviceLinkStatus { Approved, Denied, Expired, Cancelled };

// "approved", "denied", "expired", "cancelled".
QString deviceLinkStatusText(DeviceLinkStatus status);

struct DeviceLinkResult {
    DeviceLinkStatus status = DeviceLinkStatus::Cancelled;
    std::optional<QString> token; // with Approved only

    friend bool operator==(const DeviceLinkResult&, const DeviceLinkResult&) = default;
};

// Links the program to an account with a device code: starts the code, announces it, opens the
// verification page and polls at the portal's interval until an answer, the deadline or a
// cancel. Fails with the first failure of the portal or the browser call, unchanged; also
// fails when the verification address may not be opened or an approval carries no usable token.
QCoro::Task<DeviceLinkResult> runDeviceLink(DeviceLinkOptions options);

} // namespace mondrivak
