#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

namespace mondrivak {

// Lets one instance of the program run per user. The first start listens on a local socket that
// only its user can reach; a later start hands its arguments and working directory over to it
// and then ends.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    using Handover = std::function<void(QStringList arguments, QString workingDirectory)>;

    SingleInstanceGuard(const QString& applicationId, Handover onLaterStart,
                        QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this process is now the running instance; false when another one runs and has
    // been handed this start. Throws Error when neither can be done.
    bool claim(const QStringList& arguments, const QString& workingDirectory);

    QString serverName() const { return m_name; }

private:
    void accept();

    QString m_name;
    QString m_lockFile;
    Handover m_onLaterStart;
    QLocalServer* m_server = nullptr;
};

// The name of the instance socket for an application identifier: a path in the user's own
// runtime folder where there is one; on Windows, a pipe named after the identifier and the
// user's security identifier.
QString instanceSocketName(const QString& applicationId);

// Hands this start over to the running instance of the application when one answers, and says
// whether it did. Needs no application object, so that a later start hands over before it needs
// a display.
bool handOverToRunningInstance(const QString& applicationId, const QStringList& arguments,
                               const QString& workingDirectory);

} // namespace mondrivak
