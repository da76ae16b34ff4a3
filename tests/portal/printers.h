/*
 * Lets GoogleTest print the portal's records when an expectation fails. It finds a PrintTo
 * overload by argument-dependent lookup, so each one has to stay in the namespace of the type it
 * prints. An optional without a value is written as none.
 */
#pragma once

#include "portal/device_link.h"
#include "portal/wire_records.h"

#include <ostream>

// Readable failure messages for the portal's records.
namespace mondrivak {

// The flag prints as a number: a refused signup reads {x, ok=0, error=Evento chiuso}.
inline void PrintTo(const SignupResult& r, std::ostream* os) {
    *os << "{" << r.id.toStdString() << ", ok=" << r.ok
        << ", error=" << (r.error ? r.error->toStdString() : "none") << "}";
}

inline void PrintTo(const DevicePollResponse& r, std::ostream* os) {
    *os << "{" << r.status.toStdString()
        << ", token=" << (r.token ? r.token->toStdString() : "none") << "}";
}

inline void PrintTo(const DeviceStartResponse& r, std::ostream* os) {
    *os << "{" << r.deviceCode.toStdString() << ", " << r.userCode.toStdString() << ", "
        << r.verificationUrl.toStdString() << ", " << r.expiresIn << ", " << r.interval << "}";
}

inline void PrintTo(const DeviceLinkResult& r, std::ostream* os) {
    *os << "{" << deviceLinkStatusText(r.status).toStdString()
        << ", token=" << (r.token ? r.token->toStdString() : "none") << "}";
}

} // namespace mondrivak
