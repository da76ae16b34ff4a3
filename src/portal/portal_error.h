#pragma once

#include <QString>
#include <exception>

namespace mondrivak {

enum class PortalErrorKind { Revoked, Forbidden, RateLimited, BadRequest, Network };

// "revoked", "forbidden", "rate-limited", "bad-request", "network".
QString portalErrorKindText(PortalErrorKind kind);

// 401, 403, 429 and 400 answers give their own kinds; every other failure (another status, a
// transport failure, a timeout, an unreadable answer, any other error) is `Network`.
PortalErrorKind classifyError(const std::exception& error);
PortalErrorKind classifyError(const std::exception_ptr& error);

} // namespace mondrivak
