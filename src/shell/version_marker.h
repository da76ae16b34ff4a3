#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mondrivak {

inline const QString versionMarkerName = QStringLiteral("last-run-version");
inline const QString minimizedArgument = QStringLiteral("--minimized");

// A start by the start-with-the-system entry: one of the arguments, the program's own name
// included, is exactly "--minimized".
bool isMinimizedStart(const QStringList& arguments);

// The marker's text with the white space at both ends removed; absent when the file is missing,
// cannot be read or is not valid UTF-8.
std::optional<QString> readVersionMarker(const QString& file);

// Creates the folder and replaces the file with the version text; failures are ignored, since
// the next start only reads the old marker again.
void writeVersionMarker(const QString& file, const QString& version);

struct MarkerDecision {
    bool hideWindow = false;
    bool rewriteMarker = false;
};

// What a start does with the window and the marker. Without a marker path there is nothing to
// write and nothing to compare.
MarkerDecision decideOnMarker(bool hasMarkerPath, const std::optional<QString>& marker,
                              const QString& version, bool minimized);

} // namespace mondrivak
