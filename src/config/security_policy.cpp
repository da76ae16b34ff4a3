/*
 * Composes the page's Content-Security-Policy and extends it with hashes. policyWithHashes parses
 * the policy text back into directives, adds sources to them and joins them again, so parsePolicy
 * has to understand what composeContentSecurityPolicy writes.
 */
#include "config/security_policy.h"

#include <algorithm>

namespace mondrivak {

namespace {

const QString self = QStringLiteral("'self'");

QList<PolicyDirective> parsePolicy(const QString& policy) {
    QList<PolicyDirective> directives;
    for (const QString& part : policy.split(u';', Qt::SkipEmptyParts)) {
        // Skipping empty parts drops the blank after each ";". " img-src 'self' data:" becomes the
        // name img-src with two sources.
        QStringList tokens = part.split(u' ', Qt::SkipEmptyParts);
        if (tokens.isEmpty())
            continue;
        const QString name = tokens.takeFirst();
        directives.append({name, tokens});
    }
    return directives;
}

void addSources(QList<PolicyDirective>& directives, const QString& name,
                const QStringList& sources) {
    // No hashes means no change, not even an added 'self'.
    if (sources.isEmpty())
        return;
    auto it = std::find_if(directives.begin(), directives.end(),
                           [&](const PolicyDirective& d) { return d.name == name; });
    if (it == directives.end()) {
        directives.append({name, {}});
        // The append may reallocate the list, so the iterator is taken anew.
        it = directives.end() - 1;
    }
    // A new script-src replaces the fallback to default-src, so 'self' must be named again or the
    // page's own script files would be blocked. One hash on the standard policy appends
    // "script-src 'self' 'sha256-…'".
    if (!it->sources.contains(self))
        it->sources.prepend(self);
    for (const QString& source : sources) {
        if (!it->sources.contains(source))
            it->sources.append(source);
    }
}

} // namespace

QList<PolicyDirective> pagePolicyDirectives() {
    return {
        {QStringLiteral("default-src"), {self}},
        {QStringLiteral("connect-src"), {QStringLiteral("'none'")}},
        {QStringLiteral("img-src"), {self, QStringLiteral("data:")}},
        {QStringLiteral("style-src"), {self, QStringLiteral("'unsafe-inline'")}},
        {QStringLiteral("font-src"), {self}},
    };
}

QString composeContentSecurityPolicy(const QList<PolicyDirective>& directives) {
    QStringList joined;
    for (const PolicyDirective& directive : directives)
        joined.append((QStringList{directive.name} + directive.sources).join(u' '));
    return joined.join(QStringLiteral("; "));
}

SecurityPolicy pageSecurityPolicy() {
    return {composeContentSecurityPolicy(pagePolicyDirectives())};
}

QString policyWithHashes(const QString& policy, const QList<PolicyHash>& hashes) {
    QStringList scripts;
    QStringList styles;
    for (const PolicyHash& hash : hashes)
        (hash.kind == PolicyHash::Kind::Script ? scripts : styles).append(hash.source);
    QList<PolicyDirective> directives = parsePolicy(policy);
    addSources(directives, QStringLiteral("script-src"), scripts);
    // Browsers ignore 'unsafe-inline' in a directive that carries a hash, so a style hash would
    // switch off the page's other inline styles. asset_policy_hashes supplies script hashes only.
    addSources(directives, QStringLiteral("style-src"), styles);
    return composeContentSecurityPolicy(directives);
}

} // namespace mondrivak
