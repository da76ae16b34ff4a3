#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace mondrivak::test {

// An Ed25519 key pair made at test time, with a minisign key id.
struct SigningKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> publicKey{};
    std::array<std::uint8_t, 64> secretKey{};
};

SigningKey makeSigningKey();

// The base64 text of the key's minisign public-key file, as the settings hold it.
QString publicKeySetting(const SigningKey& key);

enum class SignatureKind { Legacy, Prehashed };

// The base64 text of a minisign signature file over `message`.
QString signMinisign(const SigningKey& key, const QByteArray& message,
                     const QByteArray& trustedComment,
                     SignatureKind kind = SignatureKind::Prehashed);

// Changes the trusted comment of a signature file without signing it again.
QString replaceTrustedComment(const QString& signature, const QByteArray& trustedComment);

} // namespace mondrivak::test
