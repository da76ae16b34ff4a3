/*
 * Parses version texts into SemanticVersion and ranks them. Parsing cuts the text from the back,
 * build first, then pre-release, and reads what remains as three numbers; a bad part makes the
 * whole result empty. The core numbers are compared as quint64, pre-release identifiers as text,
 * under the assumption that parsing has already refused leading zeros.
 */
#include "foundation/semantic_version.h"

#include <charconv>

namespace mondrivak {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isNumeric(const QString& identifier) {
    for (QChar c : identifier) {
        if (!isAsciiDigit(c))
            return false;
    }
    // An empty text passes the loop untouched, so it is refused here.
    return !identifier.isEmpty();
}

std::optional<quint64> numberOf(const QString& text) {
    // "0" is a number, "01" is not.
    if (!isNumeric(text) || (text.size() > 1 && text[0] == u'0'))
        return std::nullopt;
    const QByteArray digits = text.toLatin1();
    quint64 n = 0;
    const auto [end, error] = std::from_chars(digits.begin(), digits.end(), n);
    // A digit run past the quint64 maximum, 18446744073709551615, reports an error here and is
    // refused, not wrapped.
    if (error != std::errc() || end != digits.end())
        return std::nullopt;
    return n;
}

// The flag is set for pre-release and clear for build: "1.0.0-01" is refused, "1.0.0+01" accepted.
bool validIdentifiers(const QStringList& identifiers, bool numbersWithoutLeadingZero) {
    for (const QString& identifier : identifiers) {
        // Splitting "1.0.0-" or "1.0.0-a..b" leaves an empty identifier, which ends here.
        if (identifier.isEmpty())
            return false;
        for (QChar c : identifier) {
            const bool allowed = isAsciiDigit(c) || (c >= u'a' && c <= u'z') ||
                                 (c >= u'A' && c <= u'Z') || c == u'-';
            if (!allowed)
                return false;
        }
        if (numbersWithoutLeadingZero && isNumeric(identifier) && identifier.size() > 1 &&
            identifier[0] == u'0')
            return false;
    }
    return true;
}

// Numeric identifiers stay text, so their length is unbounded and nothing overflows: "9" ranks
// below "10" by size alone.
int compareIdentifier(const QString& a, const QString& b) {
    const bool aNumeric = isNumeric(a);
    const bool bNumeric = isNumeric(b);
    if (aNumeric && bNumeric) {
        // Without leading zeros, a longer number is a larger one.
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return QString::compare(a, b);
    }
    // A numeric identifier ranks below one with letters or hyphens: "1" before "alpha".
    if (aNumeric != bNumeric)
        return aNumeric ? -1 : 1;
    return QString::compare(a, b);
}

template <typename T> int compareNumbers(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

std::optional<SemanticVersion> parseSemanticVersion(const QString& text) {
    QString rest = text;
    SemanticVersion version;
    // The build goes first because it may hold a hyphen: in "1.2.3+a-b" the dash must not start a
    // pre-release.
    if (const qsizetype plus = rest.indexOf(u'+'); plus >= 0) {
        version.build = rest.mid(plus + 1).split(u'.');
        rest.truncate(plus);
        if (!validIdentifiers(version.build, false))
            return std::nullopt;
    }
    // Only the first dash splits, so "1.2.3-beta-1" has the single identifier "beta-1".
    if (const qsizetype dash = rest.indexOf(u'-'); dash >= 0) {
        version.preRelease = rest.mid(dash + 1).split(u'.');
        rest.truncate(dash);
        if (!validIdentifiers(version.preRelease, true))
            return std::nullopt;
    }
    const QStringList core = rest.split(u'.');
    if (core.size() != 3)
        return std::nullopt;
    const auto major = numberOf(core[0]);
    const auto minor = numberOf(core[1]);
    const auto patch = numberOf(core[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

int comparePrecedence(const SemanticVersion& a, const SemanticVersion& b) {
    if (int c = compareNumbers(a.major, b.major))
        return c;
    if (int c = compareNumbers(a.minor, b.minor))
        return c;
    if (int c = compareNumbers(a.patch, b.patch))
        return c;
    // A release ranks above its pre-releases.
    if (a.preRelease.isEmpty() || b.preRelease.isEmpty())
        return compareNumbers(a.preRelease.isEmpty(), b.preRelease.isEmpty());
    const qsizetype common = std::min(a.preRelease.size(), b.preRelease.size());
    for (qsizetype i = 0; i < common; ++i) {
        // A text comparison may return any magnitude; this reduces it to -1 or 1.
        if (int c = compareIdentifier(a.preRelease[i], b.preRelease[i]))
            return c < 0 ? -1 : 1;
    }
    // With all shared identifiers equal, the longer list ranks higher: "alpha" before "alpha.1".
    return compareNumbers(a.preRelease.size(), b.preRelease.size());
}

QString withoutLeadingV(const QString& text) {
    qsizetype at = 0;
    // Only lower-case "v" is dropped, however many there are: "vv1.0.0" gives "1.0.0", "V1.0.0"
    // stays.
    while (at < text.size() && text[at] == u'v')
        ++at;
    return text.mid(at);
}

} // namespace mondrivak
