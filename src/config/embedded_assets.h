#pragma once

#include "config/security_policy.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace mondrivak {

// One file of the built page as the program carries it: a complete Brotli stream of the file.
struct EmbeddedAsset {
    // Key form: "/" first, "/" between folders, compared byte for byte.
    std::string_view path;
    std::string_view contentType;
    std::span<const unsigned char> stored;
};

// The page's files, compiled into the program. Constant data: nothing is parsed or indexed at
// start, and any thread may read it at the same time.
class EmbeddedAssetTable {
public:
    EmbeddedAssetTable() = default;
    // The entries must be sorted by path (bytes); they and the hashes must outlive the table.
    EmbeddedAssetTable(std::span<const EmbeddedAsset> entries,
                       std::span<const std::string_view> scriptHashes);

    // The entry under exactly this path (no case folding, no fallback).
    const EmbeddedAsset* find(std::string_view path) const;
    const EmbeddedAsset* find(const QString& path) const;

    // The file's plain bytes, decoded anew on each call; nothing when there is no such entry or
    // its stream does not decode to its end.
    std::optional<QByteArray> load_asset(std::string_view path) const;
    std::optional<QByteArray> load_asset(const QString& path) const;

    // Every entry once, in table order, with its stored (not decoded) bytes.
    std::span<const EmbeddedAsset> list_assets() const { return m_entries; }

    // The hashes that an HTML answer's policy gains: the hash of each of the page's scripts
    // (the page has no inline script, so no file adds its own).
    QList<PolicyHash> asset_policy_hashes(std::string_view path) const;

private:
    std::span<const EmbeddedAsset> m_entries;
    std::span<const std::string_view> m_scriptHashes;
};

// The complete stream decoded; nothing when it is damaged, truncated or followed by other bytes.
std::optional<QByteArray> decodeBrotli(std::span<const unsigned char> stored);

// The table that the build made from page/dist (library mondrivak_page).
EmbeddedAssetTable compiledPageTable();

} // namespace mondrivak
