/*
 * Decides whether a start keeps its window hidden and whether the stored version text must be
 * replaced. Reading, deciding and writing are separate steps: the decision works only on the
 * values passed in, so it touches no file.
 */
#include "shell/version_marker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace mondrivak {

bool isMinimizedStart(const QStringList& arguments) {
    return arguments.contains(minimizedArgument, Qt::CaseSensitive);
}

std::optional<QString> readVersionMarker(const QString& file) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError)
        return std::nullopt;
    // A byte-order mark is kept as a character, so that such a marker never equals a version.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text.trimmed();
}

void writeVersionMarker(const QString& file, const QString& version) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly))
        return;
    // The text goes to a temporary file that replaces the old marker only at commit(); after a
    // failed write the old marker stays whole.
    output.write(version.toUtf8());
    output.commit();
}

MarkerDecision decideOnMarker(bool hasMarkerPath, const std::optional<QString>& marker,
                              const QString& version, bool minimized) {
    // An absent marker counts as changed. With marker "1.2", version "1.2" and a minimized start
    // the result is {true, false}; with version "1.3" it is {false, true}.
    const bool unchanged = marker && *marker == version;
    return {minimized && unchanged, hasMarkerPath && !unchanged};
}

} // namespace mondrivak
