#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mondrivak {

// A version in the MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD] form.
struct SemanticVersion {
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList preRelease;
    QStringList buildMetadata;

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Strict: three numbers without leading zeros that fit 64 bits, identifiers of [0-9A-Za-z-]
// only, no prefix, no blanks. Nothing when the text is not such a version.
std::optional<SemanticVersion> parseSemanticVersion(const QString& text);

} // namespace mondrivak
