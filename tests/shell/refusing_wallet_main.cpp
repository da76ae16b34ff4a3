// KDE's wallet as the session bus offers it, refusing every wallet it is asked to open, as it
// does when the user dismisses its prompt. Says "ready" once it is on the bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <cstdio>

namespace {

class RefusingWallet : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWallet")
public:
    using QObject::QObject;

public slots:
    QString networkWallet() { return QStringLiteral("kdewallet"); }
    // A negative handle: the wallet was not opened.
    int open(const QString&, qlonglong, const QString&) { return -1; }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    RefusingWallet wallet;
    if (!bus.registerObject(QStringLiteral("/modules/kwalletd5"), &wallet,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.kde.kwalletd5")))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "refusing_wallet_main.moc"
