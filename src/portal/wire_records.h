#pragma once

#include "foundation/value.h"

#include <QString>
#include <optional>
#include <vector>

namespace mondrivak {

// The portal's answer for one posted action.
struct SignupResult {
    QString id;
    bool ok = false;
    std::optional<QString> error; // the portal's reason, shown as it comes

    friend bool operator==(const SignupResult&, const SignupResult&) = default;
};

struct DeviceStartResponse {
    QString deviceCode;
    QString userCode;
    QString verificationUrl;
    double expiresIn = 0; // seconds
    double interval = 0;  // seconds

    friend bool operator==(const DeviceStartResponse&, const DeviceStartResponse&) = default;
};

struct DevicePollResponse {
    // "approved", "denied", "expired", "slow_down", or anything else while pending.
    QString status;
    std::optional<QString> token; // read only with "approved"

    friend bool operator==(const DevicePollResponse&, const DevicePollResponse&) = default;
};

// The wire answers are checked before use; each of these fails with Error on a shape that the
// program cannot use.

// The `results` member of a signups answer, less the elements without a text `id`; nullopt when
// the answer object has none.
std::optional<std::vector<SignupResult>> signupResultsFrom(const Value& answer);
DeviceStartResponse deviceStartFrom(const Value& answer);
DevicePollResponse devicePollFrom(const Value& answer);

// C0 and C1 control characters and DEL.
bool hasControlCharacters(QStringView text);

} // namespace mondrivak
