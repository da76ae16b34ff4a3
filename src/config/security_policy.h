#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace mondrivak {

struct PolicyDirective {
    QString name;
    QStringList sources;
};

// A hash source for the policy, in its quoted form: "'sha256-<base64>'".
struct PolicyHash {
    enum class Kind { Script, Style };
    Kind kind = Kind::Script;
    QString source;

    friend bool operator==(const PolicyHash&, const PolicyHash&) = default;
};

// What the page may load. The shell puts the policy, extended by the page script's hash, into
// every HTML answer; there is no separate policy for development builds.
struct SecurityPolicy {
    QString contentSecurityPolicy;
};

// The page's directives, in order. The page reaches the native side only through the web
// channel, which opens no connection, so it may connect nowhere.
QList<PolicyDirective> pagePolicyDirectives();

// "name source source; name source": directives joined by "; ", no ";" at the end.
QString composeContentSecurityPolicy(const QList<PolicyDirective>& directives);

SecurityPolicy pageSecurityPolicy();

// The policy with the hashes added: script hashes into "script-src", style hashes into
// "style-src"; a missing directive is added at the end, and "'self'" is put first when the
// directive lacks it.
QString policyWithHashes(const QString& policy, const QList<PolicyHash>& hashes);

} // namespace mondrivak
