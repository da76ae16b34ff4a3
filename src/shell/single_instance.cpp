#include "shell/single_instance.h"

#include "foundation/error.h"
#include "foundation/json.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "platform/windows/foreground.h"
#include "platform/windows/qt_glue.h"
#include "platform/windows/user_sid.h"
#endif

namespace mondrivak {

namespace {

constexpr int connectTimeoutMs = 2000;
constexpr int handoverTimeoutMs = 5000;
// A handover is two short texts; anything longer is not from this program.
constexpr qint64 maxHandoverBytes = 256 * 1024;
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

#ifndef Q_OS_WIN
QString userTag() {
    QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    user.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return user.isEmpty() ? QStringLiteral("user") : user;
}
#endif

// Hands the start to the instance listening at the name; false when none answers. Blocking calls
// only: no application object or event loop is needed.
bool handOver(const QString& name, const QStringList& arguments, const QString& workingDirectory) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
#ifdef Q_OS_WIN
    // This start holds the right to bring a window to the front, which the running instance
    // needs for its own.
    platform::handForegroundToPipeServer(reinterpret_cast<void*>(socket.socketDescriptor()));
#endif
    Record handover;
    QList<Value> args;
    for (const QString& argument : arguments)
        args.append(argument);
    handover.set(QStringLiteral("arguments"), Value::List(args.begin(), args.end()));
    handover.set(QStringLiteral("workingDirectory"), workingDirectory);
    socket.write(toJson(handover).toUtf8() + '\n');
    socket.waitForBytesWritten(handoverTimeoutMs);
    // The running instance answers once it has taken the start over; a hung one is not waited
    // for longer than this.
    socket.waitForReadyRead(handoverTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

} // namespace

QString instanceSocketName(const QString& applicationId) {
#ifdef Q_OS_WIN
    // Pipe names are one namespace for every session and user of the machine, and two users'
    // names can read alike: the name holds the user's security identifier.
    const std::wstring sid = platform::translated([] { return platform::currentUserSid(); });
    return applicationId + u'-' + platform::fromWide(sid);
#else
    // The runtime folder belongs to the user alone, so nobody else can put a socket of this
    // name in the way or listen in its place.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + u'/' + applicationId + QStringLiteral(".instance");
    return applicationId + u'-' + userTag();
#endif
}

SingleInstanceGuard::SingleInstanceGuard(const QString& applicationId, Handover onLaterStart,
                                         QObject* parent)
    : QObject(parent)
    , m_name(instanceSocketName(applicationId))
    , m_onLaterStart(std::move(onLaterStart)) {
    m_lockFile = (m_name.contains(u'/') ? m_name : QDir::tempPath() + u'/' + m_name) +
                 QStringLiteral(".lock");
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::claim(const QStringList& arguments, const QString& workingDirectory) {
    // Two starts at the same moment must not both decide that none runs; the lock file outlives
    // a crash only as a stale lock, which the next start takes over.
    QLockFile lock(m_lockFile);
    lock.tryLock(handoverTimeoutMs);

    if (handOver(m_name, arguments, workingDirectory))
        return false;

    // Nobody answers: whatever socket is left at the name is from a crashed run.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name))
        throw Error(m_server->errorString());
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::accept);
    return true;
}

void SingleInstanceGuard::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxHandoverBytes)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(maxHandoverBytes);
            QStringList arguments;
            QString workingDirectory;
            try {
                const Value handover = parseJson(line);
                for (const Value& argument : handover[u"arguments"].toList())
                    arguments.append(argument.toText());
                workingDirectory = handover[u"workingDirectory"].toText();
            } catch (const Error&) {
                // A malformed handover still counts as a later start.
            }
            socket->write(acknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            if (m_onLaterStart)
                m_onLaterStart(arguments, workingDirectory);
        });
    }
}

bool handOverToRunningInstance(const QString& applicationId, const QStringList& arguments,
                               const QString& workingDirectory) {
    return handOver(instanceSocketName(applicationId), arguments, workingDirectory);
}

} // namespace mondrivak
