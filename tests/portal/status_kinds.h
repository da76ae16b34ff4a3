#pragma once

#include "portal/portal_error.h"

namespace mondrivak::test {

// The portal's answer statuses and the kind of failure each is classified as: the table that the
// classification's own test and the client's test against the development portal both read.
struct StatusKind {
    int status;
    PortalErrorKind kind;
};

inline constexpr StatusKind statusKinds[] = {
    {400, PortalErrorKind::BadRequest}, {401, PortalErrorKind::Revoked},
    {403, PortalErrorKind::Forbidden},  {429, PortalErrorKind::RateLimited},
    {302, PortalErrorKind::Network},    {404, PortalErrorKind::Network},
    {407, PortalErrorKind::Network},    {409, PortalErrorKind::Network},
    {500, PortalErrorKind::Network},    {502, PortalErrorKind::Network},
    {503, PortalErrorKind::Network},
};

} // namespace mondrivak::test
