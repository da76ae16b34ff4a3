#include "foundation/error.h"
#include "platform/start_with_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace mondrivak::platform {

namespace {

// A word of an Exec line: quoted as the desktop-entry format asks, with "%" doubled for
// the field codes.
QString execWord(QString word) {
    QString quoted;
    for (const QChar c : word) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

// Backslashes of a desktop file's string value are escapes themselves.
QString desktopValue(const QString& text) {
    QString value = text;
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\n', QStringLiteral("\\n"));
    value.replace(u'\r', QStringLiteral("\\r"));
    value.replace(u'\t', QStringLiteral("\\t"));
    return value;
}

// How the entry names the program: by its command name where that is this program, as it is
// once installed, so that the entry starts what is installed and TryExec hides it once the
// program is removed; by its path where it runs from a folder of its own, as a build does.
QString launchedAs(const QString& executable) {
    const QString name = QFileInfo(executable).fileName();
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty() &&
        QFileInfo(found).canonicalFilePath() == QFileInfo(executable).canonicalFilePath())
        return name;
    return executable;
}

} // namespace

StartWithSystem::StartWithSystem(QString name, QString executable, QStringList arguments)
    : m_name(std::move(name))
    , m_executable(std::move(executable))
    , m_arguments(std::move(arguments)) {}

QString StartWithSystem::location() const {
    QString name = m_name;
    name.replace(u'/', u'-');
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
           QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

QString StartWithSystem::command() const {
    const QString program = launchedAs(m_executable);
    QStringList words{program == m_executable ? execWord(program) : program};
    for (const QString& argument : m_arguments)
        words.append(argument.contains(u' ') ? execWord(argument) : argument);
    return words.join(u' ');
}

bool StartWithSystem::isEnabled() const {
    return QFileInfo(location()).isFile();
}

void StartWithSystem::enable() const {
    const QString file = location();
    // A failure here shows up as the open's failure below.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(out.errorString());
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "TryExec=%2\n"
                                         "Exec=%3\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(desktopValue(m_name), desktopValue(launchedAs(m_executable)),
                                   desktopValue(command()));
    out.write(entry.toUtf8());
    if (!out.commit())
        throw Error(out.errorString());
}

void StartWithSystem::disable() const {
    QFile file(location());
    if (!file.exists())
        return;
    if (!file.remove())
        throw Error(file.errorString());
}

} // namespace mondrivak::platform
