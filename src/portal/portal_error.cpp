/*
 * Reduces any failure of a portal request to one of five kinds, and a kind to its fixed word. Both
 * overloads end in the same switch over the HTTP status; the pointer form rethrows only to get at
 * the exception object.
 */
#include "portal/portal_error.h"

#include "portal/api_client.h"

namespace mondrivak {

QString portalErrorKindText(PortalErrorKind kind) {
    switch (kind) {
    case PortalErrorKind::Revoked:
        return QStringLiteral("revoked");
    case PortalErrorKind::Forbidden:
        return QStringLiteral("forbidden");
    case PortalErrorKind::RateLimited:
        return QStringLiteral("rate-limited");
    case PortalErrorKind::BadRequest:
        return QStringLiteral("bad-request");
    // Leaves the switch instead of returning, so that a value outside the enumeration also gives
    // "network".
    case PortalErrorKind::Network:
        break;
    }
    return QStringLiteral("network");
}

PortalErrorKind classifyError(const std::exception& error) {
    // The cast goes by the runtime type, so an ApiError passed as a plain std::exception still
    // yields its status.
    const auto* api = dynamic_cast<const ApiError*>(&error);
    if (!api)
        return PortalErrorKind::Network;
    switch (api->status()) {
    case 401:
        return PortalErrorKind::Revoked;
    case 403:
        return PortalErrorKind::Forbidden;
    case 429:
        return PortalErrorKind::RateLimited;
    case 400:
        return PortalErrorKind::BadRequest;
    default:
        return PortalErrorKind::Network;
    }
}

PortalErrorKind classifyError(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined, so it is sorted out first.
    if (!error)
        return PortalErrorKind::Network;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return classifyError(e);
    } catch (...) {
        return PortalErrorKind::Network;
    }
}

} // namespace mondrivak
