#include "page_embedder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <brotli/encode.h>

namespace mondrivak::embed {

namespace {

// A C++ string literal; anything outside a plain set is written as a three-digit octal escape,
// which, unlike a hex escape, cannot swallow the characters after it.
QByteArray literal(const QByteArray& bytes) {
    QByteArray out = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '/' || u == '.' || u == '-' || u == '_' || u == '+' || u == '=' || u == ' ' ||
            u == ';') {
            out += c;
        } else {
            out += '\\';
            out += char('0' + ((u >> 6) & 7));
            out += char('0' + ((u >> 3) & 7));
            out += char('0' + (u & 7));
        }
    }
    out += '"';
    return out;
}

QByteArray byteArrayBody(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size() * 6);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += (i % 16 == 0) ? "\n    " : " ";
        out += "0x" +
               QByteArray::number(static_cast<unsigned char>(bytes[i]), 16).rightJustified(2, '0') +
               ',';
    }
    return out;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EmbedError("cannot read " + path.toStdString() + ": " +
                         file.errorString().toStdString());
    return file.readAll();
}

bool hasHead(const QByteArray& lower) {
    for (qsizetype at = lower.indexOf("<head"); at >= 0; at = lower.indexOf("<head", at + 1)) {
        const char next = at + 5 < lower.size() ? lower[at + 5] : '\0';
        if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r' ||
            next == '/')
            return true;
    }
    return false;
}

} // namespace

QByteArray compressBrotli(const QByteArray& plain) {
    QByteArray out(qsizetype(BrotliEncoderMaxCompressedSize(std::size_t(plain.size()))),
                   Qt::Uninitialized);
    if (out.isEmpty())
        out.resize(plain.size() + 1024);
    std::size_t size = std::size_t(out.size());
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               std::size_t(plain.size()),
                               reinterpret_cast<const uint8_t*>(plain.constData()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw EmbedError("brotli compression failed");
    out.resize(qsizetype(size));
    return out;
}

QByteArray contentTypeFor(const QString& path) {
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("html"), "text/html"},       {QStringLiteral("htm"), "text/html"},
        {QStringLiteral("js"), "text/javascript"},   {QStringLiteral("mjs"), "text/javascript"},
        {QStringLiteral("css"), "text/css"},         {QStringLiteral("json"), "application/json"},
        {QStringLiteral("map"), "application/json"}, {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},       {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("gif"), "image/gif"},        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("svg"), "image/svg+xml"},    {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("woff"), "font/woff"},       {QStringLiteral("woff2"), "font/woff2"},
        {QStringLiteral("ttf"), "font/ttf"},         {QStringLiteral("otf"), "font/otf"},
        {QStringLiteral("txt"), "text/plain"},       {QStringLiteral("wasm"), "application/wasm"},
    };
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return "application/octet-stream";
    return types.value(name.mid(dot + 1).toLower(), "application/octet-stream");
}

bool isScript(const QByteArray& key) {
    const QByteArray lower = key.toLower();
    return lower.endsWith(".js") || lower.endsWith(".mjs");
}

QString scriptHashSource(const QByteArray& plain) {
    const QByteArray digest = QCryptographicHash::hash(plain, QCryptographicHash::Sha256);
    return QStringLiteral("'sha256-%1'").arg(QString::fromLatin1(digest.toBase64()));
}

bool hasInlineScript(const QByteArray& html) {
    const QByteArray lower = html.toLower();
    for (qsizetype at = lower.indexOf("<script"); at >= 0; at = lower.indexOf("<script", at + 1)) {
        const qsizetype close = lower.indexOf('>', at);
        if (close < 0)
            return true;
        const QByteArray tag = lower.mid(at, close - at);
        static const QByteArray srcMarkers[] = {" src=", "\tsrc=", "\nsrc=", "\rsrc="};
        const bool external = std::any_of(std::begin(srcMarkers), std::end(srcMarkers),
                                          [&](const QByteArray& m) { return tag.contains(m); });
        if (!external)
            return true;
    }
    return false;
}

QList<PageFile> collectPage(const QString& folder) {
    const QDir root(QFileInfo(folder).absoluteFilePath());
    if (!root.exists())
        throw EmbedError("the page folder does not exist: " + folder.toStdString());
    QList<PageFile> files;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        PageFile file;
        file.key = ('/' + QDir::fromNativeSeparators(root.relativeFilePath(path))).toUtf8();
        file.contentType = contentTypeFor(path);
        file.plain = readFile(path);
        if (file.contentType == "text/html") {
            if (hasInlineScript(file.plain))
                throw EmbedError(file.key.toStdString() +
                                 " has an inline script, which the page's policy blocks");
            if (!hasHead(file.plain.toLower()))
                throw EmbedError(file.key.toStdString() + " has no <head> for the page's policy");
        }
        file.stored = compressBrotli(file.plain);
        files.append(std::move(file));
    }
    std::sort(files.begin(), files.end(),
              [](const PageFile& a, const PageFile& b) { return a.key < b.key; });
    const bool hasIndex = std::any_of(files.begin(), files.end(),
                                      [](const PageFile& f) { return f.key == "/index.html"; });
    if (!hasIndex)
        throw EmbedError("the page folder has no index.html: " + folder.toStdString());
    return files;
}

QByteArray generateSource(const QList<PageFile>& files) {
    QByteArray out = "// Generated by embed-page from the built page; do not edit.\n"
                     "#include \"config/embedded_assets.h\"\n\n"
                     "namespace mondrivak {\n\nnamespace {\n\n";
    for (qsizetype i = 0; i < files.size(); ++i) {
        out += "// " + files[i].key + ": " + QByteArray::number(files[i].plain.size()) +
               " bytes, " + QByteArray::number(files[i].stored.size()) + " stored\n";
        out += "constexpr unsigned char stored" + QByteArray::number(i) + "[] = {" +
               byteArrayBody(files[i].stored) + "\n};\n\n";
    }
    out += "constexpr EmbeddedAsset entries[] = {\n";
    for (qsizetype i = 0; i < files.size(); ++i) {
        out += "    {" + literal(files[i].key) + ", " + literal(files[i].contentType) + ", stored" +
               QByteArray::number(i) + "},\n";
    }
    out += "};\n\n";

    QList<QByteArray> hashes;
    for (const PageFile& file : files) {
        if (isScript(file.key))
            hashes.append(scriptHashSource(file.plain).toLatin1());
    }
    QByteArray hashArgument = "{}";
    if (!hashes.isEmpty()) {
        out += "constexpr std::string_view scriptHashes[] = {\n";
        for (const QByteArray& hash : hashes)
            out += "    " + literal(hash) + ",\n";
        out += "};\n\n";
        hashArgument = "scriptHashes";
    }
    out += "} // namespace\n\n"
           "EmbeddedAssetTable compiledPageTable() {\n"
           "    return EmbeddedAssetTable(entries, " +
           hashArgument +
           ");\n}\n\n"
           "} // namespace mondrivak\n";
    return out;
}

} // namespace mondrivak::embed
