#pragma once

#include "addon_data/addon_bundle.h"
#include "addon_data/addon_layout.h"
#include "foundation/ports.h"
#include "foundation/value.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// The text of Mondrivak_Feed.toc for the game interface version.
QString feedTocText(const QString& interfaceVersion);

// The text of Feed.lua as UTF-8: the whole feed assigned to MondrivakFeed. Fails as appendLua
// fails, and as checkLuaLoads fails for a feed that the game's Lua could not load.
QByteArray feedLuaText(const Value& feed);

// The value of the first "## Interface:" line of a table of contents; fails with Error when
// there is none.
QString readTocInterface(const QString& text);

// The text of Feed.lua for one feed, made when first asked for and then kept, so that a feed
// written into several installations is turned into Lua once.
class FeedLua {
public:
    explicit FeedLua(Value feed)
        : m_feed(std::move(feed)) {}
    // feedLuaText of the feed; fails as it does, each time it is asked.
    const FileText& text();

private:
    Value m_feed;
    std::optional<FileText> m_text;
};

// Writes the feed addon's two files into the installation's AddOns folder, each through a
// temporary file and a rename, taking the interface version from the shipped addon. Fails with
// the first failure; only `installation.path` and `bundle.dir` are read. `lua` must outlive the
// wait.
QCoro::Task<> writeFeedAddon(FileSystemPort& fs, Installation installation, FeedLua& lua,
                             AddonBundle bundle);

} // namespace mondrivak
