/*
 * Makes minisign public keys and signatures with libsodium, so that tests can sign their own
 * messages. A key from makeSigningKey goes to publicKeySetting for the verifying side and to
 * signMinisign for the signing side; both build the text of a minisign file and encode it as
 * base64 once more. replaceTrustedComment alters a finished signature to give one whose comment no
 * longer fits.
 */
#include "signing.h"

#include <QList>
#include <sodium.h>
#include <stdexcept>

namespace mondrivak::test {

namespace {

// Copies the bytes, so the result doesn't depend on the array it came from.
QByteArray raw(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace

SigningKey makeSigningKey() {
    // A negative result alone is a failure; sodium_init returns 1 when it has already run, so
    // making several keys is fine.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium unavailable");
    SigningKey key;
    crypto_sign_keypair(key.publicKey.data(), key.secretKey.data());
    // The key id is random and not derived from the key; it just has to be the same in the public
    // key and in its signatures.
    randombytes_buf(key.keyId.data(), key.keyId.size());
    return key;
}

QString publicKeySetting(const SigningKey& key) {
    // Algorithm mark, key id and key: 2 + 8 + 32 = 42 bytes, or 56 base64 characters.
    const QByteArray blob = QByteArrayLiteral("Ed") + raw(key.keyId.data(), key.keyId.size()) +
                            raw(key.publicKey.data(), key.publicKey.size());
    const QByteArray file = "untrusted comment: minisign public key " +
                            raw(key.keyId.data(), key.keyId.size()).toHex().toUpper() + "\n" +
                            blob.toBase64() + "\n";
    return QString::fromLatin1(file.toBase64());
}

QString signMinisign(const SigningKey& key, const QByteArray& message,
                     const QByteArray& trustedComment, SignatureKind kind) {
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.constData());
    // The prehashed kind signs the 64-byte BLAKE2b hash of the message, the legacy kind the
    // message itself. The mark in the blob, "ED" or "Ed", has to agree with this choice, as it
    // tells a verifier which of the two to check.
    if (kind == SignatureKind::Prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), bytes, std::size_t(message.size()), nullptr,
                           0);
        crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(),
                             key.secretKey.data());
    } else {
        crypto_sign_detached(signature.data(), nullptr, bytes, std::size_t(message.size()),
                             key.secretKey.data());
    }
    // 2 + 8 + 64 = 74 bytes, laid out like the public key's blob with the signature in place of
    // the key.
    const QByteArray blob = QByteArray(kind == SignatureKind::Prehashed ? "ED" : "Ed") +
                            raw(key.keyId.data(), key.keyId.size()) +
                            raw(signature.data(), signature.size());
    // The second signature covers the first one followed by the comment's text, without the
    // "trusted comment: " label, and so ties the comment to this signature.
    const QByteArray global = raw(signature.data(), signature.size()) + trustedComment;
    std::array<std::uint8_t, crypto_sign_BYTES> globalSignature{};
    crypto_sign_detached(globalSignature.data(), nullptr,
                         reinterpret_cast<const std::uint8_t*>(global.constData()),
                         std::size_t(global.size()), key.secretKey.data());
    const QByteArray file = "untrusted comment: signature from minisign secret key\n" +
                            blob.toBase64() + "\ntrusted comment: " + trustedComment + "\n" +
                            raw(globalSignature.data(), globalSignature.size()).toBase64() + "\n";
    return QString::fromLatin1(file.toBase64());
}

QString replaceTrustedComment(const QString& signature, const QByteArray& trustedComment) {
    // Split at the line feeds, a file from signMinisign gives five parts: untrusted comment,
    // signature, trusted comment, global signature, and an empty one after the last line feed.
    // Index 2 needs at least three of them, and joining restores the final line feed.
    QList<QByteArray> lines = QByteArray::fromBase64(signature.toLatin1()).split('\n');
    lines[2] = "trusted comment: " + trustedComment;
    return QString::fromLatin1(lines.join('\n').toBase64());
}

} // namespace mondrivak::test
