// embed-page <page folder> <output.cpp>: the built page as compiled-in data.
#include "page_embedder.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

// Builds the whole C++ source in memory from the page folder before touching the output, and exits
// with 0 when the output is written or already current, 1 on failure and 2 on wrong usage.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as the first argument.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: embed-page <page folder> <output.cpp>\n");
        return 2;
    }
    try {
        const QByteArray source =
            mondrivak::embed::generateSource(mondrivak::embed::collectPage(args[1]));
        // An unchanged page leaves the file alone, so nothing is recompiled.
        QFile existing(args[2]);
        // A missing output fails to open and falls through to the write.
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == source)
            return 0;
        QSaveFile out(args[2]);
        // QSaveFile replaces the target only on commit, so a failed write keeps the old file.
        if (!out.open(QIODevice::WriteOnly) || out.write(source) != source.size() ||
            !out.commit()) {
            std::fprintf(stderr, "embed-page: cannot write %s\n", qPrintable(args[2]));
            return 1;
        }
    } catch (const mondrivak::embed::EmbedError& e) {
        std::fprintf(stderr, "embed-page: %s\n", e.what());
        return 1;
    }
    return 0;
}
