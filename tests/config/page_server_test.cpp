#include "config/page_server.h"
#include "page_embedder.h"

#include <gtest/gtest.h>

using namespace mondrivak;

namespace {

// A small table made the way the build makes the real one.
struct TestTable {
    QList<QByteArray> paths;
    QList<QByteArray> types;
    QList<QByteArray> streams;
    std::vector<EmbeddedAsset> entries;
    std::vector<std::string_view> hashes;

    void add(const char* path, const QByteArray& plain, QByteArray stream = {}) {
        paths.append(path);
        types.append(embed::contentTypeFor(QString::fromUtf8(path)));
        streams.append(stream.isNull() ? embed::compressBrotli(plain) : stream);
    }

    EmbeddedAssetTable table(std::string_view hash = "'sha256-AAAA'") {
        entries.clear();
        for (qsizetype i = 0; i < paths.size(); ++i) {
            entries.push_back(
                {std::string_view(paths[i].constData(), std::size_t(paths[i].size())),
                 std::string_view(types[i].constData(), std::size_t(types[i].size())),
                 std::span(reinterpret_cast<const unsigned char*>(streams[i].constData()),
                           std::size_t(streams[i].size()))});
        }
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.path < b.path; });
        hashes = {hash};
        return EmbeddedAssetTable(entries, hashes);
    }
};

const QByteArray startPage =
    "<!DOCTYPE html>\n<html lang=\"it\">\n  <HEAD data-x=\"1\">\n"
    "    <meta charset=\"UTF-8\" />\n  </HEAD>\n  <body></body>\n</html>\n";

const QString expectedPolicy =
    QStringLiteral("default-src 'self'; connect-src 'none'; img-src 'self' data:; "
                   "style-src 'self' 'unsafe-inline'; font-src 'self'; "
                   "script-src 'self' 'sha256-AAAA'");

} // namespace

TEST(PageServer, StartPageCarriesThePolicyFirstInHead) {
    TestTable t;
    t.add("/index.html", startPage);
    t.add("/logo.png", "PNG");
    const EmbeddedAssetTable table = t.table();

    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                            expectedPolicy.toHtmlEscaped().toUtf8() + "\">";
    QByteArray expected = startPage;
    expected.insert(startPage.indexOf("<HEAD data-x=\"1\">") + 17, meta);

    for (const QString& path : {QString(), QStringLiteral("/"), QStringLiteral("/index.html")}) {
        const auto answer = answerPageRequest(table, pageSecurityPolicy(), path);
        ASSERT_TRUE(answer) << path.toStdString();
        EXPECT_EQ(answer->contentType, "text/html");
        EXPECT_EQ(answer->body, expected);
    }

    const auto logo = answerPageRequest(table, pageSecurityPolicy(), QStringLiteral("/logo.png"));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->contentType, "image/png");
    EXPECT_EQ(logo->body, "PNG");
}

TEST(PageServer, MissingOrDamagedFilesGiveNothing) {
    const QByteArray script = QByteArray("console.log('x');\n").repeated(200);
    const QByteArray stream = embed::compressBrotli(script);
    // A metadata block header with its reserved bit set: the decoder must stop at it.
    QByteArray corrupted = stream;
    corrupted[0] = char(0x1c);

    TestTable t;
    t.add("/index.html", startPage);
    t.add("/a.js", script);
    t.add("/truncated.js", {}, stream.left(stream.size() - 3));
    t.add("/cut-short.js", {}, stream.left(1));
    t.add("/corrupted.js", {}, corrupted);
    t.add("/trailing.js", {}, stream + "x");
    t.add("/empty.js", {}, QByteArray(""));
    t.add("/no-head.html", "<!DOCTYPE html><body><div id=\"root\"></div></body>");
    t.add("/header-only.html", "<html><header></header></html>");
    const EmbeddedAssetTable table = t.table();

    EXPECT_EQ(table.load_asset(std::string_view("/a.js")), script);
    for (const char* path : {"/truncated.js", "/cut-short.js", "/corrupted.js", "/trailing.js",
                             "/empty.js", "/missing.js", "/A.js", "/index.html/"}) {
        EXPECT_FALSE(table.load_asset(std::string_view(path))) << path;
        EXPECT_FALSE(answerPageRequest(table, pageSecurityPolicy(), QString::fromUtf8(path)))
            << path;
    }
    for (const char* path : {"/no-head.html", "/header-only.html"})
        EXPECT_FALSE(answerPageRequest(table, pageSecurityPolicy(), QString::fromUtf8(path)))
            << path;
}

TEST(PageServer, PolicyMetaGoesRightAfterTheHeadTag) {
    const QString policy = QStringLiteral("a 'b'; c \"d\" &");
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<html><head><title>x</title></head></html>",
         "<html><head>@<title>x</title></head></html>"},
        {"<html><header></header><head lang=x>", "<html><header></header><head lang=x>@"},
        {"<html><Head\n>", "<html><Head\n>@"},
    };
    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" "
                            "content=\"a 'b'; c &quot;d&quot; &amp;\">";
    for (const auto& c : cases) {
        auto result = withPolicyMeta(c.html, policy);
        ASSERT_TRUE(result) << c.html;
        EXPECT_EQ(*result, QByteArray(c.expected).replace("@", meta)) << c.html;
    }
    EXPECT_FALSE(withPolicyMeta("<html><body></body></html>", policy));
    EXPECT_FALSE(withPolicyMeta("<html><head", policy));
}

TEST(PageServer, UnsortedTablesAreRejected) {
    static const unsigned char none[] = {0};
    const EmbeddedAsset unsorted[] = {{"/b", "x", none}, {"/a", "x", none}};
    const EmbeddedAsset duplicate[] = {{"/a", "x", none}, {"/a", "x", none}};
    EXPECT_THROW(EmbeddedAssetTable(unsorted, {}), std::invalid_argument);
    EXPECT_THROW(EmbeddedAssetTable(duplicate, {}), std::invalid_argument);
}
