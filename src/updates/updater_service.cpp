#include "updates/updater_service.h"

#include "foundation/async.h"
#include "foundation/error.h"
#include "foundation/native_file_system.h"
#include "foundation/paths.h"
#include "foundation/texts.h"
#include "updates/http_get.h"
#include "updates/texts.h"
#include "updates/update_manifest.h"

#include <algorithm>

namespace mondrivak {

namespace {

const QString packageFolderPrefix = QStringLiteral("mondrivak-update-");

// The name that savePackage gives a folder: the prefix, then the six letters or digits that
// createPrivateFolder draws for "XXXXXX" (Windows draws lower-case letters only, and its names
// ignore case).
bool isPackageFolderName(QStringView name) {
    if (name.size() != packageFolderPrefix.size() + 6 || !name.startsWith(packageFolderPrefix))
        return false;
    const QStringView drawn = name.sliced(packageFolderPrefix.size());
    return std::all_of(drawn.begin(), drawn.end(),
                       [](QChar c) { return c.unicode() < 128 && (c.isLetter() || c.isDigit()); });
}

// A coroutine of its own, which holds nothing of the service. The port lists without following
// links, and removes a folder without following any link inside it. The temporary folder may be
// shared between accounts: a folder of the name that another account owns is left alone.
QCoro::Task<> removePackageFolders(FileSystemPort& files, QString root, Completion<> done) {
    QList<DirEntry> entries;
    try {
        entries = co_await files.listDir(root);
    } catch (const Error&) {
    }
    for (const DirEntry& entry : std::as_const(entries)) {
        if (!entry.isDirectory || entry.isLink || !isPackageFolderName(entry.name))
            continue;
        const QString folder = root + u'/' + entry.name;
        try {
            auto check = [folder] { return ownedByCurrentUser(folder); };
            const bool owned = co_await onWorker(std::move(check));
            if (owned)
                co_await files.remove(folder);
        } catch (const Error&) {
        }
    }
    done.complete();
}

// Best effort, as the failure that leads here is what the caller reports: what stays is removed
// at a later start with the other leftovers.
void removeFolderOf(const QString& packagePath) {
    try {
        removeTree(parentPath(packagePath));
    } catch (const Error&) {
    }
}

// Writes the verified bytes into a fresh folder that only this user can enter, and returns the
// file's path. Only these bytes are ever started: nothing reads the download again. Failures
// read as the file port's, so that a full disk shows as such.
QString savePackage(const QString& workRoot, const QString& fileName, const QByteArray& bytes) {
    const QString folder =
        createPrivateFolder(workRoot + u'/' + packageFolderPrefix + QStringLiteral("XXXXXX"));
    const QString path = folder + u'/' + fileName;
    try {
        writeNewFile(path, bytes);
    } catch (...) {
        removeFolderOf(path);
        throw;
    }
    return path;
}

} // namespace

UpdaterService::UpdaterService(UpdaterSettings settings, const QString& runningVersion,
                               QNetworkAccessManager& network, Clock& clock,
                               platform::InstallerLauncher& launcher, QString workRoot)
    : m_settings(std::move(settings))
    , m_key(parseMinisignPublicKey(m_settings.publicKey))
    , m_network(network)
    , m_clock(clock)
    , m_launcher(launcher)
    , m_workRoot(std::move(workRoot))
    , m_platform(currentUpdatePlatform()) {
    m_leftoversRemoved.complete();
    const auto running = parseSemanticVersion(withoutLeadingV(runningVersion));
    if (!running)
        throw Error(foundationTexts::invalidVersion(runningVersion));
    m_running = *running;
}

bool UpdaterService::isNewer(const QString& version) const {
    const auto offered = parseSemanticVersion(withoutLeadingV(version));
    return offered && comparePrecedence(*offered, m_running) > 0;
}

bool UpdaterService::isAcceptedPackageUrl(const QUrl& url) const {
    if (url.scheme() == u"https")
        return true;
    // A development endpoint on plain http may serve its packages the same way.
    return url.scheme() == u"http" && m_settings.endpoint.scheme() == u"http";
}

QCoro::Task<std::optional<AvailableUpdate>> UpdaterService::checkForUpdate(qint64 timeoutMs) {
    HttpGetRequest request;
    request.url = m_settings.endpoint;
    request.accept = QByteArrayLiteral("application/json");
    request.timeoutMs = timeoutMs;
    request.maxBytes = maxManifestBytes;
    request.tooLarge = updateTexts::manifestTooLarge(maxManifestBytes);
    const HttpGetAnswer answer = co_await httpGet(m_network, m_clock, std::move(request));
    if (answer.status == 204)
        co_return std::nullopt;
    if (answer.status < 200 || answer.status > 299)
        throw Error(updateTexts::manifestStatus(answer.status));
    const UpdateManifest manifest = parseUpdateManifest(answer.body, m_platform);
    if (!parseSemanticVersion(withoutLeadingV(manifest.version)))
        throw Error(updateTexts::manifestInvalid(updateTexts::manifestVersionInvalid));
    if (!isAcceptedPackageUrl(manifest.url))
        throw Error(updateTexts::manifestInvalid(updateTexts::packageAddressRefused));
    if (!isNewer(manifest.version))
        co_return std::nullopt;
    co_return AvailableUpdate{manifest.version, manifest.notes, manifest.url, manifest.signature};
}

void UpdaterService::verify(const AvailableUpdate& update, const QByteArray& package) const {
    const QString trustedComment = verifyMinisign(m_key, update.signature, package);
    const auto signedVersion = signedVersionOf(trustedComment);
    if (!signedVersion)
        throw Error(updateTexts::signatureWithoutVersion);
    if (!sameSignedVersion(*signedVersion, update.version))
        throw Error(updateTexts::signatureOtherVersion(*signedVersion, update.version));
}

QCoro::Task<> UpdaterService::installUpdate(AvailableUpdate update, qint64 timeoutMs,
                                            InstallEvents events) {
    if (!isNewer(update.version))
        throw Error(updateTexts::notNewer);
    if (!isAcceptedPackageUrl(update.url))
        throw Error(updateTexts::packageAddressRefused);

    HttpGetRequest request;
    request.url = update.url;
    request.accept = QByteArrayLiteral("application/octet-stream");
    request.timeoutMs = timeoutMs;
    request.maxBytes = maxPackageBytes;
    request.tooLarge = updateTexts::packageTooLarge(maxPackageBytes);
    request.onStart = [events](std::optional<qint64> total) {
        events({InstallEvent::Kind::Started, total, 0});
    };
    request.onChunk = [events](qint64 length) {
        events({InstallEvent::Kind::Progress, std::nullopt, length});
    };
    const HttpGetAnswer answer = co_await httpGet(m_network, m_clock, std::move(request));
    if (answer.status < 200 || answer.status > 299)
        throw Error(updateTexts::downloadStatusPrefix + QString::number(answer.status));
    events({InstallEvent::Kind::Finished, std::nullopt, 0});

    verify(update, answer.body);

    // Earlier packages are gone before this one's folder is made, so that it is never among them.
    Completion<> leftoversRemoved = m_leftoversRemoved;
    co_await leftoversRemoved;
    auto save = [root = m_workRoot, name = m_launcher.packageFileName(), bytes = answer.body] {
        return savePackage(root, name, bytes);
    };
    const QString packagePath = co_await onWorker(std::move(save));
    std::exception_ptr failure;
    try {
        m_launcher.launch(packagePath);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    auto cleanUp = [packagePath] { removeFolderOf(packagePath); };
    co_await onWorker(std::move(cleanUp));
    std::rethrow_exception(failure);
}

QCoro::Task<> UpdaterService::removeLeftoverPackages(FileSystemPort& files) {
    m_leftoversRemoved = Completion<>();
    return removePackageFolders(files, m_workRoot, m_leftoversRemoved);
}

} // namespace mondrivak
