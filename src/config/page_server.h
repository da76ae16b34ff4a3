#pragma once

#include "config/embedded_assets.h"
#include "config/security_policy.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mondrivak {

struct PageAnswer {
    QByteArray contentType;
    QByteArray body;
};

// The answer to a request of the web view for a path of the page's origin (the URL's path,
// percent-decoded). "/" (or nothing) and "/index.html" give the start page. An HTML answer
// carries the policy, extended by the table's hashes, as its first element in <head>; an HTML
// file without <head> is not served, since its policy could not be put in force. Nothing when
// the path has no entry or its stream does not decode.
std::optional<PageAnswer> answerPageRequest(const EmbeddedAssetTable& table,
                                            const SecurityPolicy& security, const QString& path);

// The HTML with <meta http-equiv="Content-Security-Policy"> inserted right after the opening
// <head> tag; nothing when the document has no <head>.
std::optional<QByteArray> withPolicyMeta(const QByteArray& html, const QString& policy);

} // namespace mondrivak
