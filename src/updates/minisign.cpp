/*
 * Reads minisign key and signature files and checks signatures with libsodium. Each file arrives
 * as base64 text, so it is decoded once to get its lines and again for the binary data inside
 * them: algorithm, key id, then key or signature. verifyMinisign needs a key from
 * parseMinisignPublicKey and returns the trusted comment, from which signedVersionOf takes the
 * version for sameSignedVersion to compare. signedVersionOf proves nothing itself, so its input
 * must be a comment that verifyMinisign returned.
 */
#include "updates/minisign.h"

#include "foundation/error.h"
#include "foundation/semantic_version.h"
#include "updates/texts.h"

#include <QList>
#include <algorithm>
#include <sodium.h>

namespace mondrivak {

namespace {

constexpr std::size_t algorithmSize = 2;
constexpr std::size_t keyIdSize = 8;
constexpr std::size_t publicKeySize = crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t signatureSize = crypto_sign_BYTES;
const QByteArray untrustedPrefix = QByteArrayLiteral("untrusted comment: ");
const QByteArray trustedPrefix = QByteArrayLiteral("trusted comment: ");
// "Ed" marks a signature over the message itself and "ED" one over its hash. They differ only in
// case, so comparisons must stay case-sensitive.
const QByteArray legacyAlgorithm = QByteArrayLiteral("Ed");
const QByteArray prehashedAlgorithm = QByteArrayLiteral("ED");

void ensureSodium() {
    // sodium_init is safe to call again; a failure leaves no usable primitives.
    if (sodium_init() < 0)
        throw Error(updateTexts::signatureInvalid);
}

std::optional<QByteArray> strictBase64(QByteArrayView text) {
    // Qt's default decoding skips invalid characters; with this option damaged text is refused
    // instead.
    auto decoded =
        QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// The lines of a minisign file; a carriage return before a line feed belongs to the break.
QList<QByteArray> linesOf(const QByteArray& file) {
    QList<QByteArray> lines = file.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Drops the empty pieces after the last line break, as callers test exact line counts:
    // "a\nb\n" splits into three pieces and ends as two. An empty line in the middle still counts.
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

// `at` is not checked, so callers test the size first. The pointer is valid only while `data`
// lives unchanged.
const std::uint8_t* bytes(const QByteArray& data, qsizetype at = 0) {
    return reinterpret_cast<const std::uint8_t*>(data.constData()) + at;
}

} // namespace

MinisignPublicKey parseMinisignPublicKey(const QString& fileBase64) {
    // Trimmed first because the strict decoder would refuse even a final line break.
    const auto file = strictBase64(fileBase64.trimmed().toLatin1());
    if (!file)
        throw Error(updateTexts::publicKeyInvalid);
    const QList<QByteArray> lines = linesOf(*file);
    if (lines.size() != 2 || !lines[0].startsWith(untrustedPrefix))
        throw Error(updateTexts::publicKeyInvalid);
    const auto blob = strictBase64(lines[1]);
    // The size must be exactly 2 + 8 + 32 = 42 bytes, which keeps both copies below within the
    // blob. Keys carry only the "Ed" mark, even when the signature to check is "ED".
    if (!blob || std::size_t(blob->size()) != algorithmSize + keyIdSize + publicKeySize ||
        !blob->startsWith(legacyAlgorithm))
        throw Error(updateTexts::publicKeyInvalid);
    MinisignPublicKey key;
    std::copy_n(bytes(*blob, algorithmSize), keyIdSize, key.keyId.begin());
    std::copy_n(bytes(*blob, algorithmSize + keyIdSize), publicKeySize, key.key.begin());
    return key;
}

QString verifyMinisign(const MinisignPublicKey& key, const QString& signatureFileBase64,
                       QByteArrayView message) {
    ensureSodium();
    const auto file = strictBase64(signatureFileBase64.trimmed().toLatin1());
    if (!file)
        throw Error(updateTexts::signatureUnreadable);
    const QList<QByteArray> lines = linesOf(*file);
    // The four lines are the untrusted comment, the signature blob, the trusted comment and the
    // global signature.
    if (lines.size() != 4 || !lines[0].startsWith(untrustedPrefix) ||
        !lines[2].startsWith(trustedPrefix))
        throw Error(updateTexts::signatureUnreadable);
    const auto blob = strictBase64(lines[1]);
    const auto globalSignature = strictBase64(lines[3]);
    // 2 + 8 + 64 = 74 bytes for the blob and 64 for the global signature; the pointers taken below
    // rely on these sizes.
    if (!blob || std::size_t(blob->size()) != algorithmSize + keyIdSize + signatureSize ||
        !globalSignature || std::size_t(globalSignature->size()) != signatureSize)
        throw Error(updateTexts::signatureUnreadable);

    const QByteArray algorithm = blob->left(algorithmSize);
    if (algorithm != legacyAlgorithm && algorithm != prehashedAlgorithm)
        throw Error(updateTexts::signatureUnreadable);
    // The id only tells which key was meant, which allows a clearer error than a failed check. The
    // proof is the verification below.
    if (!std::equal(key.keyId.begin(), key.keyId.end(), bytes(*blob, algorithmSize)))
        throw Error(updateTexts::signatureOtherKey);

    const std::uint8_t* signature = bytes(*blob, algorithmSize + keyIdSize);
    // Starts as a failure, so only a successful check can make it 0.
    int verified = -1;
    if (algorithm == prehashedAlgorithm) {
        // The full 64 bytes are needed: BLAKE2b mixes the output length into its result, so a
        // shorter hash is not a prefix of this one.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(),
                           reinterpret_cast<const std::uint8_t*>(message.data()),
                           std::size_t(message.size()), nullptr, 0);
        verified = crypto_sign_verify_detached(signature, hash.data(), hash.size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(
            signature, reinterpret_cast<const std::uint8_t*>(message.data()),
            std::size_t(message.size()), key.key.data());
    }
    if (verified != 0)
        throw Error(updateTexts::signatureInvalid);

    // The trusted comment is only read once it is known to come from the key's owner.
    const QByteArray comment = lines[2].mid(trustedPrefix.size());
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix, 84 bytes for a 20-byte comment. This ties the comment to this signature, so one
    // taken from another file fails.
    QByteArray signedPart(reinterpret_cast<const char*>(signature), signatureSize);
    signedPart += comment;
    if (crypto_sign_verify_detached(bytes(*globalSignature), bytes(signedPart),
                                    std::size_t(signedPart.size()), key.key.data()) != 0)
        throw Error(updateTexts::signatureCommentInvalid);
    return QString::fromUtf8(comment);
}

std::optional<QString> signedVersionOf(const QString& trustedComment) {
    static const QString prefix = QStringLiteral("version:");
    // The first matching field wins: "timestamp:1", a tab and "version:v1.4.0" give "1.4.0".
    for (const QString& field : trustedComment.split(u'\t')) {
        if (field.startsWith(prefix))
            return withoutLeadingV(field.mid(prefix.size()));
    }
    return std::nullopt;
}

// Only the offered version loses its "v" here; the signed one is expected as signedVersionOf
// returns it.
bool sameSignedVersion(const QString& signedVersion, const QString& offeredVersion) {
    const QString offered = withoutLeadingV(offeredVersion);
    const auto a = parseSemanticVersion(signedVersion);
    const auto b = parseSemanticVersion(offered);
    if (a && b)
        return *a == *b;
    return signedVersion == offered;
}

} // namespace mondrivak
