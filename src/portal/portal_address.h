#pragma once

#include <QString>

namespace mondrivak {

// Whether a verification address from the network may be opened in the browser: an absolute
// https URL without control characters, or in a development build an address on the given
// portal's own loopback origin.
bool isOpenableVerificationUrl(const QString& url, const QString& portalOrigin,
                               bool developmentBuild);

} // namespace mondrivak
