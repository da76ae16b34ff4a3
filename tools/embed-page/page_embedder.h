#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

// Turns the built page (page/dist) into C++ source that compiles the files into the program.
namespace mondrivak::embed {

struct PageFile {
    // "/" followed by the path below the page folder, "/" between folders (UTF-8).
    QByteArray key;
    QByteArray contentType;
    QByteArray plain;
    // One complete Brotli stream of `plain`.
    QByteArray stored;
};

class EmbedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QByteArray compressBrotli(const QByteArray& plain);

// The content type that the file's extension stands for (letter case ignored).
QByteArray contentTypeFor(const QString& path);

bool isScript(const QByteArray& key);

// The policy's hash source for a script: "'sha256-" + base64 of SHA-256 of the plain bytes + "'".
QString scriptHashSource(const QByteArray& plain);

// Whether the HTML holds a <script> element without a src attribute. The page's policy allows
// only its script files, so such a page could not run.
bool hasInlineScript(const QByteArray& html);

// Every regular file below the folder, sorted by key bytes. Throws EmbedError when the folder
// has no index.html, an HTML file has an inline script or no <head>, or a file cannot be read.
QList<PageFile> collectPage(const QString& folder);

// The C++ source that defines compiledPageTable() with these files.
QByteArray generateSource(const QList<PageFile>& files);

} // namespace mondrivak::embed
