#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <optional>

namespace mondrivak {

// What the update manifest offers for this program's platform.
struct UpdateManifest {
    QString version;
    std::optional<QString> notes;
    QUrl url;
    QString signature;
};

// Reads the manifest: a JSON object with `version`, optional `notes` and `pub_date`, and either
// `platforms` (one object with `url` and `signature` per platform key) or `url` and `signature`
// directly. Fails with Error.
UpdateManifest parseUpdateManifest(QByteArrayView body, const QString& platform);

// The platform key of the running program: "<os>-<arch>", such as "windows-x86_64".
QString currentUpdatePlatform();

} // namespace mondrivak
