#include "addon_data/feed_addon.h"

#include "addon_data/lua_limits.h"
#include "addon_data/lua_writer.h"
#include "addon_data/texts.h"
#include "addon_data/toc.h"
#include "foundation/error.h"
#include "foundation/paths.h"
#include "foundation/utf8.h"

namespace mondrivak {

namespace {

namespace texts = addonDataTexts;

} // namespace

QString feedTocText(const QString& interfaceVersion) {
    return QStringLiteral("## Interface: ") + interfaceVersion + u'\n' +
           QStringLiteral("## Title: Mondrivak Feed\n") + texts::feedTocNotes() + u'\n' +
           QStringLiteral("## Author: Mondrivak Companion\n") + u'\n' +
           QStringLiteral("Feed.lua\n");
}

QByteArray feedLuaText(const Value& feed) {
    // Checked before the text is made, so a feed the game cannot load never costs its text.
    checkLuaLoads(feedGlobalName, feed);
    QByteArray text =
        encodeUtf8(texts::feedLuaHeader() + u'\n' + feedGlobalName + QStringLiteral(" = "));
    appendLua(text, feed);
    text += '\n';
    return text;
}

QString readTocInterface(const QString& text) {
    auto value = readTocValue(text, u"## Interface:");
    if (!value)
        throw Error(texts::tocWithoutInterface());
    return *std::move(value);
}

const FileText& FeedLua::text() {
    if (!m_text)
        m_text = FileText::fromUtf8(feedLuaText(m_feed));
    return *m_text;
}

QCoro::Task<> writeFeedAddon(FileSystemPort& fs, Installation installation, FeedLua& lua,
                             AddonBundle bundle) {
    // Every path and text is made before the wait that uses it: g++ 12 cannot keep a string
    // literal's array inside an awaited expression.
    const QString addOns = addonsDir(installation);
    const QString shippedToc = joinPath({bundle.dir, addonFolderName + QStringLiteral(".toc")});
    const QString toc = co_await fs.readText(shippedToc);
    const QString feedDir = joinPath({addOns, feedFolderName});
    co_await fs.mkdir(feedDir);
    const QString interfaceVersion = readTocInterface(toc);
    const QString tocFile = joinPath({feedDir, feedFolderName + QStringLiteral(".toc")});
    co_await writeAtomic(fs, tocFile, feedTocText(interfaceVersion));
    const FileText luaText = lua.text();
    const QString luaFile = joinPath({feedDir, QStringLiteral("Feed.lua")});
    co_await writeAtomic(fs, luaFile, luaText);
}

} // namespace mondrivak
