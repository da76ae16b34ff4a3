#include "config/embedded_assets.h"
#include "page_embedder.h"
#include "support/temp_dir.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace mondrivak;
using namespace mondrivak::test;

namespace {

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

std::span<const unsigned char> view(const QByteArray& bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

TEST(PageEmbedder, StreamsRoundTripEvenWhenCompressionGainsNothing) {
    const QByteArray incompressible = randomBytes(7896);
    const QByteArray text = QByteArray("body { color: white; }\n").repeated(500);
    for (const QByteArray& plain : {incompressible, text, QByteArray(), QByteArray(1, '\0')}) {
        const QByteArray stored = embed::compressBrotli(plain);
        EXPECT_EQ(decodeBrotli(view(stored)), plain);
    }
    EXPECT_GT(embed::compressBrotli(incompressible).size(), incompressible.size());
    EXPECT_LT(embed::compressBrotli(text).size(), text.size() / 20);
}

TEST(PageEmbedder, CollectsEveryFileWithKeysHashesAndTypes) {
    TempDir dist;
    const QByteArray index = "<!DOCTYPE html><html><head><script type=\"module\" crossorigin "
                             "src=\"/assets/index-X.js\"></script></head><body></body></html>";
    const QByteArray script = "console.log(1);\n";
    dist.write(QStringLiteral("index.html"), index);
    dist.write(QStringLiteral("assets/index-X.js"), script);
    dist.write(QStringLiteral("assets/index-Y.css"), "body{}");
    dist.write(QStringLiteral("assets/font-Z.woff2"), randomBytes(300));
    dist.write(QStringLiteral("logo.png"), randomBytes(50));
    dist.write(QStringLiteral("Upper Case.TXT"), "x");
    dist.write(QStringLiteral("a\"b\\c.json"), "{}");

    const QList<embed::PageFile> files = embed::collectPage(dist.path());
    QList<QByteArray> keys;
    for (const embed::PageFile& file : files) {
        keys.append(file.key);
        EXPECT_EQ(decodeBrotli(view(file.stored)), file.plain) << file.key.constData();
        EXPECT_EQ(file.plain, dist.read(QString::fromUtf8(file.key.mid(1))));
    }
    EXPECT_EQ(keys, (QList<QByteArray>{"/Upper Case.TXT", "/a\"b\\c.json", "/assets/font-Z.woff2",
                                       "/assets/index-X.js", "/assets/index-Y.css", "/index.html",
                                       "/logo.png"}));
    EXPECT_EQ(files[0].contentType, "text/plain");
    EXPECT_EQ(files[1].contentType, "application/json");
    EXPECT_EQ(files[2].contentType, "font/woff2");
    EXPECT_EQ(files[3].contentType, "text/javascript");
    EXPECT_EQ(files[4].contentType, "text/css");
    EXPECT_EQ(files[5].contentType, "text/html");
    EXPECT_EQ(files[6].contentType, "image/png");

    const QByteArray digest = QCryptographicHash::hash(script, QCryptographicHash::Sha256);
    EXPECT_EQ(embed::scriptHashSource(script), "'sha256-" + digest.toBase64() + "'");
    const QByteArray source = embed::generateSource(files);
    EXPECT_TRUE(source.contains("{\"/Upper Case.TXT\", \"text/plain\", stored0}"));
    EXPECT_TRUE(source.contains("{\"/a\\042b\\134c.json\", \"application/json\", stored1}"));
    EXPECT_TRUE(source.contains("\"'sha256-" + digest.toBase64() + "'\"") ||
                source.contains("\"\\047sha256-" + digest.toBase64() + "\\047\""));
    EXPECT_EQ(source.count("sha256-"), 1);
}

TEST(PageEmbedder, RefusesPagesThePolicyWouldBreak) {
    const struct {
        const char* why;
        const char* index;
    } cases[] = {
        {"inline script", "<html><head><script>alert(1)</script></head></html>"},
        {"inline module", "<html><head><SCRIPT type=\"module\">x()</SCRIPT></head></html>"},
        {"data-src only", "<html><head><script data-src=\"/a.js\">x()</script></head></html>"},
        {"no head", "<html><body><div id=\"root\"></div></body></html>"},
    };
    for (const auto& c : cases) {
        TempDir dist;
        dist.write(QStringLiteral("index.html"), c.index);
        EXPECT_THROW(embed::collectPage(dist.path()), embed::EmbedError) << c.why;
    }
    TempDir noIndex;
    noIndex.write(QStringLiteral("other.html"), "<html><head></head></html>");
    EXPECT_THROW(embed::collectPage(noIndex.path()), embed::EmbedError);
    EXPECT_THROW(embed::collectPage(noIndex("missing")), embed::EmbedError);
}
