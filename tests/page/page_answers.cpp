// Writes the program's answer for each file of the page into a folder, and prints their content
// types as one JSON record: the browser tests serve the page as the program serves it, with its
// policy put in by the program's own code.
//
//   mondrivak-page-answers <folder>
#include "config/app_context.h"
#include "config/page_server.h"
#include "foundation/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace mondrivak;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: mondrivak-page-answers <folder>\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const AppContext context = build_app_context(compiledPageTable());
    Record types;
    for (const EmbeddedAsset& entry : context.pages.list_assets()) {
        const QString path = QString::fromUtf8(entry.path.data(), qsizetype(entry.path.size()));
        const auto answer = answerPageRequest(context.pages, context.security, path);
        if (!answer) {
            std::fprintf(stderr, "no answer for %s\n", qPrintable(path));
            return 1;
        }
        const QString file = folder.filePath(path.mid(1));
        QFile out(file);
        if (!QDir().mkpath(QFileInfo(file).path()) || !out.open(QIODevice::WriteOnly) ||
            out.write(answer->body) != answer->body.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        types.set(path, Value(QString::fromLatin1(answer->contentType)));
    }
    std::puts(qPrintable(toJson(Value(std::move(types)))));
    return 0;
}
