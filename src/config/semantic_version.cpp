/*
 * Parses a semantic version strictly, giving nothing on the first violation. parseSemanticVersion
 * cuts the text from the back: build metadata, then pre-release, then the three numbers.
 * "1.2.3-rc.1+build.5" yields build and 5, then rc and 1, then 1, 2 and 3.
 */
#include "config/semantic_version.h"

#include <limits>

namespace mondrivak {

namespace {

bool isDigits(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::optional<quint64> parseNumber(QStringView text) {
    // "0" is valid, "01" and an empty part are not.
    if (!isDigits(text) || (text.size() > 1 && text.front() == u'0'))
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        const quint64 digit = c.unicode() - u'0';
        // Tests before multiplying, since unsigned overflow would wrap silently. With value
        // 1844674407370955161, a digit of 5 reaches the maximum exactly, while 6 lowers the limit
        // to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool isIdentifier(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const bool alphanumeric =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!alphanumeric && c != u'-')
            return false;
    }
    return true;
}

std::optional<QStringList> parseIdentifiers(QStringView text, bool numericWithoutLeadingZero) {
    QStringList identifiers;
    // The split keeps empty parts, so "alpha..1" fails in isIdentifier.
    for (const QStringView part : text.split(u'.')) {
        if (!isIdentifier(part))
            return std::nullopt;
        // Applies to pre-release parts only: "01" is refused there, "0" and "01a" pass, and build
        // metadata may contain "001".
        if (numericWithoutLeadingZero && isDigits(part) && part.size() > 1 && part.front() == u'0')
            return std::nullopt;
        identifiers.append(part.toString());
    }
    return identifiers;
}

} // namespace

std::optional<SemanticVersion> parseSemanticVersion(const QString& text) {
    QStringView rest(text);
    SemanticVersion version;

    // The plus must be handled before the dash, because build metadata may contain hyphens:
    // "1.2.3+a-b" has no pre-release.
    const qsizetype plus = rest.indexOf(u'+');
    if (plus >= 0) {
        auto build = parseIdentifiers(rest.mid(plus + 1), false);
        if (!build)
            return std::nullopt;
        version.buildMetadata = *build;
        rest = rest.left(plus);
    }
    // Only the first dash separates, so "1.0.0-a-b" has the single pre-release identifier "a-b".
    const qsizetype dash = rest.indexOf(u'-');
    if (dash >= 0) {
        auto pre = parseIdentifiers(rest.mid(dash + 1), true);
        if (!pre)
            return std::nullopt;
        version.preRelease = *pre;
        rest = rest.left(dash);
    }

    const auto parts = rest.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto major = parseNumber(parts[0]);
    const auto minor = parseNumber(parts[1]);
    const auto patch = parseNumber(parts[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

} // namespace mondrivak
