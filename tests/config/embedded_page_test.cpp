/*
 * Compares the asset table compiled into the program with the page files in the build's output
 * folder, which are read from disk while the tests run. distFiles gives those files the same
 * rooted paths as the table, so the two sides can be matched entry by entry. Further tests cover
 * content types, the script hash, exact lookup and answerPageRequest, which puts the security
 * policy into the start page. The folder has to hold the very files the program was built from, or
 * the comparison fails.
 */
#include "config/embedded_assets.h"
#include "config/page_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace mondrivak;

// The table compiled into the program against the page that the build embedded.

namespace {

// QMap keeps its keys sorted, and the comparison of whole path lists relies on that order.
QMap<QString, QByteArray> distFiles() {
    const QString dist = QStringLiteral(MONDRIVAK_PAGE_DIST_DIR);
    QMap<QString, QByteArray> files;
    QDirIterator it(dist, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // A file assets/a.js below the folder gets the key /assets/a.js.
        files.insert(u'/' + QDir(dist).relativeFilePath(path), file.readAll());
    }
    return files;
}

// The size is passed along because the path is not taken to end in a zero byte.
QString key(const EmbeddedAsset& entry) {
    return QString::fromUtf8(entry.path.data(), qsizetype(entry.path.size()));
}

} // namespace

TEST(EmbeddedPage, EveryEntryDecodesToTheBuiltFile) {
    const EmbeddedAssetTable table = compiledPageTable();
    const QMap<QString, QByteArray> dist = distFiles();
    // An empty or wrong folder is caught here, before it can be compared.
    ASSERT_FALSE(dist.isEmpty());

    QStringList listed;
    for (const EmbeddedAsset& entry : table.list_assets()) {
        listed.append(key(entry));
        const auto plain = table.load_asset(entry.path);
        ASSERT_TRUE(plain) << entry.path;
        // value() gives an empty array for an unknown path. An empty extra entry would pass here
        // and is found by the list comparison below.
        EXPECT_EQ(*plain, dist.value(key(entry))) << entry.path;
        EXPECT_NE(QByteArray(reinterpret_cast<const char*>(entry.stored.data()),
                             qsizetype(entry.stored.size())),
                  *plain)
            << "stored, not plain: " << entry.path;
    }
    // Equal lists mean the same paths, none of them twice, and a table in the order in which QMap
    // sorts.
    EXPECT_EQ(listed, dist.keys());
    EXPECT_TRUE(table.load_asset(std::string_view("/index.html"))->startsWith("<!doctype html>") ||
                table.load_asset(std::string_view("/index.html"))->startsWith("<!DOCTYPE html>"));
}

TEST(EmbeddedPage, ContentTypesFollowTheExtension) {
    const EmbeddedAssetTable table = compiledPageTable();
    for (const EmbeddedAsset& entry : table.list_assets()) {
        const QString path = key(entry);
        const std::pair<const char*, std::string_view> expected[] = {
            {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},
            {".png", "image/png"},  {".woff2", "font/woff2"},   {".woff", "font/woff"},
        };
        for (const auto& [extension, type] : expected) {
            // The order of the pairs does not matter, since a name ending in .woff2 does not end
            // in .woff. A path with another extension is not checked.
            if (path.endsWith(QString::fromLatin1(extension))) {
                EXPECT_EQ(entry.contentType, type) << entry.path;
            }
        }
    }
    EXPECT_EQ(table.find(std::string_view("/logo.png"))->contentType, "image/png");
}

TEST(EmbeddedPage, ScriptHashIsSha256OfThePlainScript) {
    const EmbeddedAssetTable table = compiledPageTable();
    QList<PolicyHash> expected;
    for (const auto& [path, bytes] : distFiles().asKeyValueRange()) {
        if (!path.endsWith(QStringLiteral(".js")))
            continue;
        // The digest is taken over the plain bytes, because a browser hashes the script it
        // receives and not the stored form.
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        expected.append(
            {PolicyHash::Kind::Script,
             QStringLiteral("'sha256-%1'").arg(QString::fromLatin1(digest.toBase64()))});
    }
    ASSERT_EQ(expected.size(), 1);
    // The length is 2 quotes, 7 characters for sha256- and 44 for the Base64 text of 32 bytes,
    // together 53.
    EXPECT_EQ(expected.front().source.size(), 53);
    EXPECT_EQ(table.asset_policy_hashes("/index.html"), expected);
    // The path asked for does not narrow the result: an image gets the same script hash as the
    // start page.
    EXPECT_EQ(table.asset_policy_hashes("/logo.png"), expected);
}

TEST(EmbeddedPage, LookupIsExact) {
    const EmbeddedAssetTable table = compiledPageTable();
    ASSERT_TRUE(table.load_asset(QStringLiteral("/index.html")));
    // Nothing is normalised: other case, a lacking or doubled slash, a dot segment, a folder and a
    // trailing space all miss.
    for (const char* miss :
         {"/INDEX.HTML", "/Index.html", "/index.htm", "index.html", "/index.html/", "//index.html",
          "/./index.html", "/assets/", "/assets", "/", "", "/logo.png "}) {
        EXPECT_FALSE(table.load_asset(std::string_view(miss))) << miss;
        EXPECT_EQ(table.find(std::string_view(miss)), nullptr) << miss;
    }
    // The name has 11 characters, and the length 12 takes in the zero byte after it. That byte has
    // to count as part of the name and make the lookup miss.
    EXPECT_FALSE(table.load_asset(std::string_view("/index.html\0", 12)));
}

TEST(EmbeddedPage, OnlyTheStartPageCarriesThePolicyWithTheScriptHash) {
    const EmbeddedAssetTable table = compiledPageTable();
    const auto hashes = table.asset_policy_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 1);
    // The policy stands in a quoted attribute, so it is escaped for HTML before it is compared.
    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                            (pageSecurityPolicy().contentSecurityPolicy +
                             QStringLiteral("; script-src 'self' ") + hashes.front().source)
                                .toHtmlEscaped()
                                .toUtf8() +
                            "\">";
    const QByteArray plain = *table.load_asset(std::string_view("/index.html"));
    const qsizetype headEnd = plain.indexOf("<head>") + 6;
    // indexOf gives -1 when the head tag is not found, and -1 + 6 is 5, so a value above 5 means
    // it was found.
    ASSERT_GT(headEnd, 5);
    // The table itself has no entry for an empty path or a single slash; answerPageRequest maps
    // both to the start page.
    for (const QString& path : {QString(), QStringLiteral("/"), QStringLiteral("/index.html")}) {
        const auto answer = answerPageRequest(table, pageSecurityPolicy(), path);
        ASSERT_TRUE(answer);
        // The policy goes directly behind the head tag, because a browser applies a policy given
        // this way only to what follows it.
        EXPECT_EQ(answer->body, plain.left(headEnd) + meta + plain.mid(headEnd));
        // One occurrence shows that the built page brings no policy of its own and that none is
        // added twice.
        EXPECT_EQ(answer->body.count("Content-Security-Policy"), 1);
    }
    for (const EmbeddedAsset& entry : table.list_assets()) {
        if (entry.path.ends_with(".html"))
            continue;
        const auto answer = answerPageRequest(table, pageSecurityPolicy(), key(entry));
        ASSERT_TRUE(answer) << entry.path;
        // Other assets have to be served byte for byte as the table decodes them.
        EXPECT_EQ(answer->body, *table.load_asset(entry.path)) << entry.path;
    }
}
