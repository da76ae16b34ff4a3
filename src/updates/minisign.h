#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace mondrivak {

// An Ed25519 public key as a minisign public-key file carries it.
struct MinisignPublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};
};

// Reads the standard base64 text of a whole minisign public-key file (a comment line and the
// key line). Fails with Error.
MinisignPublicKey parseMinisignPublicKey(const QString& fileBase64);

// Checks a minisign signature over `message`: the signature's key id must be the key's, the
// signature (legacy, or over the BLAKE2b-512 hash of the message) must verify, and so must the
// global signature over the signature and the trusted comment. Only then is the trusted comment
// returned. `signatureFileBase64` is the standard base64 text of the whole signature file.
// Fails with Error.
QString verifyMinisign(const MinisignPublicKey& key, const QString& signatureFileBase64,
                       QByteArrayView message);

// The version that a trusted comment names: the first tab-separated field that begins with
// "version:", after that prefix and any leading "v" characters; none without such a field.
std::optional<QString> signedVersionOf(const QString& trustedComment);

// Whether the version named by a signature is the offered one: equal as semantic versions
// (build identifiers included) when both read as such, otherwise equal as texts; leading "v"
// characters of the offered version do not count.
bool sameSignedVersion(const QString& signedVersion, const QString& offeredVersion);

} // namespace mondrivak
