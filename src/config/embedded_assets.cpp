/*
 * Looks up page files in a sorted constant table and decodes their Brotli streams on demand. The
 * constructor enforces the order that the binary search in find depends on, and load_asset joins
 * find with decodeBrotli. The table holds only views of its entries and hashes, so copying it is
 * cheap and their storage must outlive every copy.
 */
#include "config/embedded_assets.h"

#include <algorithm>
#include <brotli/decode.h>
#include <memory>
#include <stdexcept>

namespace mondrivak {

namespace {

// The view borrows the array's bytes. Callers here pass a temporary, which lives until the end of
// the full expression, long enough for the nested call but not for a stored view.
std::string_view utf8View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

EmbeddedAssetTable::EmbeddedAssetTable(std::span<const EmbeddedAsset> entries,
                                       std::span<const std::string_view> scriptHashes)
    : m_entries(entries)
    , m_scriptHashes(scriptHashes) {
    const auto byPath = [](const EmbeddedAsset& a, const EmbeddedAsset& b) {
        return a.path < b.path;
    };
    // Finds the first neighbours that are not strictly ascending, which catches duplicates as well
    // as wrong order. An empty table or a single entry passes.
    if (std::adjacent_find(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            return !byPath(a, b);
        }) != entries.end())
        throw std::invalid_argument("page table entries must be sorted and unique");
}

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view path) const {
    const auto it = std::lower_bound(
        m_entries.begin(), m_entries.end(), path,
        [](const EmbeddedAsset& entry, std::string_view key) { return entry.path < key; });
    // lower_bound gives the first entry not below the key, which may be a different one: with
    // "/a.js" and "/c.js", a search for "/b.js" stops at "/c.js" and must return null.
    if (it == m_entries.end() || it->path != path)
        return nullptr;
    return &*it;
}

const EmbeddedAsset* EmbeddedAssetTable::find(const QString& path) const {
    return find(utf8View(path.toUtf8()));
}

std::optional<QByteArray> EmbeddedAssetTable::load_asset(std::string_view path) const {
    const EmbeddedAsset* entry = find(path);
    if (!entry)
        return std::nullopt;
    return decodeBrotli(entry->stored);
}

std::optional<QByteArray> EmbeddedAssetTable::load_asset(const QString& path) const {
    return load_asset(utf8View(path.toUtf8()));
}

QList<PolicyHash> EmbeddedAssetTable::asset_policy_hashes(std::string_view) const {
    QList<PolicyHash> hashes;
    for (const std::string_view source : m_scriptHashes) {
        hashes.append({PolicyHash::Kind::Script,
                       QString::fromLatin1(source.data(), static_cast<qsizetype>(source.size()))});
    }
    return hashes;
}

std::optional<QByteArray> decodeBrotli(std::span<const unsigned char> stored) {
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder)
        return std::nullopt;

    QByteArray output;
    // The minimum of 64 keeps the doubling below from starting at zero. A 10-byte stream gets 64
    // bytes, then 128, then 256, as needed.
    output.resize(static_cast<qsizetype>(std::max<std::size_t>(stored.size(), 64)));
    std::size_t availableIn = stored.size();
    const std::uint8_t* nextIn = stored.data();
    std::size_t written = 0;
    for (;;) {
        std::size_t availableOut = static_cast<std::size_t>(output.size()) - written;
        // Recomputed in every round, because the resize at the end of the loop may move the
        // buffer.
        auto* nextOut = reinterpret_cast<std::uint8_t*>(output.data()) + written;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        written = static_cast<std::size_t>(output.size()) - availableOut;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes left after the end of the stream make the whole input invalid.
            if (availableIn != 0)
                return std::nullopt;
            output.resize(static_cast<qsizetype>(written));
            return output;
        }
        // All input was offered in the first call, so a request for more means a truncated stream;
        // the other remaining result is a decoding error.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            return std::nullopt;
        output.resize(output.size() * 2);
    }
}

} // namespace mondrivak
