/*
 * Turns the bytes of an update manifest into an UpdateManifest for one platform key, and builds
 * that key for the running machine. Version and notes come from the root; url and signature come
 * from the platform's entry or, without `platforms`, from the root too. What does not fit ends in
 * invalid(), so a returned manifest has a non-empty version and signature and an absolute address.
 */
#include "updates/update_manifest.h"

#include "foundation/error.h"
#include "foundation/json.h"
#include "updates/texts.h"

#include <QSysInfo>

namespace mondrivak {

namespace {

[[noreturn]] void invalid(const QString& detail) {
    throw Error(updateTexts::manifestInvalid(detail));
}

// An absent member, one that is not text and an empty one all fail with the same message.
const QString& requiredText(const Record& record, const QString& key) {
    const Value& value = record.get(key);
    if (!value.isText() || value.toText().isEmpty())
        invalid(updateTexts::manifestMissing(key));
    return value.toText();
}

} // namespace

UpdateManifest parseUpdateManifest(QByteArrayView body, const QString& platform) {
    Value root;
    try {
        root = parseJson(body);
    } catch (const Error& error) {
        invalid(error.text());
    }
    if (!root.isRecord())
        invalid(updateTexts::manifestNotObject);
    const Record& manifest = root.toRecord();

    UpdateManifest result;
    result.version = requiredText(manifest, QStringLiteral("version"));
    const Value& notes = manifest.get(QStringLiteral("notes"));
    if (notes.isText())
        result.notes = notes.toText();
    else if (!notes.isAbsent())
        invalid(updateTexts::manifestNotesNotText);

    const Record* entry = &manifest;
    // Once `platforms` is present, a url and signature in the root are ignored: an unlisted
    // platform fails and does not fall back to them.
    if (const Value* platforms = manifest.find(QStringLiteral("platforms"))) {
        if (!platforms->isRecord())
            invalid(updateTexts::manifestPlatformsNotObject);
        const Value& own = platforms->toRecord().get(platform);
        if (!own.isRecord())
            invalid(updateTexts::manifestNoPackage(platform));
        entry = &own.toRecord();
    }
    // Strict mode rejects malformed characters that QUrl's default mode would repair. A relative
    // address can be valid too, so it is tested for separately.
    result.url = QUrl(requiredText(*entry, QStringLiteral("url")), QUrl::StrictMode);
    if (!result.url.isValid() || result.url.isRelative())
        invalid(updateTexts::manifestUrlInvalid);
    result.signature = requiredText(*entry, QStringLiteral("signature"));
    return result;
}

QString currentUpdatePlatform() {
#if defined(Q_OS_WIN)
    const QString os = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    const QString os = QStringLiteral("darwin");
#else
    const QString os = QStringLiteral("linux");
#endif
    const QString arch = QSysInfo::currentCpuArchitecture();
    if (arch == u"i386")
        return os + QStringLiteral("-i686");
    if (arch == u"arm64")
        return os + QStringLiteral("-aarch64");
    if (arch == u"arm")
        return os + QStringLiteral("-armv7");
    // Other names pass unchanged: x86_64 on Windows gives "windows-x86_64".
    return os + u'-' + arch;
}

} // namespace mondrivak
