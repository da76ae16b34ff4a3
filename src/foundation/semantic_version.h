#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mondrivak {

// A semantic version: major.minor.patch with optional pre-release and build identifiers.
struct SemanticVersion {
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList preRelease;
    QStringList build;

    // Equal in every part, build identifiers included.
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Reads "1.2.3", "1.2.3-beta.1+build.5" and the like; none when the text is not one.
std::optional<SemanticVersion> parseSemanticVersion(const QString& text);

// Precedence: negative, zero or positive; build identifiers do not count.
int comparePrecedence(const SemanticVersion& a, const SemanticVersion& b);

// The text without its leading "v" characters ("v1.0.0" names 1.0.0).
QString withoutLeadingV(const QString& text);

} // namespace mondrivak
