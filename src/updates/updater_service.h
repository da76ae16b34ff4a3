#pragma once

#include "foundation/clock.h"
#include "foundation/completion.h"
#include "foundation/ports.h"
#include "foundation/semantic_version.h"
#include "platform/installer_launcher.h"
#include "updates/minisign.h"

#include <QDir>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace mondrivak {

// The largest manifest that is read: one holds a version, its notes and a package address and
// signature per platform, a few kilobytes.
inline constexpr qint64 maxManifestBytes = 1024 * 1024;
// The largest package that is downloaded. The program's Windows Installer package is some 10 to
// 30 MB; the bound leaves room for it to double, and it is held in memory until it is verified.
inline constexpr qint64 maxPackageBytes = 64 * 1024 * 1024;

// What the updater service is configured with, filled by the shell from the application's
// update settings.
struct UpdaterSettings {
    // The manifest's address (".../companion/latest.json").
    QUrl endpoint;
    // The standard base64 text of the minisign public-key file that signs the releases.
    QString publicKey;
};

// An update that the manifest offers and that is newer than the running program.
struct AvailableUpdate {
    QString version;
    std::optional<QString> notes;
    QUrl url;
    QString signature;
};

// What an install reports, in this order: the start (with the announced length, if any), one
// progress report per received chunk (its length), the finish of the download.
struct InstallEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<qint64> total;
    qint64 chunk = 0;
};
using InstallEvents = std::function<void(const InstallEvent&)>;

// Checks the manifest, downloads the package, verifies its signature and the version it was
// signed for, and hands the verified bytes to the installer. Runs on the main thread.
class UpdaterService {
public:
    // Fails with Error when the public key or the running version cannot be read. Everything
    // given must outlive the service. Packages are saved under `workRoot`.
    UpdaterService(UpdaterSettings settings, const QString& runningVersion,
                   QNetworkAccessManager& network, Clock& clock,
                   platform::InstallerLauncher& launcher, QString workRoot = QDir::tempPath());

    // The offered update when it is newer than the running program, or none (also for an
    // answer 204). Fails with Error.
    QCoro::Task<std::optional<AvailableUpdate>> checkForUpdate(qint64 timeoutMs);
    // Downloads, verifies and starts the installer; fails with Error, and then nothing has
    // been started.
    QCoro::Task<> installUpdate(AvailableUpdate update, qint64 timeoutMs, InstallEvents events);
    // Removes through `files`, which admits the work root and outlives the removal, the folders
    // in which earlier runs saved their packages for an installer that has started since:
    // every folder directly in the work root (never a link) named as the service names them.
    // Best effort: what cannot be removed (a package that an installer still holds open) stays
    // for a later start. An install waits for it before it saves its own package, which it
    // therefore never meets. Never fails.
    QCoro::Task<> removeLeftoverPackages(FileSystemPort& files);

private:
    bool isNewer(const QString& version) const;
    bool isAcceptedPackageUrl(const QUrl& url) const;
    void verify(const AvailableUpdate& update, const QByteArray& package) const;

    UpdaterSettings m_settings;
    MinisignPublicKey m_key;
    SemanticVersion m_running;
    QNetworkAccessManager& m_network;
    Clock& m_clock;
    platform::InstallerLauncher& m_launcher;
    QString m_workRoot;
    QString m_platform;
    // Done unless a removal of leftover packages runs.
    Completion<> m_leftoversRemoved;
};

} // namespace mondrivak
