// Helps scripts/run.sh with what a user would do by hand:
//   mondrivak-demo-helper store-token <service> < token   puts the token read from standard input
//                                                         where the program keeps it (never on the
//                                                         command line, where other users see it)
//   mondrivak-demo-helper screenshot <file> [x y w h]     saves the X screen (or a part) as PNG
#include "shell/credential_entry.h"
#include "support/run.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <cstdio>

using namespace mondrivak;

namespace {

int storeToken(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QTextStream in(stdin);
    const QString token = in.readLine().trimmed();
    if (token.isEmpty())
        return 2;
    TokenCredential credential(QString::fromLocal8Bit(argv[2]));
    try {
        test::run(credential.set(token));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store-token: %s\n", e.what());
        return 1;
    }
    return 0;
}

int screenshot(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3 && argc != 7)
        return 2;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    QPixmap shot = screen->grabWindow(0);
    if (argc == 7) {
        const int x = std::atoi(argv[3]);
        const int y = std::atoi(argv[4]);
        const int w = std::atoi(argv[5]);
        const int h = std::atoi(argv[6]);
        shot = shot.copy(x, y, w, h);
    }
    return shot.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray command = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (command == "store-token")
        return storeToken(argc, argv);
    if (command == "screenshot")
        return screenshot(argc, argv);
    std::fprintf(stderr, "usage: mondrivak-demo-helper store-token <service> < token\n"
                         "       mondrivak-demo-helper screenshot <file> [x y w h]\n");
    return 2;
}
